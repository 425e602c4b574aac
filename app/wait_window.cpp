/*
 * Shows a small frameless modal window while the schema engine works on the run's worker thread.
 * RunStage runs on the worker: it calls BeginWork on the window thread, runs the engine with a
 * view that posts progress and waiting messages and hands a failed script to the window thread,
 * then calls EndWork to close the window. working_ keeps the window open until the work ends, and
 * stageFailed_ together with ScriptFailed picks the result. ShowWaiting and SetProgress switch the
 * second label between two forms, and its wordWrap flag tells which form is showing.
 */
#include "app/wait_window.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include "platform/handler_guard.h"
#include "platform/windows_1252_literal.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// A fixed-position label whose caption and colour are set through the widgets helpers.
QLabel* MakeLabel(QWidget* parent, const char* caption, const QFont& font, const QColor& color, int left, int top) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->move(left, top);
  SetLabelCaption(label, caption);
  SetLabelColor(label, color);
  label->setAttribute(Qt::WA_TranslucentBackground);  // transparent over the black shape
  return label;
}

}  // namespace

// The size is fixed at 183 by 90: a black background, a sunken bevel over the top 37 pixels, two
// labels and the script progress bar.
WaitWindow::WaitWindow(QWidget* owner, SchemaEngine& engine)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), engine_(engine) {
  setWindowTitle(QStringLiteral("Aviso"));
  setFont(DefaultWindowFont());

  controls_.blackBackground = new QWidget(this);
  controls_.blackBackground->setGeometry(0, 0, 183, 90);
  controls_.blackBackground->setAutoFillBackground(true);
  QPalette black = controls_.blackBackground->palette();
  black.setColor(QPalette::Window, Qt::black);
  controls_.blackBackground->setPalette(black);

  controls_.bevel = new QFrame(this);
  controls_.bevel->setGeometry(0, 0, 183, 37);
  controls_.bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

  controls_.waitLabel =
      MakeLabel(this, "Aguarde...", PixelFont(QStringLiteral("Verdana"), 15, true), QColor(255, 255, 242), 18, 10);
  controls_.checkingLabel = MakeLabel(this, "Verificando Scripts", PixelFont(QStringLiteral("MS Sans Serif"), 11),
                                      QColor(192, 192, 192), 32, 48);

  controls_.scriptProgress = new QProgressBar(this);
  controls_.scriptProgress->setGeometry(28, 68, 122, 17);
  controls_.scriptProgress->setRange(1, 100);
  controls_.scriptProgress->setValue(1);
  controls_.scriptProgress->setTextVisible(false);
  controls_.scriptProgress->setAccessibleName(
      QStringLiteral("Progresso dos scripts"));  // the value is read out by itself

  FixAndCentre(this, 183, 90);
}

SchemaStageResult WaitWindow::RunStage(const std::vector<DatabasePlan>& ticked,
                                       std::function<void(const AppliedScript&)> scriptApplied) {
  // Call waits, so the window is showing and stageFailed_ is reset before the engine starts.
  calls_.Call([this] { BeginWork(); });
  SchemaEngineView view = ViewForWorker(std::move(scriptApplied));
  // Catching everything makes EndWork always run and close the window. The error does not leave
  // RunStage; it shows up only as kStageError.
  std::exception_ptr raised;
  try {
    engine_.Run(ticked, view);
  } catch (...) {
    raised = std::current_exception();
  }
  calls_.Call([this, raised] { EndWork(raised); });
  // ScriptFailed is checked first, so when a script failed and the stage raised too, the result is
  // kScriptFailed.
  if (ScriptFailed()) return SchemaStageResult::kScriptFailed;
  return stageFailed_ ? SchemaStageResult::kStageError : SchemaStageResult::kDone;
}

SchemaEngineView WaitWindow::ViewForWorker(std::function<void(const AppliedScript&)> scriptApplied) {
  SchemaEngineView view;
  // Posted without waiting: the engine never blocks on painting progress.
  view.setProgress = [this](int position) { calls_.Post([this, position] { SetProgress(position); }); };
  view.saveFailedScript = [this](std::vector<std::string>& lines, const std::string& message,
                                 const std::string& entry) {
    // Call waits until the script error window is closed. That keeps the by-reference captures
    // valid and lets the engine see the header added to `lines`.
    calls_.Call([&] { SaveFailedScript(this, lines, message, entry, failedScriptHooks_); });
  };
  // Set only when given, so an empty function leaves the view's member as it was.
  if (scriptApplied) view.scriptApplied = std::move(scriptApplied);
  view.waitingForDatabase = [this](const std::string& alias, const std::string& message) {
    calls_.Post([this, alias, message] { ShowWaiting(alias, message); });
  };
  return view;
}

// Runs on the window thread. show() with application modality returns at once, where exec would
// block the Call.
void WaitWindow::BeginWork() {
  working_ = true;
  stageFailed_ = false;
  setWindowModality(Qt::ApplicationModal);
  show();
}

// An error outside the script runs is shown before the window closes.
void WaitWindow::EndWork(std::exception_ptr raised) {
  // Written on the window thread and read by RunStage after the Call returns.
  stageFailed_ = raised != nullptr;
  if (raised) RunHandler([&raised] { std::rethrow_exception(raised); });
  // Cleared before close(), or closeEvent would ignore the request.
  working_ = false;
  close();
}

// While another update holds a database, the second label says so (two
// lines in the window's width, the whole sentence for assistive technology)
// and the window keeps painting; the first script puts the label back.
void WaitWindow::ShowWaiting(const std::string& alias, const std::string& message) {
  // The geometry changes only on the first waiting message; later ones replace just the texts.
  if (!controls_.checkingLabel->wordWrap()) {
    controls_.checkingLabel->setWordWrap(true);
    controls_.checkingLabel->setGeometry(8, 38, 167, 28);
  }
  controls_.checkingLabel->setText(QtText("Aguardando outra atualização de "_cp1252 + alias));
  controls_.checkingLabel->setAccessibleName(QtText(message));
}

void WaitWindow::SetProgress(int position) {
  // The first progress after a wait puts back the caption, its place, its size and an empty
  // accessible name.
  if (controls_.checkingLabel->wordWrap()) {
    controls_.checkingLabel->setWordWrap(false);
    SetLabelCaption(controls_.checkingLabel, "Verificando Scripts");
    controls_.checkingLabel->move(32, 48);
    controls_.checkingLabel->adjustSize();
    controls_.checkingLabel->setAccessibleName({});
  }
  // Clamping example: position 0 shows as 1 and 150 as 100.
  controls_.scriptProgress->setMaximum(100);
  // A position outside the range would leave the bar where it was.
  controls_.scriptProgress->setValue(
      std::clamp(position, controls_.scriptProgress->minimum(), controls_.scriptProgress->maximum()));
  // repaint paints at once rather than scheduling a later update.
  controls_.scriptProgress->repaint();
}

// This blocks both the close box and any close() while the engine is still working.
void WaitWindow::closeEvent(QCloseEvent* event) {
  // The window closes itself when the work is done, not before.
  if (working_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void WaitWindow::keyPressEvent(QKeyEvent* event) {
  // ESC does not dismiss the wait window.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vanta
