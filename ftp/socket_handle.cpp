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

// The deadline of a wait of `timeoutMs` milliseconds starting now; 0 is none.
Deadline DeadlineAfter(int timeoutMs) {
  if (timeoutMs <= 0) return Deadline::max();
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds until `deadline`, at least 1 (a wait of 0 would have none).
int RemainingMs(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left < 1 ? 1 : static_cast<int>(left);
}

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
    tls_.reset();
  }
  if (fd_ >= 0) api_.Close(fd_);
  fd_ = -1;
}

void SocketHandle::StartTls(const TlsClientContext& context, const std::string& hostName, int timeoutMs,
                            const SocketHandle* resumeFrom) {
  if (fd_ < 0) RaiseSocketError(ENOTCONN);
  const TlsChannel* session = resumeFrom ? resumeFrom->tls_.get() : nullptr;
  tls_ = TlsChannel::Handshake(context, api_, fd_, hostName, DeadlineAfter(timeoutMs), session,
                               [this] { KeepAliveIfDue(); });
}

Ipv4Address SocketHandle::ResolveHost(const std::string& host, Deadline deadline, int timeoutMs) {
  Ipv4Address address = 0;
  if (ParseIpv4(host, &address)) return address;
  if (onStatus_) onStatus_(hsResolving, ConnectionStatusText(hsResolving, host));
  if (SameText(host, "LOCALHOST")) return 0x7F000001;
  switch (api_.ResolveWithin(host, &address, deadline, [this] { KeepAliveIfDue(); })) {
    case LookupResult::kFound:
      return address;
    case LookupResult::kUnknown:
      RaiseSocketErrorNumber(kWsaHostNotFound);
    case LookupResult::kTimedOut:
      throw ConnectTimeoutError(timeoutMs);
  }
  RaiseSocketErrorNumber(kWsaHostNotFound);
}

void SocketHandle::KeepAliveIfDue() {
  if (!KeepAlive) return;
  const Clock::time_point now = Clock::now();
  if (now - lastKeepAlive_ < std::chrono::milliseconds(kKeepAliveSliceMs)) return;
  lastKeepAlive_ = now;
  KeepAlive();
}

int SocketHandle::WaitReady(bool forWrite, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    KeepAliveIfDue();
    int slice = KeepAlive ? kKeepAliveSliceMs : -1;
    if (timeoutMs > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return api_.Wait(fd_, forWrite, 0) > 0 ? 1 : 0;
      slice = slice < 0 ? static_cast<int>(left) : std::min<int>(slice, static_cast<int>(left));
    }
    const int rc = api_.Wait(fd_, forWrite, slice);
    if (rc > 0) return 1;
    if (rc < 0 && rc != -EINTR) return rc;
  }
}

void SocketHandle::Connect(const std::string& host, int port, int timeoutMs) {
  Close();
  const int fd = api_.Open();
  if (fd < 0) throw InvalidSocketError();
  fd_ = fd;
  try {
    // One limit covers the lookup and the connection.
    const Deadline deadline = DeadlineAfter(timeoutMs);
    const Ipv4Address address = ResolveHost(host, deadline, timeoutMs);
    if (onStatus_) onStatus_(hsConnecting, ConnectionStatusText(hsConnecting, FormatIpv4(address)));
    // A port outside the TCP range is not silently folded into it.
    if (port < 0 || port > 0xFFFF) RaiseSocketError(EADDRNOTAVAIL);
    int rc = api_.StartConnect(fd_, address, static_cast<std::uint16_t>(port));
    if (rc == -EINPROGRESS) {
      const int ready = WaitReady(true, timeoutMs > 0 ? RemainingMs(deadline) : 0);
      if (ready == 0) throw ConnectTimeoutError(timeoutMs);
      rc = ready < 0 ? ready : api_.ConnectOutcome(fd_);
    }
    if (rc < 0) RaiseSocketError(-rc);
    peer_ = address;
  } catch (...) {
    Close();
    throw;
  }
}

int SocketHandle::SendAll(const char* data, std::size_t size, int timeoutMs) {
  if (fd_ < 0) return SocketErrorNumber(ENOTCONN);
  if (tls_) {
    KeepAliveIfDue();  // also while a stream moves without waiting
    return tls_->Write(data, size, DeadlineAfter(timeoutMs));
  }
  while (size > 0) {
    const long n = api_.Send(fd_, data, size);
    if (n == -EINTR) continue;
    if (n == -EAGAIN || n == -EWOULDBLOCK) {
      const int ready = WaitReady(true, timeoutMs);
      if (ready == 0) return kWsaTimedOut;
      if (ready < 0) return SocketErrorNumber(-ready);
      continue;
    }
    if (n < 0) return SocketErrorNumber(static_cast<int>(-n));
    data += n;
    size -= static_cast<std::size_t>(n);
    KeepAliveIfDue();
  }
  return 0;
}

long SocketHandle::Receive(char* data, std::size_t size, int timeoutMs) {
  if (fd_ < 0) return -SocketErrorNumber(ENOTCONN);
  if (tls_) {
    KeepAliveIfDue();  // also while a stream moves without waiting
    return tls_->Read(data, size, DeadlineAfter(timeoutMs));
  }
  for (;;) {
    const int ready = WaitReady(false, timeoutMs);
    if (ready == 0) return -kWsaTimedOut;
    if (ready < 0) return -SocketErrorNumber(-ready);
    const long n = api_.Receive(fd_, data, size);
    if (n == -EINTR || n == -EAGAIN || n == -EWOULDBLOCK) continue;
    if (n < 0) return -SocketErrorNumber(static_cast<int>(-n));
    return n;
  }
}

bool SocketHandle::WaitReadable(int timeoutMs) {
  if (fd_ < 0) return true;
  if (tls_ && tls_->HasPendingBytes()) return true;
  return WaitReady(false, timeoutMs) != 0;
}

}  // namespace vanta
