/*
 * Builds the fixed-layout confirmation dialog and enables its continue button only while both
 * boxes are ticked. Every signal reaches its handler through RunHandler. confirmed_ is set only by
 * the continue button, so leaving by the exit button or the window's close leaves it false. When a
 * saved script name is given, the first non-spontaneous show starts a 100 ms timer. Its tick
 * replaces this dialog with the script error window and then closes; the boxes play no part on
 * that path.
 */
#include "app/confirmation_window.h"

#include <string>
#include <utility>

#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "app/glyphs.h"
#include "app/script_error_window.h"
#include "platform/handler_guard.h"
#include "platform/windows_1252_literal.h"
#include "schema/failed_script.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// adjustSize fits the label to its text, since callers only move it and never set its size. The
// text goes through QtText, so it has to be Windows-1252.
QLabel* TransparentLabel(const char* cp1252, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(QtText(cp1252), parent);
  label->setFont(font);
  SetLabelColor(label, color);
  label->adjustSize();
  return label;
}

}  // namespace

// Every control is placed at absolute pixel positions inside the 905 by 610 area that FixAndCentre
// sets at the end. No layout manager moves them.
ConfirmationWindow::ConfirmationWindow(QWidget* owner, std::string savedScript)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      savedScript_(std::move(savedScript)) {
  setWindowTitle(QtText("Atualização"_cp1252));
  setFont(DefaultWindowFont());

  // The gradient from green to the button face colour covers the whole
  // client area, behind every other control.
  controls_.backgroundGradient = new GradientPanel(this);
  // Created first so that the widgets made after it stack above it, because Qt draws later
  // siblings on top.
  controls_.backgroundGradient->setGeometry(0, 0, 906, 610);
  controls_.backgroundGradient->SetBeginColor(clGreen);
  controls_.backgroundGradient->SetEndColor(clBtnFace);
  controls_.backgroundGradient->SetCaption(QStringLiteral(" "));
  controls_.backgroundGradient->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  controls_.backgroundGradient->SetTextLeft(12);
  controls_.backgroundGradient->SetTextTop(5);

  // The raised warning: white text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  controls_.warningLabel = new Label3D(this);
  controls_.warningLabel->setGeometry(6, 26, 889, 528);
  controls_.warningLabel->SetCaption(
      QtText("FECHE TODOS OS APLICATIVOS ANTES DE FAZER A ATUALIZAÇÃO *inclusive os terminais**"_cp1252));
  controls_.warningLabel->SetAlignment(TextAlignment::taCenter);
  controls_.warningLabel->SetWordWrap(true);
  controls_.warningLabel->SetTextStyle(TextStyle::tsRaised);
  controls_.warningLabel->SetShift(1);
  controls_.warningLabel->SetTransparent(true);
  controls_.warningLabel->SetColor(clBlack);
  controls_.warningLabel->setFont(PixelFont(QStringLiteral("Verdana"), 73, true));
  controls_.warningLabel->SetFontColor(clWhite);

  controls_.brandLabel = TransparentLabel("Velmora Lumo", PixelFont(QStringLiteral("Verdana"), 32, true, true),
                                          QColor(106, 106, 106), this);
  controls_.brandLabel->move(615, 0);

  // The boxes have no caption of their own: the sentences beside them are
  // separate labels, so clicking a sentence does not tick its box.
  controls_.localAppsClosedBox = new QCheckBox(QStringLiteral(" "), this);
  controls_.localAppsClosedBox->setGeometry(39, 560, 15, 17);
  const QFont sentenceFont = PixelFont(QStringLiteral("Verdana"), 16, true);
  controls_.localAppsClosedLabel =
      TransparentLabel("Todos Aplicativos locais foram fechados", sentenceFont, Qt::black, this);
  controls_.localAppsClosedLabel->move(57, 560);
  // The box's own caption is a blank, so the neighbouring sentence is given to it as its
  // accessible name.
  controls_.localAppsClosedBox->setAccessibleName(controls_.localAppsClosedLabel->text());

  controls_.terminalsClosedBox = new QCheckBox(QStringLiteral(" "), this);
  controls_.terminalsClosedBox->setGeometry(39, 583, 15, 17);
  controls_.terminalsClosedLabel =
      TransparentLabel("Em todos os terminais os Sistemas foram fechados", sentenceFont, Qt::black, this);
  controls_.terminalsClosedLabel->move(57, 583);
  controls_.terminalsClosedBox->setAccessibleName(controls_.terminalsClosedLabel->text());

  controls_.continueButton = new QPushButton(QtText("&Continuar  "), this);
  controls_.continueButton->setGeometry(629, 567, 139, 38);
  controls_.continueButton->setFont(PixelFont(QStringLiteral("Verdana"), 16, true));
  controls_.continueButton->setIcon(QIcon(ContinueGlyph()));
  controls_.continueButton->setIconSize(QSize(24, 24));
  controls_.continueButton->setLayoutDirection(Qt::RightToLeft);  // the picture on the right of the text
  // Starts disabled. Only OnBoxToggled turns it on, once both boxes are ticked.
  controls_.continueButton->setEnabled(false);

  controls_.exitButton = new QPushButton(QtText("&Sair"), this);
  controls_.exitButton->setGeometry(794, 567, 90, 38);
  controls_.exitButton->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  controls_.exitButton->setIcon(QIcon(ExitGlyph()));
  controls_.exitButton->setIconSize(QSize(24, 24));

  // Tab order: the first box, the second box, continue, then exit.
  setTabOrder(controls_.localAppsClosedBox, controls_.terminalsClosedBox);
  setTabOrder(controls_.terminalsClosedBox, controls_.continueButton);
  setTabOrder(controls_.continueButton, controls_.exitButton);

  // Not started here. OnShow starts it only when a saved script was passed, and its tick stops it
  // before doing anything else.
  controls_.savedScriptTimer = new QTimer(this);
  controls_.savedScriptTimer->setInterval(100);

  // A box changed by code runs the handler as a click would.
  connect(controls_.localAppsClosedBox, &QCheckBox::toggled, this, [this] { RunHandler([this] { OnBoxToggled(); }); });
  connect(controls_.terminalsClosedBox, &QCheckBox::toggled, this, [this] { RunHandler([this] { OnBoxToggled(); }); });
  connect(controls_.continueButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { OnContinueClicked(); }); });
  connect(controls_.exitButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnExitClicked(); }); });
  connect(controls_.savedScriptTimer, &QTimer::timeout, this, [this] { RunHandler([this] { OnSavedScriptTimer(); }); });

  FixAndCentre(this, 905, 610);
}

