#include "app/update_application.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/confirmation_window.h"
#include "app/main_window.h"
#include "app/script_error_window.h"
#include "installation/report_queue.h"
#include "installation/run_log.h"
#include "platform/windows_1252_literal.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// One run of the program in a fresh working folder. What the main window's
// show handler does is counted: the archiver lookup (before the gate) and
// discovery (after it).
class ProgramTest : public testing::Test {
 protected:
  // Answers the confirmation window with `answer` once it is shown.
  void AnswerConfirmation(std::function<void(ConfirmationWindow&)> answer) {
    test::WhenModal<ConfirmationWindow>([this, answer](ConfirmationWindow& form) {
      InstrumentMainWindow();
      answer(form);
    });
  }

  // Counts the main window's steps; a discovery ends the run with "&Sair".
  void InstrumentMainWindow() {
    MainWindow* window = application_->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());  // created, not shown yet
    MainWindow::ShowSteps steps;
    steps.findWinrarRoot = [this] {
      ++lookups_;
      return std::string("C:\\Program Files");
    };
    steps.discover = [this, window] {
      ++discoveries_;
      confirmationReleased_ = test::FindWindow<ConfirmationWindow>() == nullptr;
      // Discovery runs inside the show handler, before any message; the
      // window closes later, from the message loop.
      QTimer::singleShot(0, window->controls().exitButton, &QPushButton::click);
    };
    window->SetShowSteps(std::move(steps));
  }

  // One run through the run gate in the current folder, as the program
  // makes it.
  int Run(RunLog* log = nullptr) {
    const RunGate gate = PassRunGate(false);
    EXPECT_NE(gate.lock, nullptr) << gate.Message();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the program did not end";
      test::CloseEveryWindow();
    });
    watchdog.start(15000);
    application_.emplace(log);
    const int status = application_->Run(*qApp, gate);
    // Every window of the run is gone.
    EXPECT_EQ(application_->mainWindow(), nullptr);
    EXPECT_EQ(test::FindWindow<QDialog>(), nullptr);
    return status;
  }

  test::TempDir prefix_;
  test::ScopedEnv prefixVariable_{"VANTAUPDATE_PREFIX",
                                  prefix_.Write("system.reg", "REGEDIT4\r\n").parent_path().string()};
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
  std::optional<UpdateApplication> application_;
  int lookups_ = 0;
  int discoveries_ = 0;
  bool confirmationReleased_ = false;
};

TEST_F(ProgramTest, SairOrTheCloseBoxEndsTheProgramWithoutDiscovery) {
  const std::vector<std::function<void(ConfirmationWindow&)>> answers = {
      [](ConfirmationWindow& f) { f.controls().exitButton->click(); },
      [](ConfirmationWindow& f) { f.close(); },
      [](ConfirmationWindow& f) {
        f.controls().localAppsClosedBox->click();
        f.controls().terminalsClosedBox->click();
        f.controls().exitButton->click();
      },
  };
  for (const auto& answer : answers) {
    lookups_ = discoveries_ = 0;
    AnswerConfirmation(answer);
    Run();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("VantaUpdate"));
    EXPECT_EQ(lookups_, 1);  // the show handler ran up to its gate
    EXPECT_EQ(discoveries_, 0);
  }
}

TEST_F(ProgramTest, BothBoxesAndContinueShowTheMainWindowAndDiscoverOnce) {
  AnswerConfirmation([](ConfirmationWindow& f) {
    f.controls().localAppsClosedBox->click();
    f.controls().terminalsClosedBox->click();
    f.controls().continueButton->click();
  });
  Run();
  EXPECT_EQ(lookups_, 1);
  EXPECT_EQ(discoveries_, 1);
  EXPECT_TRUE(confirmationReleased_);
}

struct BlockCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  const char* named;  // first saved script the error window names
};

