/*
 * Moves a socket's bytes unchanged. On the first Read or Write the descriptor is switched to
 * non-blocking mode, so every point that would block goes through WaitForSocket and its deadline.
 * Errors come back as Windows Sockets numbers, negated by Read and plain from Write.
 */
#include "ftp/socket_channel.h"

#include <cerrno>

#include "ftp/socket_errors.h"
#include "ftp/socket_wait.h"

namespace vanta {

int SocketChannel::EnsureNonBlocking() {
  if (nonBlocking_) return 0;
  const int rc = MakeNonBlocking(fd_);
  // A failed switch leaves the flag false, so the next call tries again.
  nonBlocking_ = rc == 0;
  return rc;
}

long SocketChannel::Read(char* data, std::size_t size, Deadline deadline) {
  // EnsureNonBlocking returns a positive number, which Read negates to keep its negative-error
  // convention.
  if (const int rc = EnsureNonBlocking()) return -rc;
  for (;;) {
    const long n = api_.Receive(fd_, data, size);
    if (n >= 0) return n;
    if (n == -EINTR) continue;
    if (n != -EAGAIN) return -SocketErrorNumber(static_cast<int>(-n));
    // EAGAIN means no data yet: wait for readability until the deadline, then retry the receive.
    if (const int rc = WaitForSocket(fd_, SocketDirection::kRead, deadline)) return -rc;
  }
}

int SocketChannel::Write(const char* data, std::size_t size, Deadline deadline) {
  if (const int rc = EnsureNonBlocking()) return rc;
  while (size > 0) {
    const long n = api_.Send(fd_, data, size);
    if (n == -EINTR) continue;
    if (n == -EAGAIN) {
      if (const int rc = WaitForSocket(fd_, SocketDirection::kWrite, deadline)) return rc;
      continue;
    }
    if (n < 0) return SocketErrorNumber(static_cast<int>(-n));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace vanta
