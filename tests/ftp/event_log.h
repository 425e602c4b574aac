#pragma once

#include <string>
#include <vector>

#include "ftp/connection_events.h"

namespace vanta::test {

// Records the notifications of a component as short texts, in order:
// "status <n> <text>", "begin <max>", "work <count>", "end".
struct EventLog {
  std::vector<std::string> events;

  void Attach(ConnectionEvents& c, bool statuses = true, bool work = true) {
    if (statuses) {
      c.OnStatus = [this](ConnectionStatus s, const std::string& text) {
        events.push_back("status " + std::to_string(s) + " " + text);
      };
    }
    if (work) {
      c.OnWorkBegin = [this](WorkMode, std::int64_t max) { events.push_back("begin " + std::to_string(max)); };
      c.OnWork = [this](WorkMode, std::int64_t n) { events.push_back("work " + std::to_string(n)); };
      c.OnWorkEnd = [this](WorkMode) { events.push_back("end"); };
    }
  }
  std::vector<std::string> Work() const {
    std::vector<std::string> w;
    for (const auto& e : events) {
      if (e.rfind("status", 0) != 0) w.push_back(e);
    }
    return w;
  }
};

}  // namespace vanta::test
