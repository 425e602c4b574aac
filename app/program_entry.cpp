#include "app/program_entry.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMetaObject>

#include "app/confirmation_window.h"
#include "app/discovery_window_view.h"
#include "app/main_window.h"

namespace vanta {

namespace {

// The end record of a run in the window: the last update's outcome, or why
// there was none.
void RecordEnd(RunLog& log, const RunGate& gate, bool confirmed, const MainWindow& window) {
  if (window.previewDone) {
    log.RunEnded(RunStop::kPreviewDone);
    return;
  }
  if (window.lastOutcome) {
    log.RunEnded(*window.lastOutcome);
    return;
  }
  if (!confirmed) {
    const bool blocked = gate.verdict == RunGate::Verdict::kBlockedByScript;
    // The window's texts say nothing more; the log tells support the rest.
    for (const std::string& line : gate.supportAdvice) log.SupportAdvised(line);
    log.RunEnded(blocked ? gate.Stop() : RunStop::kNotConfirmed);
    return;
  }
  log.RunEnded(window.plan.ready ? RunStop::kClosedWithoutUpdate : RunStop::kDiscoveryStopped);
}

}  // namespace

int RunProgram(QApplication& app, const RunGate& gate, RunLog* log, bool preview) {
  // The title is the application's name: Qt adds a display name to every
  // window caption, and the captions are fixed.
  QCoreApplication::setApplicationName(QStringLiteral("VantaUpdate"));
  // Only the main window's closing (or the request below) ends the program,
  // not the moment between the confirmation window and the main window when
  // no window is visible.
  app.setQuitOnLastWindowClosed(false);

  auto mainWindow = std::make_unique<MainWindow>();
  mainWindow->runLog = log;
  mainWindow->previewOnly = preview;
  activeMainWindow = mainWindow.get();
  InstallDiscovery(*mainWindow);

  activeConfirmationWindow = new ConfirmationWindow(nullptr, gate.savedScript);
  activeConfirmationWindow->ShowModal();
  const bool confirmed = activeConfirmationWindow->confirmed;
  if (!confirmed) {
    // Queued: the main window is still shown before the request is processed.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  }

  mainWindow->show();
  const int exitCode = app.exec();
  if (log != nullptr) RecordEnd(*log, gate, confirmed, *mainWindow);

  // The main window releases the confirmation window once the user
  // confirmed; otherwise it is still here.
  delete activeConfirmationWindow;
  activeConfirmationWindow = nullptr;
  activeMainWindow = nullptr;
  mainWindow.reset();
  return exitCode;
}

}  // namespace vanta