TEST_F(ProgramTest, SavedFailedScriptShowsTheErrorWindowAndEnds) {
  const BlockCase cases[] = {
      {"two files", {"SCRIPT_ERRO2.TXT", "script_erro1.txt"}, {}, "script_erro1.txt"},
      {"a folder", {}, {"SCRIPT_ERRO_OLD"}, "SCRIPT_ERRO_OLD"},
      {"a saved run",
       {"SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT"},
       {},
       "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT"},
  };
  for (const BlockCase& c : cases) {
    test::TempDir folder;
    test::ScopedCurrentDir cwd(folder.path());
    for (const std::string& f : c.files) folder.Write(f, "x");
    for (const std::string& d : c.folders) std::filesystem::create_directory(folder.path() / d);
    lookups_ = discoveries_ = 0;
    QString caption;
    bool confirmationHidden = false;
    test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow&) {
      InstrumentMainWindow();
      test::WhenModal<ScriptErrorWindow>([&](ScriptErrorWindow& form) {
        caption = form.controls().savedScriptLabel->text();
        const auto* confirmation = test::FindWindow<ConfirmationWindow>();
        confirmationHidden = confirmation != nullptr && !confirmation->isVisible();
        form.controls().continueButton->click();
      });
    });
    Run();
    EXPECT_EQ(caption, QtText(std::string("SCRIPT EM EXECUÇÃO SALVO: "_cp1252) + c.named)) << c.what;
    EXPECT_TRUE(confirmationHidden) << c.what;
    EXPECT_EQ(discoveries_, 0) << c.what;
    // The saved scripts are neither read nor removed.
    for (const std::string& f : c.files) EXPECT_TRUE(std::filesystem::exists(folder.path() / f)) << c.what;
  }
}

// The window says no more than before; the run log tells support what to
// do, also when the database cannot be read (here it is nowhere).
TEST_F(ProgramTest, ABlockedWindowRunLogsWhatSupportMustDo) {
  const std::string name = "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT";
  dir_.Write(name, "/* ERRO: \r\n \r\nerro\r\n \r\n.....  */\r\n \r\n/* BANCO M-LOJA1 SCRIPT 0002 */\r\nX;\r\n");
  QString caption;
  test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow&) {
    InstrumentMainWindow();
    test::WhenModal<ScriptErrorWindow>([&](ScriptErrorWindow& form) {
      caption = form.controls().savedScriptLabel->text();
      form.controls().continueButton->click();
    });
  });
  {
    RunLog log(dir_.path() / kRunLogFile);
    log.RunStarted("9.9.9", RunMode::kWindow);  // as the program starts it, at the gate
    Run(&log);
  }
  EXPECT_EQ(caption, QtText(std::string("SCRIPT EM EXECUÇÃO SALVO: "_cp1252) + name));
  EXPECT_EQ(discoveries_, 0);
  const std::string record = test::ReadWholeFile(dir_.path() / kRunLogFile);
  EXPECT_NE(record.find(" suporte texto=\"Não foi possível ler o banco de dados LOJA1 ("), std::string::npos) << record;
  EXPECT_NE(
      record.find(" suporte texto=\"O suporte deve concluir ou desfazer o restante do script 0002 antes de apagar " +
                  name + ".\""),
      std::string::npos)
      << record;
  EXPECT_NE(record.find("fim resultado=bloqueada-por-script"), std::string::npos) << record;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / name));
  // Its report, with no catalogue to send it to, waits in the folder for the
  // next run: a window run exits 0 whatever its result.
  const std::vector<RunReport> kept = ParseReportQueue(test::ReadWholeFile(dir_.path() / kReportQueueFile));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].mode, "janela");
  EXPECT_EQ(kept[0].result, "bloqueado");
  EXPECT_EQ(kept[0].exitStatus, 0);
  EXPECT_TRUE(kept[0].error.value_or("").starts_with("Não foi possível ler o banco de dados LOJA1 ("_cp1252))
      << kept[0].error.value_or("NULL");
}

TEST_F(ProgramTest, SavedScriptInAnotherFolderIsNotSeen) {
  dir_.Write("old/SCRIPT_ERRO1.TXT", "x");
  bool errorWindowShown = false;
  test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow& f) {
    InstrumentMainWindow();
    errorWindowShown = f.controls().savedScriptTimer->isActive();
    f.controls().exitButton->click();
  });
  Run();
  EXPECT_FALSE(errorWindowShown);
}

}  // namespace
}  // namespace vanta
