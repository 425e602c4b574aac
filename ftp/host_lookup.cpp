/*
 * Runs a blocking address lookup on a background thread and waits for its answer in slices of at
 * most 50 ms until a deadline, calling the keep-alive callback between slices. The thread and the
 * caller share one PendingLookup held by shared_ptr, so a caller that times out can return while
 * the thread still writes into it.
 */
#include "ftp/host_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/background_work.h"

namespace vanta {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(50);

// What the lookup thread and the waiting caller share; it lives as long as
// the longer of the two.
struct PendingLookup {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  std::optional<Ipv4Address> address;
};

}  // namespace

LookupResult LookUpWithin(std::function<std::optional<Ipv4Address>()> lookup, Deadline deadline,
                          const std::function<void()>& keepAlive, Ipv4Address* address) {
  auto pending = std::make_shared<PendingLookup>();
  RunInBackground([pending, lookup = std::move(lookup)] {
    std::optional<Ipv4Address> found = lookup();
    std::lock_guard<std::mutex> guard(pending->lock);
    pending->address = found;
    pending->done = true;
    pending->answered.notify_all();
  });

  std::unique_lock<std::mutex> guard(pending->lock);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (pending->done) break;
    if (now >= deadline) return LookupResult::kTimedOut;
    // With 120 ms left the wait is 50 ms; with 30 ms left it ends at the deadline.
    const auto until = deadline - now < kSlice ? deadline : now + kSlice;
    pending->answered.wait_until(guard, until, [&] { return pending->done; });
    if (pending->done) break;
    if (keepAlive) {
      // Unlocked so the thread can post its answer meanwhile; if keepAlive throws, unique_lock
      // releases the mutex as the exception propagates.
      guard.unlock();
      keepAlive();
      guard.lock();
    }
  }
  // done with no address means the name is unknown.
  if (!pending->address) return LookupResult::kUnknown;
  *address = *pending->address;
  return LookupResult::kFound;
}

}  // namespace vanta
