#include "ftp/minimum_rate.h"

#include <utility>

#include "ftp/network_errors.h"

namespace vanta {

MinimumRate::MinimumRate(std::uint32_t bytesPerSecond, std::chrono::milliseconds window,
                         std::function<Clock::time_point()> now)
    : bytesPerSecond_(window > std::chrono::milliseconds::zero() ? bytesPerSecond : 0),
      window_(window > std::chrono::milliseconds::zero() ? window : std::chrono::milliseconds::zero()),
      now_(std::move(now)),
      windowStart_(now_()) {}

void MinimumRate::Received(std::size_t bytes) {
  if (bytesPerSecond_ == 0) return;
  bytesInWindow_ += bytes;
  const Clock::time_point now = now_();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart_);
  if (elapsed < window_) return;
  // A window may run past its length while a receive waits: the rate is
  // taken over the time it really lasted.
  const auto ms = static_cast<std::uint64_t>(elapsed.count());
  if (bytesInWindow_ * 1000 < std::uint64_t{bytesPerSecond_} * ms) {
    throw SlowTransferError(static_cast<std::int64_t>(bytesInWindow_ * 1000 / ms), bytesPerSecond_);
  }
  windowStart_ = now;
  bytesInWindow_ = 0;
}

}  // namespace vanta
