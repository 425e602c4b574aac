/*
 * Connects to Host and Port, keeps the peer address, then reports hsConnected and runs
 * OnConnected.
 */
#include "ftp/id_tcp_client.h"

namespace vanta {

void TIdTCPClient::Connect(int timeout) {
  TIdSocketHandle& socket = PrepareSocket();
  socket.Connect(Host, Port, timeout > 0 ? timeout : ConnectTimeout);
  peer_ = socket.PeerAddress();
  DoStatus(hsConnected);
  if (OnConnected) OnConnected();
}

}  // namespace vanta
