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
#include "schema/failed_script.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

QLabel* TransparentLabel(const char* cp1252, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(QtText(cp1252), parent);
  label->setFont(font);
  SetLabelColor(label, color);
  label->adjustSize();
  return label;
}

}  // namespace

ConfirmationWindow::ConfirmationWindow(QWidget* owner, std::string savedScript)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      savedScript_(std::move(savedScript)) {
  setWindowTitle(QtText("Atualiza\xE7\xE3o"));
  setFont(DefaultWindowFont());

  // The gradient from green to the button face colour covers the whole
  // client area, behind every other control.
  backgroundGradient = new GradientPanel(this);
  backgroundGradient->setGeometry(0, 0, 906, 610);
  backgroundGradient->SetBeginColor(clGreen);
  backgroundGradient->SetEndColor(clBtnFace);
  backgroundGradient->SetCaption(QStringLiteral(" "));
  backgroundGradient->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  backgroundGradient->SetTextLeft(12);
  backgroundGradient->SetTextTop(5);

  // The raised warning: white text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  warningLabel = new Label3D(this);
  warningLabel->setGeometry(6, 26, 889, 528);
  warningLabel->SetCaption(
      QtText("FECHE TODOS OS APLICATIVOS ANTES DE FAZER A ATUALIZA\xC7\xC3O *inclusive os terminais**"));
  warningLabel->SetAlignment(TextAlignment::taCenter);
  warningLabel->SetWordWrap(true);
  warningLabel->SetTextStyle(TextStyle::tsRaised);
  warningLabel->SetShift(1);
  warningLabel->SetTransparent(true);
  warningLabel->SetColor(clBlack);
  warningLabel->setFont(PixelFont(QStringLiteral("Verdana"), 73, true));
  warningLabel->SetFontColor(clWhite);

  brandLabel = TransparentLabel("Velmora Lumo", PixelFont(QStringLiteral("Verdana"), 32, true, true),
                                QColor(106, 106, 106), this);
  brandLabel->move(615, 0);

  // The boxes have no caption of their own: the sentences beside them are
  // separate labels, so clicking a sentence does not tick its box.
  localAppsClosedBox = new QCheckBox(QStringLiteral(" "), this);
  localAppsClosedBox->setGeometry(39, 560, 15, 17);
  const QFont sentenceFont = PixelFont(QStringLiteral("Verdana"), 16, true);
  localAppsClosedLabel = TransparentLabel("Todos Aplicativos locais foram fechados", sentenceFont, Qt::black, this);
  localAppsClosedLabel->move(57, 560);
  localAppsClosedBox->setAccessibleName(localAppsClosedLabel->text());

  terminalsClosedBox = new QCheckBox(QStringLiteral(" "), this);
  terminalsClosedBox->setGeometry(39, 583, 15, 17);
  terminalsClosedLabel =
      TransparentLabel("Em todos os terminais os Sistemas foram fechados", sentenceFont, Qt::black, this);
  terminalsClosedLabel->move(57, 583);
  terminalsClosedBox->setAccessibleName(terminalsClosedLabel->text());

  continueButton = new QPushButton(QtText("&Continuar  "), this);
  continueButton->setGeometry(629, 567, 139, 38);
  continueButton->setFont(PixelFont(QStringLiteral("Verdana"), 16, true));
  continueButton->setIcon(QIcon(ContinueGlyph()));
  continueButton->setIconSize(QSize(24, 24));
  continueButton->setLayoutDirection(Qt::RightToLeft);  // the picture on the right of the text
  continueButton->setEnabled(false);

  exitButton = new QPushButton(QtText("&Sair"), this);
  exitButton->setGeometry(794, 567, 90, 38);
  exitButton->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  exitButton->setIcon(QIcon(ExitGlyph()));
  exitButton->setIconSize(QSize(24, 24));

  setTabOrder(localAppsClosedBox, terminalsClosedBox);
  setTabOrder(terminalsClosedBox, continueButton);
  setTabOrder(continueButton, exitButton);

  savedScriptTimer = new QTimer(this);
  savedScriptTimer->setInterval(100);

  // A box changed by code runs the handler as a click would.
  connect(localAppsClosedBox, &QCheckBox::toggled, this, [this] { RunHandler([this] { OnBoxToggled(); }); });
  connect(terminalsClosedBox, &QCheckBox::toggled, this, [this] { RunHandler([this] { OnBoxToggled(); }); });
  connect(continueButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnContinueClicked(); }); });
  connect(exitButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnExitClicked(); }); });
  connect(savedScriptTimer, &QTimer::timeout, this, [this] { RunHandler([this] { OnSavedScriptTimer(); }); });

  FixAndCentre(this, 905, 610);
}

int ConfirmationWindow::ShowModal() { return exec(); }

void ConfirmationWindow::OnBoxToggled() {
  continueButton->setEnabled(localAppsClosedBox->isChecked() && terminalsClosedBox->isChecked());
}

void ConfirmationWindow::OnContinueClicked() {
  confirmed = true;
  close();
}

void ConfirmationWindow::OnExitClicked() { close(); }

void ConfirmationWindow::OnShow() {
  if (!savedScript_.empty()) savedScriptTimer->start();
}

void ConfirmationWindow::OnSavedScriptTimer() {
  savedScriptTimer->stop();
  hide();
  ScriptErrorWindow scriptError(this);
  scriptError.savedScriptLabel->setText(QtText(kSavedScriptCaption + savedScript_));
  scriptError.ShowModal();
  close();
}

void ConfirmationWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { OnShow(); });
}

void ConfirmationWindow::keyPressEvent(QKeyEvent* event) {
  // ENTER presses the focused button (the button does that itself) and
  // nothing else: the window has no default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vanta
