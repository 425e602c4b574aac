/*
 * Builds the modal window that warns of a failed script and names the file it was saved to.
 * SaveFailedScript writes the script first, then shows this window with that file's name and
 * blocks until the window closes, then waits one second through the hooks before returning the
 * name. The window is drawn from fixed geometry: a gradient panel behind everything, a large
 * raised caption, a line naming the saved file and a Continue button that only closes the window.
 */
#include "app/script_error_window.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "platform/handler_guard.h"
#include "platform/windows_1252_literal.h"
#include "schema/failed_script.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// The button's 22 x 22 picture: a yellow warning triangle.
QPixmap WarningGlyph() {
  QPixmap pixmap(22, 22);
  // The transparent fill lets the button's face show around the triangle's corners.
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
  // The exclamation mark's stroke and dot, both 2 pixels wide and spanning x 10 to 12, centred
  // under the apex at x 11.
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
  controls_.backgroundGradient = new GradientPanel(this);
  // The panel is larger than the window and shifted up and left: -88 + 914 = 826 and -344 + 610 =
  // 266, so its lower-right corner meets the window's and only its lower-right part is visible.
  controls_.backgroundGradient->setGeometry(-88, -344, 914, 610);
  controls_.backgroundGradient->SetBeginColor(clMaroon);
  controls_.backgroundGradient->SetEndColor(clBtnFace);
  controls_.backgroundGradient->SetCaption(QStringLiteral(" "));
  controls_.backgroundGradient->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  controls_.backgroundGradient->SetTextLeft(12);
  controls_.backgroundGradient->SetTextTop(5);

  // The raised caption: yellow text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  controls_.warningLabel = new Label3D(this);
  controls_.warningLabel->setGeometry(96, 0, 635, 234);
  controls_.warningLabel->SetCaption(QtText("ERRO DE SCRIPT AVISAR VELMORA SISTEMAS"));
  controls_.warningLabel->SetAlignment(TextAlignment::taCenter);
  controls_.warningLabel->SetWordWrap(true);
  controls_.warningLabel->SetTextStyle(TextStyle::tsRaised);
  controls_.warningLabel->SetShift(1);
  controls_.warningLabel->SetBorder(false);
  controls_.warningLabel->SetTransparent(true);
  controls_.warningLabel->SetColor(clBlack);
  controls_.warningLabel->setFont(PixelFont(QStringLiteral("Verdana"), 64, true));
  controls_.warningLabel->SetFontColor(clYellow);

  controls_.savedScriptLabel = new QLabel(QtText("SCRIPT EM EXECUÇÃO SALVO:"_cp1252), this);
  controls_.savedScriptLabel->setGeometry(8, 239, 716, 16);
  controls_.savedScriptLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  controls_.savedScriptLabel->setWordWrap(false);
  controls_.savedScriptLabel->setFont(PixelFont(QStringLiteral("Verdana"), 13, true));
  SetLabelColor(controls_.savedScriptLabel, Qt::black);

  controls_.continueButton = new QPushButton(QtText("&Cont.."), this);
  controls_.continueButton->setGeometry(728, 236, 94, 26);
  controls_.continueButton->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  controls_.continueButton->setIcon(QIcon(WarningGlyph()));
  controls_.continueButton->setIconSize(QSize(22, 22));
  connect(controls_.continueButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { OnContinueClicked(); }); });

  // The 826 x 266 client size matches the gradient panel's lower-right corner, so the gradient
  // reaches every edge.
  FixAndCentre(this, 826, 266);
}

// exec blocks in its own message loop until the window closes, through Continue or the close box.
int ScriptErrorWindow::ShowModal() { return exec(); }

void ScriptErrorWindow::ShowSavedScript(const std::string& fileName) {
  // Replaces the caption set in the constructor with the full line that includes the file name.
  controls_.savedScriptLabel->setText(QtText(kSavedScriptCaption + fileName));
}

void ScriptErrorWindow::OnContinueClicked() { close(); }

std::string SaveFailedScript(QWidget* owner, std::vector<std::string>& scriptLines, const std::string& message,
                             const std::string& entry, const FailedScriptHooks& hooks) {
  // The file is written before the window opens, so it exists whatever the user then does with the
  // window.
  const std::string fileName = WriteFailedScript(RealFileSystem(), scriptLines, message, entry, hooks.now());

  ScriptErrorWindow window(owner);
  window.ShowSavedScript(fileName);
  window.ShowModal();

  hooks.pause(std::chrono::seconds(1));
  return fileName;
}

void ScriptErrorWindow::keyPressEvent(QKeyEvent* event) {
  // ENTER presses the focused button (the button does that itself) and
  // nothing else: the window has no default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting here keeps Enter from reaching QDialog::keyPressEvent, which would press a default
    // button; Escape and other keys still go there.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vanta
