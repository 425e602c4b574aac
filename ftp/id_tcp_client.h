#pragma once

#include <functional>
#include <string>

#include "ftp/id_tcp_connection.h"

namespace vanta {

// A connection that opens itself: TCP connect to Host and Port.
class TIdTCPClient : public TIdTCPConnection {
 public:
  explicit TIdTCPClient(SocketApi& api = RealSocketApi()) : TIdTCPConnection(api) {}

  std::string Host;
  int Port = 0;
  std::function<void()> OnConnected;

  // Statuses hsResolving (for a name), hsConnecting, hsConnected. Raises
  // EIdAlreadyConnected while connected, EIdInvalidSocket, EIdSocketError
  // (11001 for an unknown host, 10061 for a refused connection, ...). The
  // timeout is not used: the connect waits as long as the system allows.
  virtual void Connect(int timeout = -1);

  // The address the connection went to (valid after a successful Connect).
  Ipv4Address PeerAddress() { return Socket() ? Socket()->PeerAddress() : peer_; }

 private:
  Ipv4Address peer_ = 0;
};

}  // namespace vanta
