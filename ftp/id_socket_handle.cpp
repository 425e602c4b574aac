/*
 * Owns one socket descriptor reached through SocketApi. Connect resolves the host, reports status
 * and connects, and SendAll and Receive then move bytes. SocketApi calls give minus an errno on
 * failure, and that errno becomes a Windows Sockets number. An fd_ of -1 means there is no socket.
 */
#include "ftp/id_socket_handle.h"

#include <cerrno>

#include "ftp/id_exception.h"
#include "ftp/socket_errors.h"
#include "platform/strings.h"

namespace vanta {

TIdSocketHandle::TIdSocketHandle(SocketApi& api, TIdStatusEvent onStatus)
    : api_(api), onStatus_(std::move(onStatus)) {}

TIdSocketHandle::~TIdSocketHandle() { Close(); }

void TIdSocketHandle::Close() {
  if (fd_ >= 0) api_.Close(fd_);
  // Resetting to -1 lets Close run again, including the destructor's call, without closing the
  // descriptor twice.
  fd_ = -1;
}

Ipv4Address TIdSocketHandle::ResolveHost(const std::string& host) {
  Ipv4Address address = 0;
  if (ParseIpv4(host, &address)) return address;
  if (onStatus_) onStatus_(hsResolving, IdStatusText(hsResolving, host));
  // This comes after the status, so LOCALHOST reports hsResolving too but never reaches the
  // resolver.
  if (SameText(host, "LOCALHOST")) return 0x7F000001;
  if (!api_.Resolve(host, &address)) RaiseSocketErrorNumber(kWsaHostNotFound);
  return address;
}

void TIdSocketHandle::Connect(const std::string& host, int port) {
  Close();
  const int fd = api_.Open();
  if (fd < 0) throw EIdInvalidSocket();
  fd_ = fd;
  // Any failure from here closes the new socket before rethrowing, so IsOpen is false and peer_
  // keeps its earlier value.
  try {
    const Ipv4Address address = ResolveHost(host);
    if (onStatus_) onStatus_(hsConnecting, IdStatusText(hsConnecting, FormatIpv4(address)));
    // A port outside the TCP range is not silently folded into it.
    if (port < 0 || port > 0xFFFF) RaiseSocketError(EADDRNOTAVAIL);
    const int rc = api_.Connect(fd_, address, static_cast<std::uint16_t>(port));
    if (rc < 0) RaiseSocketError(-rc);
    peer_ = address;
  } catch (...) {
    Close();
    throw;
  }
}

int TIdSocketHandle::SendAll(const char* data, std::size_t size) {
  if (fd_ < 0) return SocketErrorNumber(ENOTCONN);
  while (size > 0) {
    const long n = api_.Send(fd_, data, size);
    if (n == -EINTR) continue;
    if (n < 0) return SocketErrorNumber(static_cast<int>(-n));
    // A short send advances past the bytes taken and loops for the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

long TIdSocketHandle::Receive(char* data, std::size_t size) {
  if (fd_ < 0) return -SocketErrorNumber(ENOTCONN);
  for (;;) {
    const long n = api_.Receive(fd_, data, size);
    if (n == -EINTR) continue;
    if (n < 0) return -SocketErrorNumber(static_cast<int>(-n));
    return n;
  }
}

}  // namespace vanta
