#include "app/wait_window.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>

#include "platform/handler_guard.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* caption, const QFont& font, const QColor& color, int left,
                  int top) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->move(left, top);
  SetLabelCaption(label, caption);
  SetLabelColor(label, color);
  label->setAttribute(Qt::WA_TranslucentBackground);  // transparent over the black shape
  return label;
}

}  // namespace

WaitWindow::WaitWindow(QWidget* owner, std::function<DatabaseLists()> databaseLists)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), databaseLists_(std::move(databaseLists)) {
  setWindowTitle(QStringLiteral("Aviso"));
  setFont(DefaultWindowFont());

  Shape1 = new QWidget(this);
  Shape1->setGeometry(0, 0, 183, 90);
  Shape1->setAutoFillBackground(true);
  QPalette black = Shape1->palette();
  black.setColor(QPalette::Window, Qt::black);
  Shape1->setPalette(black);

  Bevel1 = new QFrame(this);
  Bevel1->setGeometry(0, 0, 183, 37);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

  AGUARDE = MakeLabel(this, "Aguarde...", PixelFont(QStringLiteral("Verdana"), 15, true), QColor(255, 255, 242),
                      18, 10);
  Label1 = MakeLabel(this, "Verificando Scripts", PixelFont(QStringLiteral("MS Sans Serif"), 11),
                     QColor(192, 192, 192), 32, 48);

  pb1 = new QProgressBar(this);
  pb1->setGeometry(28, 68, 122, 17);
  pb1->setRange(1, 100);
  pb1->setValue(1);
  pb1->setTextVisible(false);
  pb1->setAccessibleName(QStringLiteral("Progresso dos scripts"));  // the value is read out by itself

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(200, 100, 121, 21);  // beyond the 183 x 90 client area
  Edit1->setFocusPolicy(Qt::NoFocus);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

  FixAndCentre(this, 183, 90);
}

WaitWindow::~WaitWindow() {
  if (aguarde == this) aguarde = nullptr;
}

int WaitWindow::ShowModal() {
  return exec();
}

void WaitWindow::FormShow() {
  working_ = true;
  Timer1->start();
}

void WaitWindow::Timer1Timer() {
  Timer1->stop();
  SchemaEngineView view;
  view.setProgress = [this](int position) { SetProgress(position); };
  view.saveFailedScript = [this](int& tag, std::vector<std::string>& lines, const std::string& message,
                                 const std::string& entry) {
    SaveFailedScript(this, tag, lines, message, entry, failedScriptHooks);
  };
  // An error outside the script runs is reported here; the window still
  // closes, or the modal display would never end, and the caller learns of
  // it through StageFailed.
  stageFailed_ = true;
  RunHandler([&] {
    engine_.Run(databaseLists_(), view);
    stageFailed_ = false;
  });
  working_ = false;
  close();
}

void WaitWindow::SetProgress(int position) {
  pb1->setMaximum(100);
  // A position outside the range would leave the bar where it was.
  pb1->setValue(std::clamp(position, pb1->minimum(), pb1->maximum()));
  pb1->repaint();
}

void WaitWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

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
