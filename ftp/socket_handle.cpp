/*
 * Owns one connection's descriptor and its optional TLS channel, and routes every socket call
 * through them. Connect opens a socket, resolves the host, then starts a non-blocking connect and
 * waits for it under one deadline. SendAll and Receive retry interrupted calls and wait through
 * WaitReady; once StartTls has run, they hand the bytes to the TLS channel. During these waits and
 * the lookup, KeepAliveIfDue calls the KeepAlive callback at most once per kKeepAliveSlice. Close
 * tears down TLS before the descriptor, and both the destructor and a failed Connect rely on it.
 */
#include "ftp/socket_handle.h"

#include <algorithm>
#include <cerrno>

#include "ftp/network_errors.h"
#include "ftp/socket_errors.h"
#include "platform/strings.h"

namespace vanta {

SocketHandle::SocketHandle(SocketApi& api, StatusEvent onStatus) : api_(api), onStatus_(std::move(onStatus)) {}

SocketHandle::~SocketHandle() { Close(); }

namespace {

using std::chrono::milliseconds;

// The deadline of a wait of `timeout` starting now; 0 is none.
Deadline DeadlineAfter(milliseconds timeout) {
  // A zero or negative timeout means no limit, expressed as the farthest possible deadline.
  if (timeout <= milliseconds::zero()) return Deadline::max();
  return std::chrono::steady_clock::now() + timeout;
}

// The time until `deadline`, at least 1 ms (a wait of 0 would have none).
milliseconds Remaining(Deadline deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  // A deadline already past still yields 1 ms. A zero here would reach WaitReady as "no limit" and
  // wait forever.
  return left < milliseconds(1) ? milliseconds(1) : left;
}

// The number a time-out error shows.
int Milliseconds(milliseconds timeout) { return static_cast<int>(timeout.count()); }

}  // namespace

void SocketHandle::Close() {
  if (tls_) {
    // The closing alert tells the peer that nothing was cut; a deadline
    // already past sends it only when the socket takes it at once.
    try {
      tls_->Shutdown(std::chrono::steady_clock::now());
    } catch (...) {
      // A channel that already failed has nothing to close in order.
    }
    // The channel is destroyed before its descriptor is closed.
    tls_.reset();
  }
  if (fd_ >= 0) api_.Close(fd_);
  // -1 marks the handle closed, so a second Close does nothing.
  fd_ = -1;
}

void SocketHandle::StartTls(const TlsClientContext& context, const std::string& hostName, milliseconds timeout,
                            const SocketHandle* resumeFrom) {
  if (fd_ < 0) RaiseSocketError(ENOTCONN);
  // A session is offered only when the given handle already has a TLS channel.
  const TlsChannel* session = resumeFrom ? resumeFrom->tls_.get() : nullptr;
  tls_ = TlsChannel::Handshake(context, api_, fd_, hostName, DeadlineAfter(timeout), session,
                               [this] { KeepAliveIfDue(); });
}

Ipv4Address SocketHandle::ResolveHost(const std::string& host, Deadline deadline, milliseconds timeout) {
  Ipv4Address address = 0;
  // A dotted address needs no lookup and reports no hsResolving status.
  if (ParseIpv4(host, &address)) return address;
  if (onStatus_) onStatus_(hsResolving, ConnectionStatusText(hsResolving, host));
  // The status comes before this check, so "localhost" still reports hsResolving.
  if (SameText(host, "LOCALHOST")) return 0x7F000001;
  switch (api_.ResolveWithin(host, &address, deadline, [this] { KeepAliveIfDue(); })) {
    case LookupResult::kFound:
      return address;
    case LookupResult::kUnknown:
      RaiseSocketErrorNumber(kWsaHostNotFound);
    case LookupResult::kTimedOut:
      // The error names the caller's whole timeout, not the part that was left.
      throw ConnectTimeoutError(Milliseconds(timeout));
  }
  // Reached only for a value outside the three enumerators.
  RaiseSocketErrorNumber(kWsaHostNotFound);
}

void SocketHandle::KeepAliveIfDue() {
  if (!KeepAlive) return;
  const Clock::time_point now = Clock::now();
  // lastKeepAlive_ starts at construction, so the first call comes no sooner than one slice after
  // the handle was made.
  if (now - lastKeepAlive_ < kKeepAliveSlice) return;
  lastKeepAlive_ = now;
  KeepAlive();
}

int SocketHandle::WaitReady(bool forWrite, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    KeepAliveIfDue();
    // With a KeepAlive, each wait lasts at most 50 ms; without one, -1 waits indefinitely unless a
    // timeout caps it below.
    int slice = KeepAlive ? Milliseconds(kKeepAliveSlice) : -1;
    if (timeout > milliseconds::zero()) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      // Once the time is spent, a final zero-length wait still catches a socket that became ready
      // at the very end.
      if (left <= 0) return api_.Wait(fd_, forWrite, 0) > 0 ? 1 : 0;
      slice = slice < 0 ? static_cast<int>(left) : std::min<int>(slice, static_cast<int>(left));
    }
    const int rc = api_.Wait(fd_, forWrite, slice);
    if (rc > 0) return 1;
    // EINTR and a slice that ran out both loop back for another slice.
    if (rc < 0 && rc != -EINTR) return rc;
  }
}

