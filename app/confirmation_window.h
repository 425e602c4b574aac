#pragma once

#include <string>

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
// terminals, and only then may go on. When the run is blocked by a saved
// failed script it hands over to the script error window instead, and the
// program ends.
namespace vanta {

class ConfirmationWindow : public QDialog {
 public:
  // `savedScript`: the name of the saved failed script that blocks the run
  // (the run gate's); empty when none. Once shown, the window hides and the
  // script error window names it.
  explicit ConfirmationWindow(QWidget* owner = nullptr, std::string savedScript = {});

  // Shows the window modally; returns when it closes.
  int ShowModal();

  // True only once the user pressed "&Continuar  ".
  bool confirmed() const { return confirmed_; }

  // The controls, owned by the window. backgroundGradient is the green
  // gradient behind everything; warningLabel the raised white warning.
  struct Controls {
    GradientPanel* backgroundGradient = nullptr;
    Label3D* warningLabel = nullptr;
    QLabel* brandLabel = nullptr;
    QCheckBox* localAppsClosedBox = nullptr;
    QLabel* localAppsClosedLabel = nullptr;
    QCheckBox* terminalsClosedBox = nullptr;
    QLabel* terminalsClosedLabel = nullptr;
    QPushButton* continueButton = nullptr;
    QPushButton* exitButton = nullptr;
    QTimer* savedScriptTimer = nullptr;
  };
  const Controls& controls() const { return controls_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Handlers. OnShow starts savedScriptTimer when a saved script blocks the
  // run; its tick hides this window, shows the script error window naming
  // the script until the user closes it, then closes this window.
  void OnBoxToggled();
  void OnContinueClicked();
  void OnExitClicked();
  void OnShow();
  void OnSavedScriptTimer();

  Controls controls_;
  bool confirmed_ = false;
  std::string savedScript_;
};

}  // namespace vanta
