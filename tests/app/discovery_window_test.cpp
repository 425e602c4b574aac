/*
 * Tests discovery as InstallDiscovery wires it into MainWindow. Showing a confirmed window looks
 * up the archiver root, fills the five program status labels and four database lists from a fake
 * installation, and keeps the resulting plan, whose ticks follow the lists. The fixture gets its
 * engine from UpdateApplication and records web addresses instead of opening them. Unconfirmed
 * windows and a missing archiver end with closeTimer closing the window, so those tests wait on a
 * local event loop. Message boxes raised while discovery runs are answered by test::WhenModal
 * callbacks, which also capture what the window shows behind them.
 */
#include "app/discovery_window_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "app/update_application.h"
#include "app/wait_window.h"
#include "platform/windows_1252_literal.h"
#include "tests/app/modal_driver.h"
#include "tests/support/installation_fixture.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

using test::CompanyDatabaseKind;

// Green marks a program row that will be updated and red one that will not; kWill is the suffix
// put after the program's path.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
// Captions are compared as std::string through Cp1252Text, so expected text with accents uses the
// _cp1252 literal.
const std::string kWill = " - Será atualizado"_cp1252;

// The main window with discovery wired as in the program; web addresses are
// recorded instead of opened.
class DiscoveryWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The engine factory hands out application_'s engine; the unconfirmed test shows it stays null
    // when discovery never asks for it.
    InstallDiscovery(
        window_, [this]() -> SchemaEngine& { return application_.CreateSchemaEngine(); },
        [this](const std::string& url) { opened_.push_back(url); });
  }

  // Shows the window and waits until closeTimer has closed it; every modal
  // window met meanwhile is recorded and closed.
  bool ShowAndWaitForClose() {
    // A nested loop that polls every 5 ms. It closes any modal widget it finds (noting its class)
    // so nothing blocks, and quits with 0 once the window is hidden; the 10000 ms single shot
    // exits with 1, so a window that never closes fails the test rather than hanging it.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modalsSeen_.push_back(modal->metaObject()->className());
        modal->close();
      }
      if (!window_.isVisible()) loop.quit();
    });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    poll.start();
    window_.show();
    return loop.exec() == 0;
  }

  // Text and tick of each row in list order; an empty list gives an empty vector.
  static std::vector<std::pair<std::string, bool>> Items(QListWidget* box) {
    std::vector<std::pair<std::string, bool>> items;
    for (int i = 0; i < box->count(); ++i) items.emplace_back(Cp1252Text(box->item(i)->text()), ItemChecked(box, i));
    return items;
  }

  static void ExpectLabel(QLabel* label, const std::string& caption, const QColor& color) {
    EXPECT_EQ(Cp1252Text(label->text()), caption);
    EXPECT_EQ(LabelColor(label), color);
  }

  // A confirmed multi-company installation with two companies: EMP1 (its
  // database of the given kind) and the factory EMP30, both programs present.
  void MultiCompanyWithTwoCompanies(CompanyDatabaseKind firstKind) {
    // The working file Grupex.exe makes this a multi-company installation. The MULTLUMO table has
    // rows of code, folder, program and alias, and the drive files make both programs exist.
    // SetConfirmed(true) lets the show handler run discovery.
    inst_.WriteWorkingFile("Grupex.exe");
    inst_.AddCatalogue();
    inst_.AddCompanyDatabase("EMP1", firstKind);
    inst_.AddCompanyDatabase("EMP30", CompanyDatabaseKind::kFactory);
    inst_.AddEmpresas("MULTLUMO",
                      {{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}, {30, "C:\\Lumo\\Emp30", "Fabrica.exe", "EMP30"}});
    inst_.WriteDriveFile("C:\\Lumo\\Emp1\\Matriz.exe");
    inst_.WriteDriveFile("C:\\Lumo\\Emp30\\Fabrica.exe");
    window_.SetConfirmed(true);
  }

  // Members are destroyed in reverse order, so window_ and its wait window go before application_,
  // whose engine the wait window uses.
  test::InstallationFixture inst_;
  UpdateApplication application_;
  MainWindow window_;
  std::vector<std::string> opened_;
  std::vector<std::string> modalsSeen_;
};

