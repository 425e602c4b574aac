#pragma once

#include <functional>
#include <string>

#include "discovery/discovery_view.h"

class QLabel;
class QListWidget;

// Installation discovery on the main window: the view over its controls, and
// the wiring of its show handler's steps.
namespace vanta {

class MainWindow;

// The main window as discovery sees it. `openUrl` opens a web address (the
// desktop's opener in the program).
class DiscoveryWindowView : public DiscoveryView {
 public:
  DiscoveryWindowView(MainWindow& window, std::function<void(const std::string&)> openUrl);

  std::string Caption(StatusLabel label) override;
  void SetCaption(StatusLabel label, const std::string& caption) override;
  void SetColor(StatusLabel label, StatusColor color) override;
  void AddDatabase(DatabaseList list, const std::string& alias, bool ticked) override;
  void ShowMessage(const std::string& text) override;
  void DisableButton1() override;
  void FocusButton1() override;
  void StartTimer2() override;
  void SetStatusText(const std::string& text) override;
  std::string WinrarRoot() override;
  void SetTransferSize(int size) override;
  // Creates the wait window owned by the main window (its `activeWaitWindow`, and the
  // global `activeWaitWindow` while it lives); it reads the four lists when its work
  // starts.
  SchemaEngine& CreateAguarde() override;
  void OpenUrl(const std::string& url) override;

 private:
  QLabel* Label(StatusLabel label) const;
  QListWidget* List(DatabaseList list) const;

  MainWindow& window_;
  std::function<void(const std::string&)> openUrl_;
};

// Gives `window` its show handler's steps: the archiver lookup (before the
// confirmation gate) and installation discovery (after it). The main window's
// databases, Database1 and Query1, are made when discovery starts and are
// owned by the window's discovery step, so they live as long as the window.
// `openUrl` opens the archiver's download address.
void InstallDiscovery(MainWindow& window,
                      std::function<void(const std::string&)> openUrl = nullptr);

}  // namespace vanta
