#pragma once

#include <chrono>
#include <thread>

namespace vanta::test {

// Checks `condition` every `interval` until it holds or `limit` has passed,
// for a state no event announces (a file appearing, a process group left
// empty). Returns whether it held; the condition is checked once more at the
// limit, so a slow machine only makes the wait longer, never the answer wrong
// while the limit lasts.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace vanta::test
