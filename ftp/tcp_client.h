#pragma once

#include <functional>
#include <string>

#include "ftp/tcp_connection.h"

// The TCP connection that connects itself, the base of the FTP client. The
// object owns its socket (closed by Disconnect or when the object goes) and
// uses the socket layer it is given, which must outlive it. Failures are the
// errors of ftp/network_errors.h; after a failed Connect nothing is open.

namespace vanta {

// A connection that opens itself: TCP connect to Host and Port.
class TcpClient : public TcpConnection {
 public:
  explicit TcpClient(SocketApi& api = RealSocketApi()) : TcpConnection(api) {}

  std::string Host;
  int Port = 0;
  std::function<void()> OnConnected;
  // The longest wait for the TCP connection when Connect is given no
  // positive timeout of its own; 0 waits as long as the system allows.
  std::chrono::milliseconds ConnectTimeout{0};

  // Statuses hsResolving (for a name), hsConnecting, hsConnected. Raises
  // AlreadyConnectedError while connected, InvalidSocketError, ConnectTimeoutError
  // when the connection is not made within `timeout` (or
  // ConnectTimeout when `timeout` is not positive), SocketError (11001 for
  // an unknown host, 10061 for a refused connection, ...).
  virtual void Connect(std::chrono::milliseconds timeout = {});

  // The address the connection went to (valid after a successful Connect).
  Ipv4Address PeerAddress() { return Socket() ? Socket()->PeerAddress() : peer_; }

 private:
  Ipv4Address peer_ = 0;
};

}  // namespace vanta