TEST_F(DiscoveryWindowTest, MultiCompanyInstallationLeavesGreenLabelsAndTickedLists) {
  MultiCompanyWithTwoCompanies(CompanyDatabaseKind::kHeadOffice);

  window_.show();  // discovery runs inside the show handler

  // The root comes from the archiver lookup that runs before discovery.
  EXPECT_EQ(window_.archiverRoot(), "C:\\Program Files");
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kMultiCompany), "Grupex.exe" + kWill, kGreen);
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kHeadOffice), "C:\\Lumo\\Emp1\\Matriz.exe" + kWill, kGreen);
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kFactory), "C:\\Lumo\\Emp30\\Fabrica.exe" + kWill, kGreen);
  // Rows without a program keep five spaces in red.
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kBranches), "     ", kRed);
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kPayroll), "     ", kRed);
  using ItemList = std::vector<std::pair<std::string, bool>>;
  // EMP1, a head-office database, goes ticked into the head-office list and the factory EMP30 into
  // the factory list; the branch and payroll lists stay empty.
  EXPECT_EQ(Items(window_.controls().databaseList(DatabaseKind::kHeadOffice)), (ItemList{{"EMP1", true}}));
  EXPECT_TRUE(Items(window_.controls().databaseList(DatabaseKind::kBranch)).empty());
  EXPECT_EQ(Items(window_.controls().databaseList(DatabaseKind::kFactory)), (ItemList{{"EMP30", true}}));
  EXPECT_TRUE(Items(window_.controls().databaseList(DatabaseKind::kPayroll)).empty());
  // The window keeps the plan it shows; the user's ticks go into it.
  EXPECT_TRUE(window_.plan().ready);
  EXPECT_EQ(window_.plan().archiverRoot, "C:\\Program Files");
  EXPECT_EQ(window_.plan().program(ProgramKind::kHeadOffice).program, "C:\\Lumo\\Emp1\\Matriz.exe");
  EXPECT_FALSE(window_.plan().program(ProgramKind::kBranches).update);
  // The plan follows the list: unticking EMP1 leaves only EMP30, and ticking it again brings the
  // count back to two.
  ASSERT_EQ(TickedDatabases(window_.plan()).size(), 2u);
  window_.controls().databaseList(DatabaseKind::kHeadOffice)->item(0)->setCheckState(Qt::Unchecked);
  ASSERT_EQ(TickedDatabases(window_.plan()).size(), 1u);
  EXPECT_EQ(TickedDatabases(window_.plan())[0].alias, "EMP30");
  window_.controls().databaseList(DatabaseKind::kHeadOffice)->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(TickedDatabases(window_.plan()).size(), 2u);
  EXPECT_EQ(window_.StatusText(), "Clique em Atualizar agora ou pressione <ENTER>.");
  // After discovery the update button is enabled and holds focus, so Return presses it.
  EXPECT_EQ(window_.focusWidget(), window_.controls().updateButton);
  EXPECT_TRUE(window_.controls().updateButton->isEnabled());
  EXPECT_FALSE(window_.controls().closeTimer->isActive());
  // The wait window works with the application's engine.
  ASSERT_NE(window_.waitWindow(), nullptr);
  EXPECT_EQ(window_.waitWindow()->parent(), &window_);
  ASSERT_NE(application_.schemaEngine(), nullptr);
  EXPECT_EQ(&window_.waitWindow()->engine(), application_.schemaEngine());

  // close schedules the wait window's deletion, so posted DeferredDelete events must be flushed
  // before the QPointer reads null.
  QPointer<QWidget> wait = window_.waitWindow();
  window_.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(wait.isNull());
}