void SocketHandle::Connect(const std::string& host, int port, milliseconds timeout) {
  // Any earlier socket and TLS channel are dropped first.
  Close();
  const int fd = api_.Open();
  // The error does not carry the errno from Open.
  if (fd < 0) throw InvalidSocketError();
  // fd_ is set before the lookup, so the catch below closes the socket on any failure, the lookup
  // included.
  fd_ = fd;
  try {
    // One limit covers the lookup and the connection.
    const Deadline deadline = DeadlineAfter(timeout);
    const Ipv4Address address = ResolveHost(host, deadline, timeout);
    if (onStatus_) onStatus_(hsConnecting, ConnectionStatusText(hsConnecting, FormatIpv4(address)));
    // A port outside the TCP range is not silently folded into it.
    if (port < 0 || port > 0xFFFF) RaiseSocketError(EADDRNOTAVAIL);
    int rc = api_.StartConnect(fd_, address, static_cast<std::uint16_t>(port));
    if (rc == -EINPROGRESS) {
      // Without a timeout, WaitReady gets zero, which it reads as no limit.
      const int ready = WaitReady(true, timeout > milliseconds::zero() ? Remaining(deadline) : milliseconds::zero());
      if (ready == 0) throw ConnectTimeoutError(Milliseconds(timeout));
      // A failed wait reports its own errno; otherwise SO_ERROR tells how the connect ended, so
      // -ECONNREFUSED becomes SocketError 10061.
      rc = ready < 0 ? ready : api_.ConnectOutcome(fd_);
    }
    if (rc < 0) RaiseSocketError(-rc);
    // The peer address changes only after a successful connect.
    peer_ = address;
  } catch (...) {
    Close();
    throw;
  }
}

int SocketHandle::SendAll(const char* data, std::size_t size, milliseconds timeout) {
  if (fd_ < 0) return SocketErrorNumber(ENOTCONN);
  if (tls_) {
    KeepAliveIfDue();  // also while a stream moves without waiting
    return tls_->Write(data, size, DeadlineAfter(timeout));
  }
  while (size > 0) {
    const long n = api_.Send(fd_, data, size);
    if (n == -EINTR) continue;
    // The second test covers hosts where EWOULDBLOCK differs from EAGAIN.
    if (n == -EAGAIN || n == -EWOULDBLOCK) {
      const int ready = WaitReady(true, timeout);
      if (ready == 0) return kWsaTimedOut;
      if (ready < 0) return SocketErrorNumber(-ready);
      continue;
    }
    if (n < 0) return SocketErrorNumber(static_cast<int>(-n));
    data += n;
    size -= static_cast<std::size_t>(n);
    // Called after every chunk, so a long send that never blocks still calls KeepAlive.
    KeepAliveIfDue();
  }
  return 0;
}

long SocketHandle::Receive(char* data, std::size_t size, milliseconds timeout) {
  if (fd_ < 0) return -SocketErrorNumber(ENOTCONN);
  if (tls_) {
    KeepAliveIfDue();  // also while a stream moves without waiting
    return tls_->Read(data, size, DeadlineAfter(timeout));
  }
  for (;;) {
    // The wait comes before the receive, so the timeout bounds the time until the first byte.
    const int ready = WaitReady(false, timeout);
    if (ready == 0) return -kWsaTimedOut;
    if (ready < 0) return -SocketErrorNumber(-ready);
    const long n = api_.Receive(fd_, data, size);
    // A socket reported ready whose receive still returns EAGAIN is waited on again.
    if (n == -EINTR || n == -EAGAIN || n == -EWOULDBLOCK) continue;
    if (n < 0) return -SocketErrorNumber(static_cast<int>(-n));
    return n;
  }
}

bool SocketHandle::WaitReadable(milliseconds timeout) {
  // A closed handle counts as readable, so the caller's next Receive reports the closed state.
  if (fd_ < 0) return true;
  // Bytes the channel has already decrypted would never wake a wait on the socket.
  if (tls_ && tls_->HasPendingBytes()) return true;
  return WaitReady(false, timeout) != 0;
}

}  // namespace vanta
