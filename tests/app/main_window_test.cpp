/*
 * Tests MainWindow without discovery wired in: its title, every label's caption, colour and
 * weight, the empty trees and lists, and the idle timer. It also covers the state images
 * ShowEntryState puts on program tree items, the check list helpers, and the show handler's steps
 * given through SetShowSteps. Closing must release the wait window, and ShowPlan must show a plan
 * whose ticks come back through plan(). The show steps are an archiver lookup that returns a root
 * path and a discovery callback; counting their calls shows which run with and without
 * confirmation. Windows that close themselves are awaited on a local event loop bounded at ten
 * seconds.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "app/wait_window.h"
#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// How the window looks (every control's place, size and colour) is checked
// against its reference picture in window_pictures_test.cpp.
TEST(MainWindowTest, Title) {
  MainWindow w;
  EXPECT_EQ(w.windowTitle(), QtText("Atualização de Sistema"_cp1252));
}

// name is used only in failure messages, so a mismatch says which label failed.
struct LabelLook {
  const char* name;
  QLabel* label;
  const char* caption;
  QColor color;
  bool bold;
};

TEST(MainWindowTest, LabelsWithTheirCaptionsAndColours) {
  MainWindow w;
  const MainWindow::Controls& c = w.controls();
  // Colours as RGB triples, compared against LabelColor of each label.
  const QColor red(255, 0, 0), navy(0, 0, 128), maroon(128, 0, 0), blue(0, 0, 255), black(0, 0, 0);
  const LabelLook labels[] = {
      {"titleLabel", c.titleLabel, "Velmora TEXTIL - Lumo", blue, true},
      {"subtitleLabel", c.subtitleLabel, "Atualização do Sistema Textil"_cp1252, black, true},
      {"rowHeading(kMultiCompany)", c.rowHeading(ProgramKind::kMultiCompany), "EXE MULT-EMPRESA", navy, false},
      {"statusLabel(kMultiCompany)", c.statusLabel(ProgramKind::kMultiCompany), "     ", red, true},
      {"rowHeading(kHeadOffice)", c.rowHeading(ProgramKind::kHeadOffice), "EXE MATRIZ", navy, false},
      {"statusLabel(kHeadOffice)", c.statusLabel(ProgramKind::kHeadOffice), "     ", red, true},
      {"rowHeading(kBranches)", c.rowHeading(ProgramKind::kBranches), "EXE FILIAL", navy, false},
      {"statusLabel(kBranches)", c.statusLabel(ProgramKind::kBranches), "     ", red, true},
      {"rowHeading(kFactory)", c.rowHeading(ProgramKind::kFactory), "EXE FABRICA", navy, false},
      {"statusLabel(kFactory)", c.statusLabel(ProgramKind::kFactory), "     ", red, true},
      {"rowHeading(kPayroll)", c.rowHeading(ProgramKind::kPayroll), "EXE FOLHA", navy, false},
      {"statusLabel(kPayroll)", c.statusLabel(ProgramKind::kPayroll), "     ", red, true},
      {"databaseCaption(kHeadOffice)", c.databaseCaption(DatabaseKind::kHeadOffice), "Base Matriz", maroon, true},
      {"databaseCaption(kBranch)", c.databaseCaption(DatabaseKind::kBranch), "Base Filiais", maroon, true},
      {"databaseCaption(kFactory)", c.databaseCaption(DatabaseKind::kFactory), "Base Fabrica", maroon, true},
      {"databaseCaption(kPayroll)", c.databaseCaption(DatabaseKind::kPayroll), "Base Folha", maroon, true},
      {"runStatusLabel", c.runStatusLabel, " ", black, true},
      {"counterLabel", c.counterLabel, " ", black, false},
      {"entryLabel", c.entryLabel, " ", black, false},
  };
  for (const LabelLook& l : labels) {
    EXPECT_EQ(Cp1252Text(l.label->text()), l.caption) << l.name;
    EXPECT_EQ(LabelColor(l.label), l.color) << l.name;
    EXPECT_EQ(l.label->font().bold(), l.bold) << l.name;
  }
  // Only these two labels have their pixel size pinned.
  EXPECT_EQ(c.rowHeading(ProgramKind::kMultiCompany)->font().pixelSize(), 16);
  EXPECT_EQ(c.titleLabel->font().pixelSize(), 19);
}

TEST(MainWindowTest, InitialState) {
  MainWindow w;
  const MainWindow::Controls& c = w.controls();
  // Every program tree starts empty, read-only and in bold.
  for (QTreeWidget* tree : {c.programTree(ProgramKind::kMultiCompany), c.programTree(ProgramKind::kHeadOffice),
                            c.programTree(ProgramKind::kBranches), c.programTree(ProgramKind::kFactory),
                            c.programTree(ProgramKind::kPayroll)}) {
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(tree->font().bold());
  }
  for (QListWidget* box : {c.databaseList(DatabaseKind::kHeadOffice), c.databaseList(DatabaseKind::kBranch),
                           c.databaseList(DatabaseKind::kFactory), c.databaseList(DatabaseKind::kPayroll)}) {
    EXPECT_EQ(box->count(), 0);
  }
  EXPECT_EQ(c.updateButton->text(), QStringLiteral("&Atualizar agora"));
  EXPECT_EQ(c.exitButton->text(), QStringLiteral("&Sair"));
  EXPECT_EQ(w.StatusText(), "VantaUpdate");
  EXPECT_FALSE(c.closeTimer->isActive());
  // The close timer exists idle with a 100 ms interval; nothing has been transferred and no wait
  // window exists yet.
  EXPECT_EQ(c.closeTimer->interval(), 100);
  EXPECT_EQ(w.transferSize(), 0);
  EXPECT_EQ(w.waitWindow(), nullptr);
}

TEST(MainWindowTest, TreeItemsCarryTheirStateImage) {
  MainWindow w;
  QTreeWidget* tree = w.controls().programTree(ProgramKind::kHeadOffice);
  // The listing line becomes the item's text as it is; the accented line below must come back
  // unchanged through QtText.
  AddTreeItem(tree, "-rw-r--r-- 1 ftp ftp 10 Jan 01 10:00 Tecelo.rar");
  AddTreeItem(tree, "-rw-r--r-- 1 ftp ftp 20 Jan 01 10:00 AÇÃO.txt"_cp1252);
  // An item no state has been shown for reports -1.
  EXPECT_EQ(ItemState(tree, 0), -1);
  // Setting item 1 leaves item 0 alone, and a later state replaces an earlier one: item 1 goes
  // from 3 (kFetching) to 1 (kCurrent), while item 0 keeps 4 (kFailed).
  w.ShowEntryState(ProgramKind::kHeadOffice, 0, EntryState::kFailed);
  w.ShowEntryState(ProgramKind::kHeadOffice, 1, EntryState::kFetching);
  EXPECT_EQ(ItemState(tree, 1), 3);
  w.ShowEntryState(ProgramKind::kHeadOffice, 1, EntryState::kCurrent);
  EXPECT_EQ(ItemState(tree, 0), 4);
  EXPECT_EQ(ItemState(tree, 1), 1);
  EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(tree->topLevelItem(1)->text(0), QtText("-rw-r--r-- 1 ftp ftp 20 Jan 01 10:00 AÇÃO.txt"_cp1252));
  // Every state gives an icon whose first available size is 16 by 16.
  for (const EntryState state :
       {EntryState::kCurrent, EntryState::kFetching, EntryState::kDiffers, EntryState::kFailed}) {
    w.ShowEntryState(ProgramKind::kHeadOffice, 0, state);
    EXPECT_EQ(tree->topLevelItem(0)->icon(0).availableSizes().value(0), QSize(16, 16));
  }
}

TEST(MainWindowTest, CheckListItemsTickedOrNot) {
  MainWindow w;
  QListWidget* box = w.controls().databaseList(DatabaseKind::kHeadOffice);
  AddCheckListItem(box, "LOJA1", true);
  AddCheckListItem(box, "LOJA2", false);
  EXPECT_TRUE(ItemChecked(box, 0));
  EXPECT_FALSE(ItemChecked(box, 1));
  // Index 2 is past the last row and reports unticked rather than failing.
  EXPECT_FALSE(ItemChecked(box, 2));
}

// Shows the window and waits until it has closed (at most a few seconds).
bool ShowAndWaitForClose(MainWindow& w) {
  // Unlike the discovery fixture's version, this loop does not close modal widgets; it quits with
  // 0 once the window is hidden and exits with 1 after 10000 ms.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!w.isVisible()) loop.quit();
  });
  QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
  w.show();
  poll.start();
  return loop.exec() == 0;
}

TEST(MainWindowTest, WithoutConfirmationTheArchiverIsLookedUpAndTimer2ClosesTheWindow) {
  MainWindow w;  // not confirmed
  int lookups = 0, discoveries = 0;
  // The first step is the archiver lookup, whose result becomes archiverRoot(); the second stands
  // for discovery.
  w.SetShowSteps({[&] {
                    ++lookups;
                    return std::string("C:\\Program Files");
                  },
                  [&] { ++discoveries; }});
  // Even unconfirmed, the lookup runs once; discovery does not, and the close timer is stopped
  // once the window has closed.
  ASSERT_TRUE(ShowAndWaitForClose(w));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(w.archiverRoot(), "C:\\Program Files");
  EXPECT_EQ(discoveries, 0);
  EXPECT_FALSE(w.controls().closeTimer->isActive());
}

TEST(MainWindowTest, ConfirmedDiscoversOnce) {
  MainWindow w;
  w.SetConfirmed(true);
  int discoveries = 0;
  // No lookup step is given; only discovery is counted.
  w.SetShowSteps({{}, [&] { ++discoveries; }});
  w.show();
  w.hide();
  w.show();  // a second show does not run discovery again
  EXPECT_EQ(discoveries, 1);
  // The confirmed path does not start the close timer.
  EXPECT_FALSE(w.controls().closeTimer->isActive());
  w.close();
}

TEST(MainWindowTest, ClosingReleasesTheWaitWindowWhenItExists) {
  SchemaEngine engine(RealFileSystem());  // outlives the wait window
  MainWindow w;
  // The QPointer turns null once the wait window is really deleted.
  QPointer<QWidget> wait = &w.CreateWaitWindow(engine);
  w.show();
  // After the click, waitWindow() is null at once, but the widget is deleted only when the posted
  // DeferredDelete events are processed.
  w.controls().exitButton->click();  // "&Sair"
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.waitWindow(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(wait.isNull());

  // A window that never made a wait window closes with nothing to release.
  MainWindow never;
  never.show();
  never.close();  // nothing to release
  EXPECT_EQ(never.waitWindow(), nullptr);
}

TEST(MainWindowTest, ErrorOfTheArchiverLookupIsShownAndEndsTheShowHandler) {
  // Errors are reported through a message box, answered below by the WhenModal callback.
  InstallMessageBoxErrorReporter();
  MainWindow w;
  w.SetConfirmed(true);
  int discoveries = 0;
  // The lookup throws; its message is shown verbatim, and the show handler stops, so discovery
  // never runs and the timer stays idle.
  w.SetShowSteps({[]() -> std::string { throw Error("The system cannot find the file specified."); },
                  [&] { ++discoveries; }});
  QString shown;
  test::WhenModal<QMessageBox>([&](QMessageBox& box) {
    shown = box.text();
    box.button(QMessageBox::Ok)->click();
  });
  w.show();
  EXPECT_EQ(shown, QStringLiteral("The system cannot find the file specified."));
  EXPECT_EQ(discoveries, 0);
  EXPECT_FALSE(w.controls().closeTimer->isActive());
  w.close();
}

// The window shows a plan built here: each kind's row (caption, green when
// updated, red otherwise), each kind's list in discovery order; the user's
// ticks go into the plan, and showing the plan again is no tick.
TEST(MainWindowPlanTest, ShowsThePlanAndKeepsTheUsersTicks) {
  MainWindow w;
  UpdatePlan plan;
  // A program entry in the order update flag, program path, caption; only this row has update set,
  // so only it turns green.
  plan.program(ProgramKind::kBranches) = {true, "C:\\Loja\\Tecelo.exe",
                                          "C:\\Loja\\Tecelo.exe - Será atualizado"_cp1252};
  // A caption without the update flag is shown in red.
  plan.program(ProgramKind::kHeadOffice).caption = "Não encontrado"_cp1252;
  // Each database in the order alias, path, kind, ticked; RUIM starts unticked.
  plan.databases = {{"LOJA1", "C:\\Dados\\LOJA1.FDB", DatabaseKind::kBranch, true},
                    {"FAB", "C:\\Dados\\FAB.FDB", DatabaseKind::kFactory, true},
                    {"RUIM", "C:\\Dados\\RUIM.FDB", DatabaseKind::kBranch, false}};
  w.ShowPlan(plan);

  struct Row {
    ProgramKind kind;
    const char* caption;
    QColor color;
  } rows[] = {
      {ProgramKind::kMultiCompany, "     ", QColor(255, 0, 0)},
      {ProgramKind::kHeadOffice, "Não encontrado"_cp1252, QColor(255, 0, 0)},
      {ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe - Será atualizado"_cp1252, QColor(0, 128, 0)},
      {ProgramKind::kFactory, "     ", QColor(255, 0, 0)},
      {ProgramKind::kPayroll, "     ", QColor(255, 0, 0)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Cp1252Text(w.controls().statusLabel(row.kind)->text()), row.caption) << static_cast<int>(row.kind);
    EXPECT_EQ(LabelColor(w.controls().statusLabel(row.kind)), row.color) << static_cast<int>(row.kind);
  }
  // Only branch-kind databases go into the branch list, in plan order; the head-office list stays
  // empty.
  QListWidget* branches = w.controls().databaseList(DatabaseKind::kBranch);
  ASSERT_EQ(branches->count(), 2);
  EXPECT_EQ(Cp1252Text(branches->item(0)->text()), "LOJA1");
  EXPECT_TRUE(ItemChecked(branches, 0));
  EXPECT_EQ(Cp1252Text(branches->item(1)->text()), "RUIM");
  EXPECT_FALSE(ItemChecked(branches, 1));
  EXPECT_EQ(w.controls().databaseList(DatabaseKind::kFactory)->count(), 1);
  EXPECT_EQ(w.controls().databaseList(DatabaseKind::kHeadOffice)->count(), 0);

  // The user ticks RUIM and unticks LOJA1; the ticked set follows plan order, RUIM then FAB, not
  // the order of the clicks.
  branches->item(1)->setCheckState(Qt::Checked);
  branches->item(0)->setCheckState(Qt::Unchecked);
  std::vector<std::string> ticked;
  for (const DatabasePlan& database : TickedDatabases(w.plan())) ticked.push_back(database.alias);
  EXPECT_EQ(ticked, (std::vector<std::string>{"RUIM", "FAB"}));
  // Ticks change only the databases; the program entries are kept.
  EXPECT_EQ(w.plan().program(ProgramKind::kBranches).program, "C:\\Loja\\Tecelo.exe");

  // Shown again, the window takes the new plan's ticks as they are.
  w.ShowPlan(plan);
  // The local plan still has LOJA1 ticked and RUIM not, since the user's ticks went into the
  // window's own plan; the count is LOJA1 and FAB.
  EXPECT_TRUE(ItemChecked(branches, 0));
  EXPECT_FALSE(ItemChecked(branches, 1));
  EXPECT_EQ(TickedDatabases(w.plan()).size(), 2u);
}

}  // namespace
}  // namespace vanta
