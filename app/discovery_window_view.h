#pragma once

#include <functional>
#include <string>

#include "discovery/discovery_view.h"

// Installation discovery on the main window: the view over its controls, and
// the wiring of its show handler's steps.
namespace vanta {

class MainWindow;

// What makes the schema engine of the run (the application object, which
// owns it and keeps it for the rest of the run).
using SchemaEngineMaker = std::function<SchemaEngine&()>;

// The main window as discovery sees it. `openUrl` opens a web address (the
// desktop's opener in the program).
class DiscoveryWindowView : public DiscoveryView {
 public:
  DiscoveryWindowView(MainWindow& window, SchemaEngineMaker makeEngine,
                      std::function<void(const std::string&)> openUrl);

  // The window shows the plan found so far and keeps it as its own.
  void ShowPlan(const UpdatePlan& soFar) override;
  void ShowMessage(const std::string& text) override;
  void DisableUpdateButton() override;
  void FocusUpdateButton() override;
  void StartCloseTimer() override;
  void SetStatusText(const std::string& text) override;
  // Makes the engine, and the main window's wait window over it; returns the
  // engine.
  SchemaEngine& CreateSchemaEngine() override;
  void OpenUrl(const std::string& url) override;

 private:
  MainWindow& window_;
  SchemaEngineMaker makeEngine_;
  std::function<void(const std::string&)> openUrl_;
};

// Gives `window` its show handler's steps: the archiver lookup (before the
// confirmation gate) and installation discovery (after it), whose plan the
// window then shows and keeps. The databases that list the companies are
// made when discovery starts and are owned by the window's discovery step,
// so they live as long as the window. `makeEngine` makes the schema engine
// that discovery asks for; `openUrl` opens the archiver's download address.
void InstallDiscovery(MainWindow& window, SchemaEngineMaker makeEngine,
                      std::function<void(const std::string&)> openUrl = nullptr);

}  // namespace vanta
