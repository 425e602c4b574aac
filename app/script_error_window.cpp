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
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Erro"));
  setFont(DefaultWindowFont());

  // The gradient from maroon to the button face colour covers the whole
  // client area, behind every other control.
  NetGradient1 = new GradientPanel(this);
  NetGradient1->setGeometry(-88, -344, 914, 610);
  NetGradient1->SetBeginColor(clMaroon);
  NetGradient1->SetEndColor(clBtnFace);
  NetGradient1->SetCaption(QStringLiteral(" "));
  NetGradient1->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  NetGradient1->SetTextLeft(12);
  NetGradient1->SetTextTop(5);

  // The raised caption: yellow text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  myLabel3d1 = new Label3D(this);
  myLabel3d1->setGeometry(96, 0, 635, 234);
  myLabel3d1->SetCaption(QtText("ERRO DE SCRIPT AVISAR VELMORA SISTEMAS"));
  myLabel3d1->SetAlignment(TextAlignment::taCenter);
  myLabel3d1->SetWordWrap(true);
  myLabel3d1->SetTextStyle(TextStyle::tsRaised);
  myLabel3d1->SetShift(1);
  myLabel3d1->SetBorder(false);
  myLabel3d1->SetTransparent(true);
  myLabel3d1->SetColor(clBlack);
  myLabel3d1->setFont(PixelFont(QStringLiteral("Verdana"), 64, true));
  myLabel3d1->SetFontColor(clYellow);

  Label1 = new QLabel(QtText("SCRIPT EM EXECU\xC7\xC3O SALVO:"), this);
  Label1->setGeometry(8, 239, 716, 16);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setWordWrap(false);
  Label1->setFont(PixelFont(QStringLiteral("Verdana"), 13, true));
  SetLabelColor(Label1, Qt::black);

  Button3 = new QPushButton(QtText("&Cont.."), this);
  Button3->setGeometry(728, 236, 94, 26);
  Button3->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  Button3->setIcon(QIcon(WarningGlyph()));
  Button3->setIconSize(QSize(22, 22));
  connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });

  FixAndCentre(this, 826, 266);
}

int ScriptErrorWindow::ShowModal() {
  return exec();
}

void ScriptErrorWindow::Button3Click() {
  close();
}

std::string SaveFailedScript(QWidget* owner, int& ownerTag, std::vector<std::string>& scriptLines,
                             const std::string& message, const std::string& entry,
                             const FailedScriptHooks& hooks) {
  InsertErrorHeader(scriptLines, message);
  ownerTag = 1;
  const std::string fileName = FailedScriptFileName(hooks.now(), entry);
  SaveLinesToFile(fileName, scriptLines);

  Form2 = new ScriptErrorWindow(owner);
  Form2->Label1->setText(QtText(kSavedScriptCaption + fileName));
  Form2->ShowModal();
  delete Form2;
  Form2 = nullptr;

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
