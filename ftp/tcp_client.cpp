/*
 * Connects the client's socket to Host and Port, using ConnectTimeout when no positive timeout is
 * given, then reports hsConnected and calls OnConnected.
 */
#include "ftp/tcp_client.h"

namespace vanta {

void TcpClient::Connect(std::chrono::milliseconds timeout) {
  SocketHandle& socket = PrepareSocket();
  socket.Connect(Host, Port, timeout > std::chrono::milliseconds::zero() ? timeout : ConnectTimeout);
  // The address is copied, so PeerAddress still answers after Disconnect drops the socket.
  peer_ = socket.PeerAddress();
  DoStatus(hsConnected);
  if (OnConnected) OnConnected();
}

}  // namespace vanta
