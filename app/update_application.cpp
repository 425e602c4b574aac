#include "app/update_application.h"

#include <string>

#include <QApplication>
#include <QMetaObject>

#include "app/confirmation_window.h"
#include "app/discovery_window_view.h"
#include "app/main_window.h"
#include "app/run_reporting.h"

namespace vanta {

UpdateApplication::UpdateApplication(RunLog* log, bool preview) : log_(log), preview_(preview) {}

// The windows go before the engine they use.
UpdateApplication::~UpdateApplication() { mainWindow_.reset(); }

SchemaEngine& UpdateApplication::CreateSchemaEngine() {
  engine_ = std::make_unique<SchemaEngine>(RealFileSystem());
  return *engine_;
}

void UpdateApplication::RecordEnd(const RunGate& gate, bool confirmed) const {
  const MainWindow& window = *mainWindow_;
  // A preview or an update recorded its end when it ended.
  if (window.previewDone() || window.lastOutcome()) return;
  if (!confirmed) {
    const bool blocked = gate.verdict == RunGate::Verdict::kBlockedByScript;
    // The window's texts say nothing more; the log tells support the rest.
    for (const std::string& line : gate.supportAdvice) log_->SupportAdvised(line);
    log_->RunEnded(blocked ? gate.Stop() : RunStop::kNotConfirmed);
    return;
  }
  log_->RunEnded(window.plan().ready ? RunStop::kClosedWithoutUpdate : RunStop::kDiscoveryStopped);
}

int UpdateApplication::Run(QApplication& app, const RunGate& gate) {
  // The title is the application's name: Qt adds a display name to every
  // window caption, and the captions are fixed.
  QCoreApplication::setApplicationName(QStringLiteral("VantaUpdate"));
  // Only the main window's closing (or the request below) ends the program,
  // not the moment between the confirmation window and the main window when
  // no window is visible.
  app.setQuitOnLastWindowClosed(false);

  mainWindow_ = std::make_unique<MainWindow>(MainWindow::Options{log_, preview_});
  InstallDiscovery(*mainWindow_, [this]() -> SchemaEngine& { return CreateSchemaEngine(); });

  bool confirmed = false;
  {
    ConfirmationWindow confirmation(nullptr, gate.savedScript);
    confirmation.ShowModal();
    confirmed = confirmation.confirmed();
  }
  mainWindow_->SetConfirmed(confirmed);
  if (!confirmed) {
    // Queued: the main window is still shown before the request is processed.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  }

  mainWindow_->show();
  const int exitCode = app.exec();
  if (log_ != nullptr) RecordEnd(gate, confirmed);
  mainWindow_.reset();
  engine_.reset();
  // Once every window is gone: reporting never holds a window up.
  if (log_ != nullptr) DeliverRunReport(*log_, exitCode, true);
  return exitCode;
}

}  // namespace vanta
