#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace vanta::test {

// A real FTP server (pyftpdlib, run by /usr/bin/python3) on 127.0.0.1 and a
// free port, serving `root` to one user with full rights. The constructor
// returns once the server accepts connections (it raises std::runtime_error
// when it cannot be started); the destructor stops it.
//
// Listings show local times (as a Windows server does), unless gmtTimes.
// With `tls` the server requires explicit FTP over TLS (AUTH TLS, then TLS on
// every data connection) and presents the given certificate.
struct FtpServerTls {
  std::filesystem::path certFile;  // PEM
  std::filesystem::path keyFile;   // PEM, without a password
};

class FtpServer {
 public:
  explicit FtpServer(const std::filesystem::path& root, std::string user = "ftpuser",
                     std::string password = "ftp-test-pass", bool gmtTimes = false,
                     const std::optional<FtpServerTls>& tls = std::nullopt);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

 private:
  std::string host_ = "127.0.0.1";
  std::string user_;
  std::string password_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vanta::test
