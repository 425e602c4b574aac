#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "discovery/discovery_view.h"
#include "schema/schema_engine.h"

// A main window for discovery tests: labels, lists and the calls that have
// no lasting state (messages, timer, focus, ...) recorded in order.
namespace vanta::test {

class FakeDiscoveryView : public DiscoveryView {
 public:
  using Items = std::vector<std::pair<std::string, bool>>;

  std::string Caption(StatusLabel label) override { return captions[label]; }
  void SetCaption(StatusLabel label, const std::string& caption) override { captions[label] = caption; }
  void SetColor(StatusLabel label, StatusColor color) override { colors[label] = color; }
  void AddDatabase(DatabaseList list, const std::string& alias, bool ticked) override {
    lists[static_cast<int>(list)].emplace_back(alias, ticked);
  }
  void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
  void DisableButton1() override { events.push_back("Button1 disabled"); }
  void FocusButton1() override { events.push_back("Button1 focused"); }
  void StartTimer2() override { events.push_back("Timer2"); }
  void SetStatusText(const std::string& text) override { events.push_back("status: " + text); }
  std::string WinrarRoot() override { return winrarRoot; }
  void SetTransferSize(int size) override { transferSize = size; }
  SchemaEngine& CreateAguarde() override {
    events.push_back("aguarde");
    engine = std::make_unique<SchemaEngine>();
    return *engine;
  }
  void OpenUrl(const std::string& url) override { events.push_back("open: " + url); }

  std::map<StatusLabel, std::string> captions = {
      {StatusLabel::Label7, "     "}, {StatusLabel::Label8, "     "}, {StatusLabel::Label9, "     "},
      {StatusLabel::Label14, "     "}, {StatusLabel::Label16, "     "}};
  std::map<StatusLabel, StatusColor> colors = {
      {StatusLabel::Label7, StatusColor::clRed}, {StatusLabel::Label8, StatusColor::clRed},
      {StatusLabel::Label9, StatusColor::clRed}, {StatusLabel::Label14, StatusColor::clRed},
      {StatusLabel::Label16, StatusColor::clRed}};
  std::array<Items, 4> lists;
  std::vector<std::string> events;
  std::string winrarRoot = "C:\\Program Files";
  int transferSize = -1;
  std::unique_ptr<SchemaEngine> engine;
};

}  // namespace vanta::test
