/*
 * Tests the wait window that runs the schema stage of an update over the databases a plan ticks. A
 * fixture builds a fresh Firebird database whose VERSAO table holds "0", registers it in a
 * catalogue and ties a window to a schema engine; each test then runs the stage from a worker
 * thread, as the update run does. Modal windows are answered by callbacks registered with
 * WhenModal before the stage starts. Outcomes are read from the stage result, the window's flags
 * and controls, the messages the swapped error reporter catches, the recorded pauses and VERSAO
 * read back through isql.
 */
#include "app/wait_window.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/main_window.h"
#include "app/update_window_view.h"
#include "platform/handler_guard.h"
#include "schema/failed_script.h"
#include "tests/app/modal_driver.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta::test {
namespace {

class WaitWindowTest : public ::testing::Test {
 protected:
  WaitWindowTest() {
    // Every reported error goes into reported_ rather than to stderr, so a test can tell a
    // reported stage failure (one message) from a script failure shown in the error window (none).
    SetErrorReporter([this](const std::string& message) { reported_.push_back(message); });
  }
  ~WaitWindowTest() override {
    // Puts back a reporter that writes to stderr, so no later report calls a lambda that holds
    // this destroyed fixture.
    SetErrorReporter([](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
  }

  // A head-office database LOJA1 at version "0", ticked or not, and the
  // window (made by `main` when given, as discovery makes it); the catalogue
  // connection open, as discovery leaves it.
  WaitWindow& Window(bool ticked = true, MainWindow* main = nullptr) {
    file_ = work_.path() / "loja1.fdb";
    CreateFirebirdDatabase(file_, 1, "CREATE TABLE VERSAO (VERSAO VARCHAR(10));\nINSERT INTO VERSAO VALUES ('0');\n");
    catalogue_.AddCompanyAlias("LOJA1", file_.string());
    UpdatePlan plan;
    plan.databases = {{"LOJA1", file_.string(), DatabaseKind::kHeadOffice, ticked}};
    // TickedDatabases keeps only ticked entries, so Window(false) leaves ticked_ empty.
    ticked_ = TickedDatabases(plan);
    engine_ = std::make_unique<SchemaEngine>(RealFileSystem());
    // With a main window, the wait window is made and owned by it; otherwise it is parented to
    // owner_, which deletes it when the fixture ends.
    window_ = main != nullptr ? &main->CreateWaitWindow(*engine_) : new WaitWindow(&owner_, *engine_);
    FailedScriptHooks hooks;
    // Each requested pause is recorded, so a test can check how many there were and how long each
    // was.
    hooks.pause = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); };
    window_->SetFailedScriptHooks(hooks);
    window_->engine().catalogue.Open();
    return *window_;
  }

  // The stage as the update run calls it, from its worker thread.
  SchemaStageResult RunStage(WaitWindow& window) {
    // Starts as kStageError, so a lambda that never assigns it reads as an error, not a success.
    SchemaStageResult result = SchemaStageResult::kStageError;
    OffTheWindowThread([&] { result = window.RunStage(ticked_); });
    return result;
  }

  std::string Versao() {
    const std::string out = RunIsql(file_, "SET HEADING OFF;\nSELECT VERSAO FROM VERSAO;\n");
    const auto begin = out.find_first_not_of(" \r\n");
    // Trims spaces, CR and LF on both sides: an output of "\n0001   \r\n" gives "0001". An output
    // of only such characters makes begin npos and gives "".
    return begin == std::string::npos ? "" : out.substr(begin, out.find_last_not_of(" \r\n") - begin + 1);
  }

  CatalogueFixture catalogue_;
  TempDir work_;
  // Makes the work folder current, so a script saved on failure lands under work_; declared after
  // work_, so it is undone before the folder goes.
  ScopedCurrentDir cwd_{work_.path()};
  std::filesystem::path file_;
  std::unique_ptr<SchemaEngine> engine_;  // outlives the window
  // Declared after engine_, so it is destroyed first and deletes a window it owns while the engine
  // that window refers to still exists.
  QWidget owner_;
  WaitWindow* window_ = nullptr;  // owned by owner_ or by the main window that made it
  std::vector<DatabasePlan> ticked_;
  std::vector<std::string> reported_;
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(WaitWindowTest, LooksAsTheWaitWindow) {
  WaitWindow& window = Window();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Aviso"));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.size(), QSize(183, 90));
  EXPECT_EQ(window.parentWidget(), &owner_);
  EXPECT_EQ(window.controls().waitLabel->text(), QStringLiteral("Aguarde..."));
  EXPECT_EQ(window.controls().waitLabel->pos(), QPoint(18, 10));
  EXPECT_EQ(LabelColor(window.controls().waitLabel), QColor(255, 255, 242));
  EXPECT_EQ(window.controls().checkingLabel->text(), QStringLiteral("Verificando Scripts"));
  EXPECT_EQ(window.controls().checkingLabel->pos(), QPoint(32, 48));
  EXPECT_EQ(window.controls().scriptProgress->geometry(), QRect(28, 68, 122, 17));
  EXPECT_EQ(window.controls().scriptProgress->minimum(), 1);
  EXPECT_EQ(window.controls().scriptProgress->value(), 1);
  EXPECT_FALSE(window.ScriptFailed());
}

TEST_F(WaitWindowTest, ShowsTheFailureInTheErrorWindowAndClosesByItself) {
  // The second script inserts into a table no script creates, so it is the one that fails.
  catalogue_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE T1 (A INTEGER);");
  catalogue_.AddScript("LUMOMATRIZ", "0002", "INSERT INTO NOWHERE VALUES (1);");
  catalogue_.AddScript("LUMOMATRIZ", "0003", "CREATE TABLE T3 (A INTEGER);");
  WaitWindow& window = Window();
  // ESC does not dismiss the window before its work has run.
  WhenModal<WaitWindow>([](WaitWindow& shown) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&shown, &escape);
    shown.close();
  });
  QString caption;
  int progressWhileShown = -1;
  // The stage waits here at the failure; the callback keeps the caption and the wait window's
  // progress at that moment, then presses continue so the stage can return.
  WhenModal<ScriptErrorWindow>([&](ScriptErrorWindow& form) {
    caption = form.controls().savedScriptLabel->text();
    progressWhileShown = window.controls().scriptProgress->value();
    form.controls().continueButton->click();
  });

