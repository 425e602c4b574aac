#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ftp/byte_channel.h"

// The operating system's socket calls, as narrow as the TCP layer needs them.
// One real implementation; tests substitute a fake to show faults (interrupted
// calls, short sends, resets) that a real peer does not produce on demand.
namespace vanta {

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
using Ipv4Address = std::uint32_t;

// How a host-name lookup with a deadline ended.
enum class LookupResult { kFound, kUnknown, kTimedOut };

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  // A new IPv4 TCP socket: its descriptor, or -errno.
  virtual int Open() = 0;
  // 0 when connected, or -errno. A call interrupted by a signal is completed
  // before returning, so EINTR is never returned.
  virtual int Connect(int fd, Ipv4Address address, std::uint16_t port) = 0;
  // Bytes sent (possibly fewer than `size`), or -errno (EINTR and EAGAIN
  // included: the caller waits with Wait and tries again).
  virtual long Send(int fd, const char* data, std::size_t size) = 0;
  // Bytes received, 0 when the peer has closed, or -errno (EINTR and EAGAIN
  // included).
  virtual long Receive(int fd, char* data, std::size_t size) = 0;

  // Starts a connect without waiting for it: 0 when already connected,
  // -EINPROGRESS while it goes on (Wait for writing, then ConnectOutcome), or
  // -errno. The socket stays non-blocking afterwards. By default this is the
  // waiting Connect.
  virtual int StartConnect(int fd, Ipv4Address address, std::uint16_t port) { return Connect(fd, address, port); }
  // The outcome of a connect that StartConnect left under way: 0 or -errno.
  virtual int ConnectOutcome(int /*fd*/) { return 0; }
  // Waits at most `timeoutMs` milliseconds until `fd` can be read (or written
  // with `forWrite`; a closed or failed socket counts as ready): 1 when
  // ready, 0 when the time is up, -errno (EINTR included). By default every
  // socket is always ready.
  virtual int Wait(int /*fd*/, bool /*forWrite*/, int /*timeoutMs*/) { return 1; }
  virtual void Close(int fd) = 0;
  // The first IPv4 address of a host name; false when the name is unknown.
  virtual bool Resolve(const std::string& name, Ipv4Address* address) = 0;
  // The same, waiting at most until `deadline` and calling `keepAlive` (when
  // set) about every 50 ms meanwhile (see LookUpWithin): kFound, kUnknown or
  // kTimedOut. Whatever `keepAlive` raises propagates. By default the
  // answer of Resolve, which a fake gives at once.
  virtual LookupResult ResolveWithin(const std::string& name, Ipv4Address* address, Deadline deadline,
                                     const std::function<void()>& keepAlive);
};

// The host's sockets. Lives for the whole process.
SocketApi& RealSocketApi();

// "a.b.c.d".
std::string FormatIpv4(Ipv4Address address);
// Four dot-separated decimal numbers, each 0 to 255; false for anything else.
bool ParseIpv4(const std::string& text, Ipv4Address* address);

}  // namespace vanta
