#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "app/script_error_window.h"
#include "schema/schema_engine.h"

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QShowEvent;
class QTimer;
class QWidget;

// The wait window: a small borderless black box ("Aguarde...", "Verificando
// Scripts" and a progress bar) that, once shown modally, brings every ticked
// company database up to the catalogue's current schema and closes itself.
// The work is the engine of schema_engine.h; this window gives it the
// progress bar and the failed-script report (script error window).
namespace vanta {

class WaitWindow : public QDialog {
 public:
  // The window belongs to `owner` (the main window; deleted with it) and
  // works with `engine`, which must outlive it.
  WaitWindow(QWidget* owner, SchemaEngine& engine);

  // The schema stage: works on `ticked` (in the order given) while shown
  // modally, and says how it went: kScriptFailed once any script has failed
  // (in this display or an earlier one), else kStageError when the work
  // ended with an error outside the scripts (already shown), else kDone.
  // `scriptApplied`, when given, is told every script that ran.
  SchemaStageResult RunStage(const std::vector<DatabasePlan>& ticked,
                             std::function<void(const AppliedScript&)> scriptApplied = {});

  // Shows the window modally; returns when the work on the databases last
  // given to RunStage (none before) has ended: every one handled, or an error
  // outside the script runs reported.
  int ShowModal();

  // True once a script has failed (and was saved and reported); never reset.
  bool ScriptFailed() const { return engine_.scriptFailed; }
  // True when the work of the last display ended with an error outside the
  // script runs (a database that does not open, the catalogue, the version
  // table), which the error report has shown; false after a complete run.
  bool StageFailed() const { return stageFailed_; }
  SchemaEngine& engine() { return engine_; }

  // The controls, owned by the window.
  struct Controls {
    QWidget* blackBackground = nullptr;  // the black shape under everything
    QFrame* bevel = nullptr;
    QLabel* waitLabel = nullptr;
    QLabel* checkingLabel = nullptr;
    QProgressBar* scriptProgress = nullptr;
    QTimer* startTimer = nullptr;  // 100 ms, one tick: starts the work
  };
  const Controls& controls() const { return controls_; }

  // Clock and pause of the failed-script report (tests replace them).
  FailedScriptHooks failedScriptHooks;

 protected:
  void showEvent(QShowEvent* event) override;
  // The window cannot be closed (ESC, the window manager) while the work
  // runs or waits for its tick: the caller relies on the work being done
  // when the modal display ends.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Starts startTimer: the work begins after the window is on screen.
  void OnShow();
  // The engine, once; then the window closes. An error outside the script
  // runs is shown by the application's error report before the window closes.
  void OnStartTimer();
  // While another update holds a database, the second label says so.
  void ShowWaiting(const std::string& alias, const std::string& message);
  void SetProgress(int position);

  Controls controls_;
  SchemaEngine& engine_;
  std::vector<DatabasePlan> ticked_;
  std::function<void(const AppliedScript&)> scriptApplied_;
  bool working_ = false;
  bool stageFailed_ = false;
};

}  // namespace vanta
