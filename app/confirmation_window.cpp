#include "app/confirmation_window.h"

#include <string>
#include <vector>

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
#include "platform/file_system.h"
#include "platform/handler_guard.h"
#include "schema/failed_script.h"
#include "app/script_error_window.h"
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

ConfirmationWindow::ConfirmationWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QtText("Atualiza\xE7\xE3o"));
  setFont(DefaultWindowFont());

  // The gradient from green to the button face colour covers the whole
  // client area, behind every other control.
  NetGradient1 = new GradientPanel(this);
  NetGradient1->setGeometry(0, 0, 906, 610);
  NetGradient1->SetBeginColor(clGreen);
  NetGradient1->SetEndColor(clBtnFace);
  NetGradient1->SetCaption(QStringLiteral(" "));
  NetGradient1->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  NetGradient1->SetTextLeft(12);
  NetGradient1->SetTextTop(5);

  // The raised warning: white text over a red copy one pixel to the right
  // and one down, with the gradient showing between the letters.
  myLabel3d1 = new Label3D(this);
  myLabel3d1->setGeometry(6, 26, 889, 528);
  myLabel3d1->SetCaption(
      QtText("FECHE TODOS OS APLICATIVOS ANTES DE FAZER A ATUALIZA\xC7\xC3O *inclusive os terminais**"));
  myLabel3d1->SetAlignment(TextAlignment::taCenter);
  myLabel3d1->SetWordWrap(true);
  myLabel3d1->SetTextStyle(TextStyle::tsRaised);
  myLabel3d1->SetShift(1);
  myLabel3d1->SetTransparent(true);
  myLabel3d1->SetColor(clBlack);
  myLabel3d1->setFont(PixelFont(QStringLiteral("Verdana"), 73, true));
  myLabel3d1->SetFontColor(clWhite);

  Label2 = TransparentLabel("Velmora Lumo", PixelFont(QStringLiteral("Verdana"), 32, true, true),
                            QColor(106, 106, 106), this);
  Label2->move(615, 0);

  // The boxes have no caption of their own: the sentences beside them are
  // separate labels, so clicking a sentence does not tick its box.
  CheckBox1 = new QCheckBox(QStringLiteral(" "), this);
  CheckBox1->setGeometry(39, 560, 15, 17);
  const QFont sentenceFont = PixelFont(QStringLiteral("Verdana"), 16, true);
  Label1 = TransparentLabel("Todos Aplicativos locais foram fechados", sentenceFont, Qt::black, this);
  Label1->move(57, 560);
  CheckBox1->setAccessibleName(Label1->text());

  CheckBox2 = new QCheckBox(QStringLiteral(" "), this);
  CheckBox2->setGeometry(39, 583, 15, 17);
  Label3 = TransparentLabel("Em todos os terminais os Sistemas foram fechados", sentenceFont, Qt::black, this);
  Label3->move(57, 583);
  CheckBox2->setAccessibleName(Label3->text());

  BitBtn1 = new QPushButton(QtText("&Continuar  "), this);
  BitBtn1->setGeometry(629, 567, 139, 38);
  BitBtn1->setFont(PixelFont(QStringLiteral("Verdana"), 16, true));
  BitBtn1->setIcon(QIcon(ContinueGlyph()));
  BitBtn1->setIconSize(QSize(24, 24));
  BitBtn1->setLayoutDirection(Qt::RightToLeft);  // the picture on the right of the text
  BitBtn1->setEnabled(false);

  Button3 = new QPushButton(QtText("&Sair"), this);
  Button3->setGeometry(794, 567, 90, 38);
  Button3->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
  Button3->setIcon(QIcon(ExitGlyph()));
  Button3->setIconSize(QSize(24, 24));

  setTabOrder(CheckBox1, CheckBox2);
  setTabOrder(CheckBox2, BitBtn1);
  setTabOrder(BitBtn1, Button3);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);

  // A box changed by code runs the handler as a click would.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { RunHandler([this] { CheckBox1Click(); }); });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { RunHandler([this] { CheckBox1Click(); }); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtn1Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

  FixAndCentre(this, 905, 610);
}

int ConfirmationWindow::ShowModal() {
  return exec();
}

void ConfirmationWindow::CheckBox1Click() {
  BitBtn1->setEnabled(CheckBox1->isChecked() && CheckBox2->isChecked());
}

void ConfirmationWindow::BitBtn1Click() {
  Tag = 1;
  close();
}

void ConfirmationWindow::Button3Click() {
  close();
}

void ConfirmationWindow::FormShow() {
  std::vector<std::string> names;
  ListFiles(RealFileSystem(), kFailedScriptMask, names);
  if (names.empty()) return;
  Timer1->start();
  Form2 = new ScriptErrorWindow(this);
  Form2->Label1->setText(QtText(kSavedScriptCaption + names.front()));
}

void ConfirmationWindow::Timer1Timer() {
  Timer1->stop();
  hide();
  if (Form2 != nullptr) {
    Form2->ShowModal();
    delete Form2;
    Form2 = nullptr;
  }
  close();
}

void ConfirmationWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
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
