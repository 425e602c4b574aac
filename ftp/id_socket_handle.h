#pragma once

#include <cstddef>
#include <string>

#include "ftp/id_component.h"
#include "ftp/socket_api.h"

// The object that owns a connection's socket. It is the one place that calls
// the socket: interrupted calls are retried, short sends continued, and
// failures come back as Windows Sockets numbers.
namespace vanta {

class TIdSocketHandle {
 public:
  // `onStatus` receives hsResolving and hsConnecting during Connect.
  TIdSocketHandle(SocketApi& api, TIdStatusEvent onStatus);
  ~TIdSocketHandle();  // closes the socket
  TIdSocketHandle(const TIdSocketHandle&) = delete;
  TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

  // Creates a socket and connects it to `host` and `port`. "LOCALHOST" (any
  // case) means 127.0.0.1, four dot-separated numbers are used as given, any
  // other name is looked up (status hsResolving first). Raises
  // EIdInvalidSocket when no socket can be made, EIdSocketError (11001 for an
  // unknown host, the connect's error otherwise; the socket is then closed).
  void Connect(const std::string& host, int port);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Sends every byte. 0 on success, or the Windows Sockets number.
  int SendAll(const char* data, std::size_t size);
  // Receives up to `size` bytes: the count (0 when the peer has closed), or
  // minus the Windows Sockets number.
  long Receive(char* data, std::size_t size);

  // The peer's address of the last successful Connect.
  Ipv4Address PeerAddress() const { return peer_; }

 private:
  Ipv4Address ResolveHost(const std::string& host);

  SocketApi& api_;
  TIdStatusEvent onStatus_;
  int fd_ = -1;
  Ipv4Address peer_ = 0;
};

}  // namespace vanta