// Runs a nested event loop through exec(). The user's choice is read from confirmed(), because
// both buttons leave through close().
int ConfirmationWindow::ShowModal() { return exec(); }

// Runs on every toggle of either box, by the user or by code, so the button's state always matches
// both boxes.
void ConfirmationWindow::OnBoxToggled() {
  controls_.continueButton->setEnabled(controls_.localAppsClosedBox->isChecked() &&
                                       controls_.terminalsClosedBox->isChecked());
}

// The flag is set before closing, so it is already true when ShowModal returns.
void ConfirmationWindow::OnContinueClicked() {
  confirmed_ = true;
  close();
}

void ConfirmationWindow::OnExitClicked() { close(); }

void ConfirmationWindow::OnShow() {
  if (!savedScript_.empty()) controls_.savedScriptTimer->start();
}

// Stops first so the timer cannot fire again while the script error window's nested loop runs.
// hide() keeps this dialog off screen during that time, and the close() afterwards ends ShowModal
// without confirming.
void ConfirmationWindow::OnSavedScriptTimer() {
  controls_.savedScriptTimer->stop();
  hide();
  ScriptErrorWindow scriptError(this);
  scriptError.ShowSavedScript(savedScript_);
  scriptError.ShowModal();
  close();
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Only the program's own show runs OnShow, so those events do not restart the timer.
void ConfirmationWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { OnShow(); });
}

void ConfirmationWindow::keyPressEvent(QKeyEvent* event) {
  // ENTER presses the focused button (the button does that itself) and
  // nothing else: the window has no default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting here keeps QDialog's own key handling from treating Enter as a press of a default
    // button.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vanta
