#pragma once

#include <functional>
#include <optional>

#include "ftp/byte_channel.h"
#include "ftp/socket_api.h"

// A host-name lookup with an end. The system's resolver call blocks for as
// long as its name servers take; it runs here on a background thread
// (platform/background_work.h), and the caller waits for it only until its
// deadline.
namespace vanta {

// Runs `lookup` (the address, or none for an unknown name) on a background
// thread and waits for its answer until `deadline`, calling `keepAlive`
// (when set) about every 50 ms meanwhile. kTimedOut when the deadline passed
// first: the thread is then left to finish on its own (the end of main joins
// it) and its answer is dropped, so `lookup` must own everything it uses. Whatever `keepAlive` raises ends the
// wait and propagates.
LookupResult LookUpWithin(std::function<std::optional<Ipv4Address>()> lookup, Deadline deadline,
                          const std::function<void()>& keepAlive, Ipv4Address* address);

}  // namespace vanta
