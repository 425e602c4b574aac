#pragma once

#include <functional>
#include <memory>

#include "installation/run_log.h"
#include "schema/schema_engine.h"
#include "update/run_gate.h"

class QApplication;

// The program run with its windows, once it passed the run gate. The
// application object owns the schema engine and every window of the run: it
// creates the main window (which keeps the update plan and the FTP session)
// and the confirmation window, and destroys them.
namespace vanta {

class MainWindow;

class UpdateApplication {
 public:
  // `log` (not owned; nullptr: nothing is recorded) must outlive the object.
  // With `preview`, "&Atualizar agora" previews the update instead of
  // running it.
  explicit UpdateApplication(RunLog* log = nullptr, bool preview = false);
  ~UpdateApplication();
  UpdateApplication(const UpdateApplication&) = delete;
  UpdateApplication& operator=(const UpdateApplication&) = delete;

  // Makes the schema engine of the run (discovery asks for it once); it
  // lives until Run returns (or this object goes). Raises what LoadSettings
  // raises.
  SchemaEngine& CreateSchemaEngine();
  // The engine while it lives; nullptr otherwise.
  SchemaEngine* schemaEngine() const { return engine_.get(); }

  // The main window while Run runs (created, not yet shown, when the
  // confirmation window comes); nullptr otherwise.
  MainWindow* mainWindow() const { return mainWindow_.get(); }

  // One run on an application object that exists: sets the application's
  // title, creates the main window (not shown), shows the confirmation
  // window modally (which, when `gate` is blocked by a saved failed script,
  // hands over to the script error window) and destroys it, queues the
  // termination request when the user did not confirm, shows the main
  // window (its show handler runs before any message is processed) and
  // processes messages until the application ends. Returns the message
  // loop's exit code. Every window it created is gone when it returns. The
  // installation found and the run's end (its outcome, or why there was
  // none, with what support must do about a saved failed script) are
  // recorded in the log; once the windows are gone, the run's report goes
  // to the catalogue (app/run_reporting.h).
  int Run(QApplication& app, const RunGate& gate);

 private:
  // The end record of a run that ended without an update or a preview
  // (those record their end when they end): why there was none.
  void RecordEnd(const RunGate& gate, bool confirmed) const;

  RunLog* log_;
  bool preview_;
  std::unique_ptr<SchemaEngine> engine_;
  std::unique_ptr<MainWindow> mainWindow_;
};

}  // namespace vanta
