#include "app/script_error_window.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "platform/handler_guard.h"
#include "schema/failed_script.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// The button's 22 x 22 picture: a yellow warning triangle.
QPixmap WarningGlyph() {
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(11, 1.5);
  triangle.lineTo(20.5, 19.5);
  triangle.lineTo(1.5, 19.5);
  triangle.closeSubpath();
  painter.setPen(QPen(QColor(128, 0, 0), 1.2));
  painter.setBrush(QColor(255, 255, 0));
  painter.drawPath(triangle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRect(QRectF(10, 7, 2, 7));
  painter.drawRect(QRectF(10, 15.5, 2, 2));
  return pixmap;
}

}  // namespace

ScriptErrorWindow::ScriptErrorWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Erro"));
  setFont(DefaultWindowFont());

  // The gradient from maroon to the button face colour covers the whole
  // client area, behind every other control.
  backgroundGradient = new GradientPanel(this);
  backgroundGradient->setGeometry(-88, -344, 914, 610);
  backgroundGradient->SetBeginColor(clMaroon);
  backgroundGradient->SetEndColor(clBtnFace);
  backgroundGradient->SetCaption(QStringLiteral(" "));
  backgroundGradient->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  backgroundGradient->SetTextLeft(12);
  backgroundGradient->SetTextTop(5);

  // The raised caption: yellow text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  warningLabel = new Label3D(this);
  warningLabel->setGeometry(96, 0, 635, 234);
  warningLabel->SetCaption(QtText("ERRO DE SCRIPT AVISAR VELMORA SISTEMAS"));
  warningLabel->SetAlignment(TextAlignment::taCenter);
  warningLabel->SetWordWrap(true);
  warningLabel->SetTextStyle(TextStyle::tsRaised);
  warningLabel->SetShift(1);
  warningLabel->SetBorder(false);
  warningLabel->SetTransparent(true);
  warningLabel->SetColor(clBlack);
  warningLabel->setFont(PixelFont(QStringLiteral("Verdana"), 64, true));
  warningLabel->SetFontColor(clYellow);

  savedScriptLabel = new QLabel(QtText("SCRIPT EM EXECU\xC7\xC3O SALVO:"), this);
  savedScriptLabel->setGeometry(8, 239, 716, 16);
  savedScriptLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  savedScriptLabel->setWordWrap(false);
  savedScriptLabel->setFont(PixelFont(QStringLiteral("Verdana"), 13, true));
  SetLabelColor(savedScriptLabel, Qt::black);

  continueButton = new QPushButton(QtText("&Cont.."), this);
  continueButton->setGeometry(728, 236, 94, 26);
  continueButton->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  continueButton->setIcon(QIcon(WarningGlyph()));
  continueButton->setIconSize(QSize(22, 22));
  connect(continueButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnContinueClicked(); }); });

  FixAndCentre(this, 826, 266);
}

int ScriptErrorWindow::ShowModal() { return exec(); }

void ScriptErrorWindow::OnContinueClicked() { close(); }

std::string SaveFailedScript(QWidget* owner, std::vector<std::string>& scriptLines, const std::string& message,
                             const std::string& entry, const FailedScriptHooks& hooks) {
  const std::string fileName = WriteFailedScript(scriptLines, message, entry, hooks.now());

  ScriptErrorWindow window(owner);
  window.savedScriptLabel->setText(QtText(kSavedScriptCaption + fileName));
  window.ShowModal();

  hooks.pause(1000);
  return fileName;
}

void ScriptErrorWindow::keyPressEvent(QKeyEvent* event) {
  // ENTER presses the focused button (the button does that itself) and
  // nothing else: the window has no default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vanta
