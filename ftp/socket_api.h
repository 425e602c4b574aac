#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The operating system's socket calls, as narrow as the TCP layer needs them.
// One real implementation; tests substitute a fake to show faults (interrupted
// calls, short sends, resets) that a real peer does not produce on demand.
namespace vanta {

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
using Ipv4Address = std::uint32_t;

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  // A new blocking IPv4 TCP socket: its descriptor, or -errno.
  virtual int Open() = 0;
  // 0 when connected, or -errno. A call interrupted by a signal is completed
  // before returning, so EINTR is never returned.
  virtual int Connect(int fd, Ipv4Address address, std::uint16_t port) = 0;
  // Bytes sent (possibly fewer than `size`), or -errno (EINTR included).
  virtual long Send(int fd, const char* data, std::size_t size) = 0;
  // Bytes received, 0 when the peer has closed, or -errno (EINTR included).
  virtual long Receive(int fd, char* data, std::size_t size) = 0;
  virtual void Close(int fd) = 0;
  // The first IPv4 address of a host name; false when the name is unknown.
  virtual bool Resolve(const std::string& name, Ipv4Address* address) = 0;
};

// The host's sockets. Lives for the whole process.
SocketApi& RealSocketApi();

// "a.b.c.d".
std::string FormatIpv4(Ipv4Address address);
// Four dot-separated decimal numbers, each 0 to 255; false for anything else.
bool ParseIpv4(const std::string& text, Ipv4Address* address);

}  // namespace vanta
