#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

// Real web servers on loopback for the HTTP tests: nginx serving a folder
// (plain or over TLS), and squid as a proxy that asks for a user name and
// password. Each starts in its constructor on a free port and raises
// std::runtime_error when it cannot; the destructor stops it.
namespace vanta::test {

struct NginxOptions {
  // With a certificate: HTTPS only.
  std::optional<FtpServerTls> tls{};
  // The most bytes a second per connection (nginx's limit_rate); 0: none.
  std::size_t limitRate = 0;
};

class NginxServer {
 public:
  explicit NginxServer(const std::filesystem::path& root, NginxOptions options = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" (or http://).
  std::string BaseUrl() const;
  // The access log so far: one line a request, "<request line> <status> <bytes sent> <range header>".
  std::string AccessLog() const;

 private:
  TempDir dir_;
  bool tls_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

// squid on loopback, asking every client for `user` and `password` (basic
// authentication checked by basic_ncsa_auth against an htpasswd file).
class SquidProxy {
 public:
  SquidProxy(const std::string& user, const std::string& password);
  ~SquidProxy();
  SquidProxy(const SquidProxy&) = delete;
  SquidProxy& operator=(const SquidProxy&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string Url() const;
  // squid's access log so far.
  std::string AccessLog() const;

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();
// Whether something accepts connections on 127.0.0.1:`port`.
bool AcceptsOnLoopback(int port);

}  // namespace vanta::test
