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
  SchemaEngine& engine = makeEngine_();
  window_.CreateWaitWindow(engine);
  return engine;
}

void DiscoveryWindowView::OpenUrl(const std::string& url) {
  if (openUrl_) openUrl_(url);
}

void InstallDiscovery(MainWindow& window, SchemaEngineMaker makeEngine,
                      std::function<void(const std::string&)> openUrl) {
  if (!openUrl) openUrl = [](const std::string& url) { vanta::OpenUrl(url); };
  window.findWinrarRoot = [] { return FindWinrarRoot(RealFileSystem()); };
  auto databases = std::make_shared<std::unique_ptr<DiscoveryDatabases>>();
  window.discover = [&window, databases, makeEngine, openUrl] {
    const Settings settings = LoadSettings();
    *databases = std::make_unique<DiscoveryDatabases>(settings);
    // No transfer has begun: the progress display starts from nothing.
    window.transferSize = 0;
    DiscoveryWindowView view(window, makeEngine, openUrl);
    const UpdatePlan plan = DiscoverInstallation(view, **databases, settings, window.archiverRoot, RealFileSystem());
    if (window.runLog != nullptr) window.runLog->InstallationFound(plan);
    window.ShowPlan(plan);
  };
}

}  // namespace vanta
