#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discovery/discovery_view.h"
#include "schema/schema_engine.h"

// A front end for discovery tests: the calls that have no lasting state
// (messages, timer, focus, ...) recorded in order, and the plan as it was
// shown behind each message.
namespace vanta::test {

class FakeDiscoveryView : public DiscoveryView {
 public:
  void ShowPlan(const UpdatePlan& soFar) override {
    shown = soFar;
    ++plansShown;
  }
  void ShowMessage(const std::string& text) override {
    events.push_back("message: " + text);
    shownAtMessages.push_back(shown);
  }
  void DisableUpdateButton() override { events.push_back("update button disabled"); }
  void FocusUpdateButton() override { events.push_back("update button focused"); }
  void StartCloseTimer() override { events.push_back("close timer"); }
  void SetStatusText(const std::string& text) override { events.push_back("status: " + text); }
  SchemaEngine& CreateSchemaEngine() override {
    events.push_back("schema engine");
    engine = std::make_unique<SchemaEngine>(RealFileSystem());
    return *engine;
  }
  void OpenUrl(const std::string& url) override { events.push_back("open: " + url); }

  std::vector<std::string> events;
  // The last plan shown, and the plan shown when each message came.
  UpdatePlan shown;
  int plansShown = 0;
  std::vector<UpdatePlan> shownAtMessages;
  std::unique_ptr<SchemaEngine> engine;
};

}  // namespace vanta::test
