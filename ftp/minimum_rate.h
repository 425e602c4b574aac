#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// The least rate of a data transfer: a server that keeps a transfer alive
// with a trickle of bytes must not hold a run for days. The bytes received
// are counted in windows of a fixed length; a window that ends with fewer
// bytes than the rate allows for its length fails the transfer.
namespace vanta {

class MinimumRate {
 public:
  using Clock = std::chrono::steady_clock;

  // `bytesPerSecond` 0 or `window` not positive check nothing. `now` gives
  // the time (tests give their own clock); the first window starts at once.
  MinimumRate(std::uint32_t bytesPerSecond, std::chrono::milliseconds window,
              std::function<Clock::time_point()> now = Clock::now);

  // Counts `bytes` more received. When the current window has run its length,
  // raises SlowTransferError (the rate the window saw and the minimum) if it
  // fell short, and otherwise starts the next window.
  void Received(std::size_t bytes);

 private:
  std::uint32_t bytesPerSecond_;
  std::chrono::milliseconds window_;
  std::function<Clock::time_point()> now_;
  Clock::time_point windowStart_;
  std::uint64_t bytesInWindow_ = 0;
};

}  // namespace vanta
