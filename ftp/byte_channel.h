#pragma once

#include <chrono>
#include <cstddef>

// A connected byte stream with time limits: the one read and write place of a
// connection. The plain form moves the socket's bytes as they are; the TLS
// form (ftp/tls_channel.h) encrypts them. Results are given the way the
// socket layer reports them: counts, or Windows Sockets numbers
// (ftp/socket_errors.h).
namespace vanta {

using Deadline = std::chrono::steady_clock::time_point;

// "Connection timed out.": the deadline passed.
inline constexpr int kWsaTimedOut = 10060;

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Receives up to `size` (> 0) bytes, waiting until `deadline` for the
  // first. Returns the count (> 0), 0 when the peer has ended the stream in
  // order, or minus a Windows Sockets number: -kWsaTimedOut when the deadline
  // passed before anything came (nothing is lost: the channel may be read
  // again), any other number for a failed connection.
  virtual long Read(char* data, std::size_t size, Deadline deadline) = 0;

  // Sends all `size` bytes by `deadline`: 0, or a Windows Sockets number
  // (kWsaTimedOut when the deadline passed; an unknown part may have gone,
  // so the connection is to be closed then).
  virtual int Write(const char* data, std::size_t size, Deadline deadline) = 0;
};

}  // namespace vanta
