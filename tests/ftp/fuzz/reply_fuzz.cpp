// Feeds arbitrary bytes to the reply reader as a server's control connection
// would deliver them, in pieces of varying size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ftp/ftp_client.h"
#include "ftp/network_errors.h"
#include "ftp/tcp_client.h"
#include "tests/ftp/fake_socket_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 64 * (data[1] % 8 + 1);
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  vanta::test::FakeSocketApi api;
  for (std::size_t i = 0; i < bytes.size(); i += piece) api.Feed(bytes.substr(i, piece));
  api.FeedClose();

  vanta::TcpClient client(api);
  client.Host = "127.0.0.1";
  client.Port = 21;
  client.MaxLineLength = 1 + data[0] * 64u;
  client.Connect();
  try {
    for (;;) {
      const int code = client.GetResponse({220, 226, 227});
      if (code == 227) {
        try {
          vanta::ParsePassiveReply(client.LastCmdResult().Text.front());
        } catch (const vanta::Error& error) {
          // Only a number that is none is refused.
          if (error.Code() != vanta::ErrorCode::kOther) throw;
        }
      }
    }
  } catch (const vanta::Error& error) {
    // Every reply stream ends in one: a refused code, a long line or the close.
    if (!vanta::FromServerOrNetwork(error.Code())) throw;
  }
  vanta::StringOutputStream rest;
  try {
    client.ReadStream(rest);
  } catch (const vanta::Error& error) {
    if (!vanta::FromServerOrNetwork(error.Code())) throw;
  }
  client.Disconnect();
  return 0;
}
