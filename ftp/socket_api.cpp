/*
 * Implements SocketApi over POSIX sockets and the system resolver, and converts IPv4 addresses to
 * and from dotted text. The one PosixSocketApi instance, reached through RealSocketApi, returns
 * each failed call as a negative errno, so callers never read errno themselves. Connect blocks
 * until the outcome is known. StartConnect, Wait and ConnectOutcome split the same connect into
 * steps that a caller can bound in time. Host names go through LookUpHost: directly in Resolve, or
 * on a separate thread through LookUpWithin when a deadline applies.
 */
#include "ftp/socket_api.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <cstring>
#include <optional>

#include "ftp/host_lookup.h"

namespace vanta {
namespace {

// The system resolver's first IPv4 address of `name`; it may block for as
// long as the name servers take.
std::optional<Ipv4Address> LookUpHost(const std::string& name) {
  // Only IPv4 stream addresses are requested, so the first entry can be read as a sockaddr_in.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
  const auto* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  const Ipv4Address address = ntohl(sa->sin_addr.s_addr);
  ::freeaddrinfo(result);
  return address;
}

class PosixSocketApi : public SocketApi {
 public:
  int Open() override {
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? -errno : fd;
  }

  int Connect(int fd, Ipv4Address address, std::uint16_t port) override {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno != EINTR) return -errno;
    // An interrupted connect goes on in the background and cannot be
    // restarted: wait until it has finished and fetch its outcome.
    pollfd p{fd, POLLOUT, 0};
    // A negative timeout waits without limit; only EINTR restarts the poll, and any other failure
    // returns its errno.
    while (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) return -errno;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the connect's final result: 0 on success, otherwise the errno it failed with.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) return -errno;
    return -error;
  }

  long Send(int fd, const char* data, std::size_t size) override {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    return n < 0 ? -errno : static_cast<long>(n);
  }

  long Receive(int fd, char* data, std::size_t size) override {
    const ssize_t n = ::recv(fd, data, size, 0);
    return n < 0 ? -errno : static_cast<long>(n);
  }

  void Close(int fd) override { ::close(fd); }

  int StartConnect(int fd, Ipv4Address address, std::uint16_t port) override {
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag stays set afterwards, so later Send and Receive calls on this socket return -EAGAIN
    // instead of blocking.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -errno;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // An interrupted connect goes on in the background, like one in progress.
    return errno == EINTR ? -EINPROGRESS : -errno;
  }

  int ConnectOutcome(int fd) override {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) return -errno;
    return -error;
  }

  int Wait(int fd, bool forWrite, int timeoutMs) override {
    // poll reports POLLERR and POLLHUP even when they are not requested, which is why a failed or
    // closed socket counts as ready.
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0) return -errno;
    return n > 0 ? 1 : 0;
  }

  bool Resolve(const std::string& name, Ipv4Address* address) override {
    const std::optional<Ipv4Address> found = LookUpHost(name);
    if (found) *address = *found;
    return found.has_value();
  }

  LookupResult ResolveWithin(const std::string& name, Ipv4Address* address, Deadline deadline,
                             const std::function<void()>& keepAlive) override {
    // The lookup thread owns a copy of the name and calls nothing of this
    // object: it may outlive the wait.
    return LookUpWithin([name] { return LookUpHost(name); }, deadline, keepAlive, address);
  }
};

}  // namespace

LookupResult SocketApi::ResolveWithin(const std::string& name, Ipv4Address* address, Deadline,
                                      const std::function<void()>&) {
  // This default is for APIs without a threaded lookup: it ignores the deadline and keepAlive and
  // never yields kTimedOut.
  return Resolve(name, address) ? LookupResult::kFound : LookupResult::kUnknown;
}

SocketApi& RealSocketApi() {
  // As a function-local static it is built on first use and kept until the process exits.
  static PosixSocketApi api;
  return api;
}

std::string FormatIpv4(Ipv4Address a) {
  // Bytes are taken from the high end first, so 0xC0A80001 gives 192.168.0.1.
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

bool ParseIpv4(const std::string& text, Ipv4Address* address) {
  Ipv4Address result = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    const std::size_t start = i;
    unsigned value = 0;
    // A part has at most three digits, so value stays below 1000 and cannot overflow; a fourth
    // digit ends the part and then fails the '.' or end-of-text check.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return false;
    result = (result << 8) | value;
  }
  if (i != text.size()) return false;
  *address = result;
  return true;
}

}  // namespace vanta