  EXPECT_EQ(RunStage(window), SchemaStageResult::kScriptFailed);

  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.ScriptFailed());
  // The bar stood at 33 while the error window was up and reaches 100 once the stage ends, though
  // a script failed.
  EXPECT_EQ(window.controls().scriptProgress->value(), 100);
  EXPECT_EQ(progressWhileShown, 33);
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
  ASSERT_TRUE(caption.startsWith(QtText(kSavedScriptCaption) + "SCRIPT_ERRO_DT_")) << caption.toStdString();
  const std::string fileName = Cp1252Text(caption.mid(QtText(kSavedScriptCaption).size()));
  EXPECT_TRUE(fileName.ends_with(" M-LOJA1.TXT")) << fileName;
  EXPECT_TRUE(std::filesystem::exists(work_.path() / fileName));
  EXPECT_EQ(FindWindow<ScriptErrorWindow>(), nullptr);
  EXPECT_TRUE(reported_.empty());
  // VERSAO ends at "0002", the version of the failing script, not "0003".
  EXPECT_EQ(Versao(), "0002");
}

TEST_F(WaitWindowTest, AnErrorOutsideTheScriptsIsReportedAndTheWindowCloses) {
  catalogue_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE T1 (A INTEGER);");
  WaitWindow& window = Window();
  // Deleting the database file after the window is set up makes the stage fail outside the
  // scripts.
  std::filesystem::remove(file_);

  EXPECT_EQ(RunStage(window), SchemaStageResult::kStageError);

  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.ScriptFailed());
  EXPECT_TRUE(window.StageFailed());
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_FALSE(reported_[0].empty());
  EXPECT_FALSE(window.engine().companyDatabase.Connected());

  // Shown again with the database back, the work completes: the failure was
  // that display's only.
  CreateFirebirdDatabase(file_, 1, "CREATE TABLE VERSAO (VERSAO VARCHAR(10));\nINSERT INTO VERSAO VALUES ('0');\n");
  // The same window, run again once the file exists, applies 0001 and clears StageFailed without
  // reporting anything more.
  EXPECT_EQ(RunStage(window), SchemaStageResult::kDone);
  EXPECT_FALSE(window.StageFailed());
  EXPECT_EQ(Versao(), "0001");
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(WaitWindowTest, NothingTickedClosesAtOnce) {
  WaitWindow& window = Window(false);
  EXPECT_TRUE(ticked_.empty());
  EXPECT_EQ(RunStage(window), SchemaStageResult::kDone);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.ScriptFailed());
  EXPECT_FALSE(window.StageFailed());
  EXPECT_EQ(window.controls().scriptProgress->value(), 1);
  EXPECT_TRUE(reported_.empty());
  EXPECT_EQ(Versao(), "0");
}

// The window's schema stage tells the run's events every script that ran.
TEST_F(WaitWindowTest, EveryScriptThatRanIsToldToTheRunsEvents) {
  catalogue_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE T1 (A INTEGER);");
  catalogue_.AddScript("LUMOMATRIZ", "0002", "INSERT INTO NOWHERE VALUES (1);");
  MainWindow main;
  Window(true, &main);
  WhenModal<ScriptErrorWindow>([](ScriptErrorWindow& form) { form.controls().continueButton->click(); });
  struct Recorder final : RunEvents {
    std::vector<AppliedScript> scripts;
    void ScriptApplied(const AppliedScript& script) override { scripts.push_back(script); }
  } events;

  WaitWindowSchemaStage stage(main.waitWindow());
  // Starts as kDone, so a kScriptFailed can only come from Run.
  SchemaStageResult result = SchemaStageResult::kDone;
  OffTheWindowThread([&] { result = stage.Run(ticked_, events); });
  EXPECT_EQ(result, SchemaStageResult::kScriptFailed);

  // The failed script is told too: its ok is false and its error text names the missing table.
  ASSERT_EQ(events.scripts.size(), 2u);
  EXPECT_EQ(events.scripts[0].entry, "M-LOJA1");
  EXPECT_EQ(events.scripts[0].version, "0001");
  EXPECT_TRUE(events.scripts[0].ok);
  EXPECT_EQ(events.scripts[1].version, "0002");
  EXPECT_FALSE(events.scripts[1].ok);
  EXPECT_NE(events.scripts[1].error.find("NOWHERE"), std::string::npos) << events.scripts[1].error;
}

// The preview reads the pending scripts over the wait window's engine
// without showing it and without changing the database.
TEST_F(WaitWindowTest, ThePreviewReadsThePendingScriptsWithoutShowingTheWindow) {
  catalogue_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE T1 (A INTEGER);");
  catalogue_.AddScript("LUMOMATRIZ", "0002", "CREATE TABLE T2 (A INTEGER);");
  MainWindow main;
  Window(true, &main);
  WaitWindowSchemaStage stage(main.waitWindow());
  const std::vector<DatabasePreview> preview = stage.Preview(ticked_);

  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].entry, "M-LOJA1");
  EXPECT_EQ(preview[0].scripts, (std::vector<std::string>{"0001", "0002"}));
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(Versao(), "0");
  EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace vanta::test
