// The program with its windows, in process, while the update server sends
// slowly (pyftpdlib limited to a few kilobytes a second): the main window
// keeps painting the transfer's progress while the run works on its own
// thread, and "&Sair" ends the run, the window and the program within a
// second, leaving the previous copy of the file being fetched as it was and
// nothing partial behind.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/confirmation_window.h"
#include "app/main_window.h"
#include "app/update_application.h"
#include "platform/handler_guard.h"
#include "platform/text_encoding.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "update/run_gate.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class SlowTransferWindowTest : public ::testing::Test {
 protected:
  // 2 MiB at 128 KiB a second: about 16 seconds of transfer.
  static constexpr int kBytesPerSecond = 128 * 1024;
  static constexpr std::size_t kArchiveSize = 2 * 1024 * 1024;

  SlowTransferWindowTest() {
    SetErrorReporter([this](const std::string& message) { errors_.push_back(message); });
    // A multi-company installation whose program the release replaces; the
    // archive lies in the working folder from an earlier run.
    inst_.WriteFile("Grupex.exe", "old Grupex.exe");
    inst_.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
    inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
    inst_.WriteFile("C:\\Lumo\\Filial\\Tecelo.exe", "old Tecelo.exe");
    previous_ = inst_.WriteFile("Grupex.rar", "copia anterior");
    test::SetModifiedTime(previous_, test::LocalMinute(40, 8, 0));
    inst_.server().AddFile("grupex", "Grupex.rar", std::string(kArchiveSize, 'g'), test::LocalMinute(1, 9, 0));
  }

  ~SlowTransferWindowTest() override {
    SetErrorReporter([](const std::string& message) { ADD_FAILURE() << Utf8FromCp1252(message); });
  }

  // Both boxes and "Continuar" in the confirmation window.
  static void Confirm(ConfirmationWindow& form) {
    form.controls().localAppsClosedBox->click();
    form.controls().terminalsClosedBox->click();
    form.controls().continueButton->click();
  }

  // Inside the program's message loop once the main window has discovered:
  // the update, its transfer watched, then "&Sair".
  void Drive(MainWindow& window) {
    const MainWindow::Controls& controls = window.controls();
    PaintCounter gaugePaints(controls.transferGauge);
    PaintCounter counterPaints(controls.counterLabel);
    controls.updateButton->click();
    ASSERT_TRUE(window.RunActive());

    // The gauge moves and is painted, the counter is written and painted,
    // all while the run is still at work on the first file.
    ASSERT_TRUE(test::RunEventsUntil([&] { return controls.transferGauge->Progress() >= 5; }, 30000));
    const int progress = controls.transferGauge->Progress();
    const int paints = gaugePaints.paints;
    const std::string counter = Cp1252Text(controls.counterLabel->text());
    EXPECT_TRUE(counter.starts_with("Transferidos: ")) << counter;
    ASSERT_TRUE(test::RunEventsUntil(
        [&] {
          return controls.transferGauge->Progress() >= progress + 3 && gaugePaints.paints > paints &&
                 Cp1252Text(controls.counterLabel->text()) != counter;
        },
        30000));
    EXPECT_GT(counterPaints.paints, 0);
    EXPECT_TRUE(window.RunActive());
    EXPECT_LT(controls.transferGauge->Progress(), 100);

    const Clock::time_point left = Clock::now();
    controls.exitButton->click();
    ASSERT_TRUE(test::RunEventsUntil([&] { return !window.isVisible(); }, 10000));
    closedAfter_ = Clock::now() - left;
    sairPressed_ = left;
  }

  test::ScopedEnv slowServer_{"VANTA_FTP_WRITE_LIMIT", std::to_string(kBytesPerSecond)};
  test::UpdateInstallation inst_;
  fs::path previous_;
  std::vector<std::string> errors_;
  Clock::duration closedAfter_{};
  std::optional<Clock::time_point> sairPressed_;
};

TEST_F(SlowTransferWindowTest, PaintsDuringTheTransferAndSairEndsTheRunWithinASecond) {
  const std::string before = test::ReadWholeFile(previous_);
  const std::time_t beforeTime = test::ModifiedTime(previous_);
  std::optional<RunGate> gate = PassRunGate(false);
  ASSERT_TRUE(gate->Proceeds()) << gate->Message();
  std::optional<UpdateApplication> application;
  application.emplace();
  test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow& form) {
    MainWindow* window = application->mainWindow();
    ASSERT_NE(window, nullptr);
    // Discovery runs in the show handler; the update is pressed from the
    // message loop once it has ended, as a user would. Whatever happens, the
    // window is left.
    auto* discovered = new QTimer(window);
    discovered->setInterval(10);
    QObject::connect(discovered, &QTimer::timeout, window, [this, window, discovered] {
      if (!window->isVisible() || !window->plan().ready) return;
      discovered->stop();
      Drive(*window);
      if (window->isVisible()) window->controls().exitButton->click();
    });
    discovered->start();
    Confirm(form);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the program did not end";
    test::CloseEveryWindow();
  });
  watchdog.start(120000);

  application->Run(*qApp, *gate);
  const Clock::duration ended = Clock::now() - sairPressed_.value_or(Clock::now());

  ASSERT_TRUE(sairPressed_.has_value());
  EXPECT_LE(closedAfter_, std::chrono::seconds(1));
  EXPECT_LE(ended, std::chrono::seconds(1)) << "the program ends with its window";
  EXPECT_TRUE(errors_.empty()) << errors_[0];

  // Nothing half-done: the earlier copy as it was, no partial file, the
  // programs untouched.
  EXPECT_EQ(test::ReadWholeFile(previous_), before);
  EXPECT_EQ(test::ModifiedTime(previous_), beforeTime);
  for (const fs::directory_entry& entry : fs::directory_iterator(inst_.workingFolder())) {
    EXPECT_EQ(entry.path().filename().string().find("baixando"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(test::ReadWholeFile(inst_.Host("Grupex.exe")), "old Grupex.exe");
  EXPECT_FALSE(fs::exists(inst_.Host("Grupex.old")));

  // The installation's lock goes with the program: the next run may start.
  application.reset();
  gate.reset();
  const RunGate next = PassRunGate(false);
  EXPECT_TRUE(next.Proceeds()) << next.Message();
}

}  // namespace
}  // namespace vanta
