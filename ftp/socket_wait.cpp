/*
 * Puts sockets into non-blocking mode and waits on them with poll until a deadline. Failures are
 * returned as Windows Sockets numbers.
 */
#include "ftp/socket_wait.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "ftp/socket_errors.h"

namespace vanta {

int MakeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return SocketErrorNumber(errno);
  return 0;
}

int WaitForSocket(int fd, SocketDirection direction, Deadline deadline) {
  pollfd p{fd, static_cast<short>(direction == SocketDirection::kRead ? POLLIN : POLLOUT), 0};
  for (;;) {
    // Rounding up keeps a fraction of a millisecond from becoming a zero-length poll that would
    // spin; 0.3 ms left gives 1.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kWsaTimedOut;
    // poll takes an int: wait in slices of at most a minute for far deadlines.
    const int slice = static_cast<int>(std::min<long long>(left.count(), 60000));
    const int rc = ::poll(&p, 1, slice);
    if (rc > 0) return 0;
    // EINTR and a slice that ran out both loop back and recompute the time left.
    if (rc < 0 && errno != EINTR) return SocketErrorNumber(errno);
  }
}

}  // namespace vanta
