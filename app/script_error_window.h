#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "widgets/label_3d.h"
#include "widgets/net_gradient.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

// The script error window: tells the user that a schema script failed and
// names the file it was saved to. Shown after a failed script (by the
// schema engine) and at every start while a saved script is in the working
// folder (by the confirmation window).
namespace vanta {

class ScriptErrorWindow : public QDialog {
 public:
  // The window belongs to `owner` (deleted with it), or to nobody.
  explicit ScriptErrorWindow(QWidget* owner = nullptr);

  // Shows the window modally; returns when it is closed ("&Cont.." or the
  // close box).
  int ShowModal();

  // Names the saved failed script `fileName` under the caption.
  void ShowSavedScript(const std::string& fileName);

  // The controls in creation order, owned by the window. backgroundGradient
  // is the maroon gradient behind everything; warningLabel the raised yellow
  // caption.
  struct Controls {
    GradientPanel* backgroundGradient = nullptr;
    Label3D* warningLabel = nullptr;
    QLabel* savedScriptLabel = nullptr;
    QPushButton* continueButton = nullptr;
  };
  const Controls& controls() const { return controls_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnContinueClicked();

  Controls controls_;
};

// What SaveFailedScript takes from its surroundings; tests replace them.
struct FailedScriptHooks {
  std::function<DateTime()> now = Now;
  std::function<void(std::chrono::milliseconds)> pause = Pause;
};

// The failure step of the schema engine: puts the error header on top of
// `scriptLines` (the runner's lines, changed in place), saves the lines to
// "SCRIPT_ERRO_DT_<date>_HR_<time> <entry>.TXT" in the working folder
// (replacing a file of that name), shows the script error window owned by
// `owner` naming that file until the user closes it, then pauses 1000 ms. Returns the file name. A file that cannot be
// written raises vanta::Error before the window is shown.
std::string SaveFailedScript(QWidget* owner, std::vector<std::string>& scriptLines, const std::string& message,
                             const std::string& entry, const FailedScriptHooks& hooks = {});

}  // namespace vanta
