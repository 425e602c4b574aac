#pragma once

#include <QDialog>

#include "widgets/label_3d.h"
#include "widgets/net_gradient.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTimer;

// The confirmation window shown before anything is looked at: the user ticks
// two boxes to state that every program is closed on this computer and on the
// terminals, and only then may go on. While a saved failed script lies in the
// working folder it hands over to the script error window instead, and the
// program ends.
namespace vanta {

class ConfirmationWindow : public QDialog {
 public:
  explicit ConfirmationWindow(QWidget* owner = nullptr);

  // Shows the window modally; returns when it closes.
  int ShowModal();

  // 0 at creation; 1 only when the user pressed "&Continuar  ".
  int Tag = 0;

  // Controls. NetGradient1 is the green gradient behind everything;
  // myLabel3d1 the raised white warning.
  GradientPanel* NetGradient1 = nullptr;
  Label3D* myLabel3d1 = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Button3 = nullptr;
  QTimer* Timer1 = nullptr;

  // Handlers.
  void CheckBox1Click();
  void BitBtn1Click();
  void Button3Click();
  void FormShow();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The confirmation window while it exists (created by the program entry,
// released by the main window once the user confirmed).
inline ConfirmationWindow* Form1 = nullptr;

}  // namespace vanta
