/*
 * Connects installation discovery to the main window. DiscoveryWindowView forwards each view call
 * to the window, and InstallDiscovery gives the window two steps to run when it is shown.
 */
#include "app/discovery_window_view.h"

#include <memory>
#include <utility>

#include "app/main_window.h"
#include "discovery/installation_discovery.h"
#include "installation/lookups.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "widgets/qt_text.h"

namespace vanta {

DiscoveryWindowView::DiscoveryWindowView(MainWindow& window, SchemaEngineMaker makeEngine,
                                         std::function<void(const std::string&)> openUrl)
    : window_(window), makeEngine_(std::move(makeEngine)), openUrl_(std::move(openUrl)) {}

void DiscoveryWindowView::ShowPlan(const UpdatePlan& soFar) { window_.ShowPlan(soFar); }

void DiscoveryWindowView::ShowMessage(const std::string& text) { vanta::ShowMessage(text, &window_); }

void DiscoveryWindowView::DisableUpdateButton() { window_.DisableUpdateButton(); }

void DiscoveryWindowView::FocusUpdateButton() { window_.FocusUpdateButton(); }

void DiscoveryWindowView::StartCloseTimer() { window_.StartCloseTimer(); }

void DiscoveryWindowView::SetStatusText(const std::string& text) { window_.SetStatusText(text); }

SchemaEngine& DiscoveryWindowView::CreateSchemaEngine() {
  // The maker and its owner supply the engine. The wait window is built over it before discovery
  // uses it.
  SchemaEngine& engine = makeEngine_();
  window_.CreateWaitWindow(engine);
  return engine;
}

void DiscoveryWindowView::OpenUrl(const std::string& url) {
  if (openUrl_) openUrl_(url);
}

void InstallDiscovery(MainWindow& window, SchemaEngineMaker makeEngine,
                      std::function<void(const std::string&)> openUrl) {
  // An empty opener defaults to the platform's OpenUrl.
  if (!openUrl) openUrl = [](const std::string& url) { vanta::OpenUrl(url); };
  // Shared so that the discover step, which the window keeps, owns the databases, and they outlive
  // each discovery call.
  auto databases = std::make_shared<std::unique_ptr<DiscoveryDatabases>>();
  MainWindow::ShowSteps steps;
  steps.findWinrarRoot = [] { return FindWinrarRoot(RealFileSystem()); };
  // Captures the window by reference, so the window has to outlive the steps it holds. Each run of
  // the step reloads the settings and replaces the earlier databases.
  steps.discover = [&window, databases, makeEngine, openUrl] {
    const Settings settings = LoadSettings();
    *databases = std::make_unique<DiscoveryDatabases>(settings);
    // The view is local; only the plan that DiscoverInstallation returns reaches the window to be
    // kept.
    DiscoveryWindowView view(window, makeEngine, openUrl);
    window.ShowDiscoveredPlan(
        DiscoverInstallation(view, **databases, settings, window.archiverRoot(), RealFileSystem()));
  };
  window.SetShowSteps(std::move(steps));
}

}  // namespace vanta
