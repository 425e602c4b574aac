#include "ftp/tcp_client.h"

namespace vanta {

void TcpClient::Connect(int timeout) {
  SocketHandle& socket = PrepareSocket();
  socket.Connect(Host, Port, timeout > 0 ? timeout : ConnectTimeout);
  peer_ = socket.PeerAddress();
  DoStatus(hsConnected);
  if (OnConnected) OnConnected();
}

}  // namespace vanta
