#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <QDialog>

#include "app/script_error_window.h"
#include "app/window_thread_calls.h"
#include "schema/schema_engine.h"

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QWidget;

// The wait window: a small borderless black box ("Aguarde...", "Verificando
// Scripts" and a progress bar), shown modally while every ticked company
// database is brought up to the catalogue's current schema, and closed when
// that is done. The work is the engine of schema_engine.h, run on the
// caller's (worker) thread; this window shows its progress and the
// failed-script report (script error window) on its own thread.
namespace vanta {

class WaitWindow : public QDialog {
 public:
  // The window belongs to `owner` (the main window; deleted with it) and
  // works with `engine`, which must outlive it.
  WaitWindow(QWidget* owner, SchemaEngine& engine);

  // The schema stage, called on a worker thread (on the window's own
  // thread the window could not paint): shows the window modally (input to
  // the other windows waits; no message loop of its own), works on `ticked`
  // (in the order given) on the calling thread, reports an error outside the
  // script runs with the application's error report, closes the window and
  // says how it went: kScriptFailed once any script has failed (in this
  // display or an earlier one), else kStageError when the work ended with an
  // error outside the scripts, else kDone. `scriptApplied`, when given, is
  // told every script that ran, on the calling thread. A failed script's
  // report (SaveFailedScript) is shown on the window's thread while the work
  // waits.
  SchemaStageResult RunStage(const std::vector<DatabasePlan>& ticked,
                             std::function<void(const AppliedScript&)> scriptApplied = {});

  // When the window's owner goes while a worker is in RunStage: nothing of
  // that work reaches the window any more, and the worker no longer waits
  // for it (the engine still ends its work on the worker's thread).
  void ReleaseWorker() { calls_.Release(); }

  // True once a script has failed (and was saved and reported); never reset.
  bool ScriptFailed() const { return engine_.scriptFailed; }
  // True when the work of the last display ended with an error outside the
  // script runs (a database that does not open, the catalogue, the version
  // table), which the error report has shown; false after a complete run.
  // Read once RunStage has returned.
  bool StageFailed() const { return stageFailed_; }
  SchemaEngine& engine() { return engine_; }

  // The controls, owned by the window.
  struct Controls {
    QWidget* blackBackground = nullptr;  // the black shape under everything
    QFrame* bevel = nullptr;
    QLabel* waitLabel = nullptr;
    QLabel* checkingLabel = nullptr;
    QProgressBar* scriptProgress = nullptr;
  };
  const Controls& controls() const { return controls_; }

  // Clock and pause of the failed-script report (tests replace them); set
  // before RunStage.
  void SetFailedScriptHooks(FailedScriptHooks hooks) { failedScriptHooks_ = std::move(hooks); }

 protected:
  // The window cannot be closed (ESC, the window manager) while the work
  // runs or waits for its tick: the caller relies on the work being done
  // when the modal display ends.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // On the window's thread: the window is shown modally for the work, and
  // closed once the work has ended with `raised` (null: without an error
  // outside the scripts), which is reported first.
  void BeginWork();
  void EndWork(std::exception_ptr raised);
  // The engine's view: each call reaches the window's thread.
  SchemaEngineView ViewForWorker(std::function<void(const AppliedScript&)> scriptApplied);
  // While another update holds a database, the second label says so.
  void ShowWaiting(const std::string& alias, const std::string& message);
  void SetProgress(int position);

  Controls controls_;
  SchemaEngine& engine_;
  bool working_ = false;
  bool stageFailed_ = false;
  FailedScriptHooks failedScriptHooks_;
  WindowThreadCalls calls_{*this};
};

}  // namespace vanta
