// Fetches one file with the FTP client, as the update run does, and prints
// the peak resident memory of the process in KiB.
// Usage: ftp_get_bench <host> <port> <user> <password> <remote name> <local path> [CA file]
// With a CA file the session is FTP over TLS, the server's certificate
// checked against it.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "ftp/byte_stream.h"
#include "ftp/ftp_client.h"
#include "ftp/tls_channel.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s host port user password remote local [cafile]\n", argv[0]);
    return 2;
  }
  try {
    vanta::FtpClient ftp;
    ftp.Host = argv[1];
    ftp.Port = std::stoi(argv[2]);
    ftp.Username = argv[3];
    ftp.Password = argv[4];
    ftp.Passive = true;
    if (argc == 8) ftp.Tls = std::make_shared<vanta::TlsClientContext>(argv[7]);
    std::int64_t last = 0;
    ftp.OnWork = [&last](vanta::WorkMode, std::int64_t count) { last = count; };
    ftp.Connect(true);
    const std::unique_ptr<vanta::FileOutputStream> file =
        vanta::FileOutputStream::Create(vanta::RealFileSystem(), argv[6]);
    ftp.Get(argv[5], *file);
    ftp.Disconnect();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