TEST_F(DiscoveryWindowTest, WithoutConfirmationNothingIsOpenedAndTheCloseTimerCloses) {
  inst_.WriteWorkingFile("Grupex.exe");  // would be a multi-company try: messages
  // Without confirmation the show handler only looks up the archiver and closeTimer closes the
  // window; no message appears even though Grupex.exe exists.
  ASSERT_TRUE(ShowAndWaitForClose());
  EXPECT_EQ(window_.archiverRoot(), "C:\\Program Files");
  EXPECT_TRUE(modalsSeen_.empty());
  EXPECT_EQ(window_.waitWindow(), nullptr);
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kMultiCompany), "     ", kRed);
  EXPECT_EQ(window_.StatusText(), "VantaUpdate");
  // The engine factory was never called.
  EXPECT_EQ(application_.schemaEngine(), nullptr);
}

// A message of discovery comes over the window as it stood: the database
// that did not open is already listed, unticked, among the branches.
TEST_F(DiscoveryWindowTest, ADatabaseThatDoesNotOpenIsListedBehindItsMessage) {
  // EMP1's database cannot be read. The callback records the lists at the moment the message
  // appears: EMP1 is already among the branches, unticked; the factory list is still empty, so
  // EMP30 is handled after the message; and the multi-company label is already green.
  MultiCompanyWithTwoCompanies(CompanyDatabaseKind::kUnreadable);
  using ItemList = std::vector<std::pair<std::string, bool>>;
  ItemList branchesBehind, factoriesBehind;
  bool multiCompanyGreenBehind = false;
  test::WhenModal<QMessageBox>([&](QMessageBox& box) {
    branchesBehind = Items(window_.controls().databaseList(DatabaseKind::kBranch));
    factoriesBehind = Items(window_.controls().databaseList(DatabaseKind::kFactory));
    multiCompanyGreenBehind = LabelColor(window_.controls().statusLabel(ProgramKind::kMultiCompany)) == kGreen;
    box.button(QMessageBox::Ok)->click();
  });

  window_.show();

  EXPECT_EQ(branchesBehind, (ItemList{{"EMP1", false}}));
  EXPECT_TRUE(factoriesBehind.empty());
  EXPECT_TRUE(multiCompanyGreenBehind);
  // After OK, discovery goes on: EMP30 arrives ticked, and EMP1 stays unticked among the branches.
  EXPECT_EQ(Items(window_.controls().databaseList(DatabaseKind::kBranch)), (ItemList{{"EMP1", false}}));
  EXPECT_EQ(Items(window_.controls().databaseList(DatabaseKind::kFactory)), (ItemList{{"EMP30", true}}));
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kBranches), "     ", kRed);
  ExpectLabel(window_.controls().statusLabel(ProgramKind::kFactory), "C:\\Lumo\\Emp30\\Fabrica.exe" + kWill, kGreen);
  // The unreadable database is left out of the ticked set.
  ASSERT_EQ(TickedDatabases(window_.plan()).size(), 1u);
  EXPECT_EQ(TickedDatabases(window_.plan())[0].alias, "EMP30");
  window_.close();
  // Flushes the deletions that close scheduled while the fixture's members still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DiscoveryWindowTest, MissingArchiverShowsItsMessageOpensTheAddressAndCloses) {
  // The archiver is missing; the window is confirmed, so the show handler reaches the archiver
  // check.
  inst_.RemoveArchiver();
  window_.SetConfirmed(true);
  QString shown;
  test::WhenModal<QMessageBox>([&](QMessageBox& box) {
    shown = box.text();
    box.button(QMessageBox::Ok)->click();
  });
  // The message box is answered by the WhenModal callback rather than by the poll, so modalsSeen_
  // stays empty; exactly one address is recorded and no wait window is created.
  ASSERT_TRUE(ShowAndWaitForClose());
  EXPECT_EQ(Cp1252Text(shown),
            "Favor fazer a instalação do Winrar Primeiro. Voce será redirecionado para o download."_cp1252);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/winrar.exe"});
  EXPECT_TRUE(modalsSeen_.empty());
  EXPECT_EQ(window_.waitWindow(), nullptr);
}

}  // namespace
}  // namespace vanta
