#include "tests/support/web_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

// The parent's environment is passed on, so PATH and the locale reach the server.
extern char** environ;

namespace vanta::test {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `args` with its output and errors into `log`; -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child never reads the test's stdin.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Added after the open, so stderr goes to the same log as stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // posix_spawn wants non-const char*. The copies stay alive until the call returns.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a full path.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number rather than setting errno; any failure here gives -1.
  return rc == 0 ? pid : -1;
}

bool Exited(pid_t pid) {
  int status = 0;
  // Non-blocking, and it reaps the child once it has ended.
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Waits until the server accepts on `port`; false when it ended or took too long.
bool AwaitListening(pid_t pid, int port) {
  // Up to 30 s, probed every 20 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AcceptsOnLoopback(port)) return true;
    // Checked after each failed probe, so a server that quits on a bad configuration fails at once
    // instead of waiting out the deadline.
    if (Exited(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void Stop(pid_t& pid, int signal) {
  // A pid of -1 means already stopped, so calling Stop again does nothing.
  if (pid <= 0) return;
  ::kill(pid, signal);
  // 100 × 20 ms gives the server two seconds to end on `signal` before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  // Blocks until the killed child is reaped, retrying when interrupted by a signal.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
}

// Starts a server on a free port, trying other ports when the one picked was
// taken before the server bound it. `start(port)` spawns it.
template <typename Start>
int StartOnFreePort(pid_t& pid, Start start) {
  // The port from FreeLoopbackPort is free only when probed, so another process may take it before
  // the server binds. Each of the 5 attempts picks a new port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = FreeLoopbackPort();
    pid = start(port);
    if (pid > 0 && AwaitListening(pid, port)) return port;
    // A server that never listened is killed before the next port is tried.
    if (pid > 0) Stop(pid, SIGKILL);
  }
  // 0 means every attempt failed; the constructors raise on it.
  return 0;
}

std::string NginxConfig(const std::filesystem::path& dir, const std::filesystem::path& root, int port,
                        const NginxOptions& options) {
  std::ostringstream conf;
  // Without daemon or master process, the spawned pid is the server itself, so signals and waitpid
  // reach it.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "pid " << (dir / "nginx.pid").string() << ";\n"
       << "error_log " << (dir / "error.log").string() << ";\n"
       << "events { worker_connections 1024; }\n"
       << "http {\n"
       << "  default_type application/octet-stream;\n"
       << "  sendfile on;\n"
       << "  log_format vanta escape=none '$request $status $body_bytes_sent \"$http_range\" \"$http_if_range\"';\n"
       << "  access_log " << (dir / "access.log").string() << " vanta;\n";
  // Temporary paths live in the private folder, so nginx needs no write access to its default
  // system folders.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf << "  " << temp << "_temp_path " << (dir / temp).string() << ";\n";
  conf << "  server {\n"
       << "    listen 127.0.0.1:" << port << (options.tls ? " ssl" : "") << ";\n"
       << "    root " << root.string() << ";\n";
  if (options.tls) {
    conf << "    ssl_certificate " << options.tls->certFile.string() << ";\n"
         << "    ssl_certificate_key " << options.tls->keyFile.string() << ";\n";
  }
  // Rate limiting is left out unless a positive limit is given.
  if (options.limitRate > 0) conf << "    limit_rate " << options.limitRate << ";\n";
  conf << "  }\n}\n";
  return conf.str();
}

std::string SquidConfig(const std::filesystem::path& dir, int port) {
  std::ostringstream conf;
  // Caching is off and every request needs basic authentication checked against the htpasswd file.
  // A shutdown lifetime of 0 lets SIGTERM stop squid without a grace period.
  conf << "http_port 127.0.0.1:" << port << "\n"
       << "pid_filename " << (dir / "squid.pid").string() << "\n"
       << "cache_log " << (dir / "cache.log").string() << "\n"
       << "access_log stdio:" << (dir / "access.log").string() << "\n"
       << "coredump_dir " << dir.string() << "\n"
       << "cache deny all\ncache_mem 8 MB\npinger_enable off\nshutdown_lifetime 0 seconds\n"
       << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << (dir / "passwd").string() << "\n"
       << "auth_param basic realm vanta\n"
       << "acl authed proxy_auth REQUIRED\n"
       << "http_access allow authed\nhttp_access deny all\n";
  return conf.str();
}

}  // namespace

int FreeLoopbackPort() {
  // Binding port 0 makes the kernel choose a free port, which getsockname then reads back.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("FreeLoopbackPort: socket failed");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("FreeLoopbackPort: bind failed");
  }
  ::close(fd);
  return ntohs(sa.sin_port);
}

bool AcceptsOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Succeeds only when something listens. The connection is closed straight away.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

NginxServer::NginxServer(const std::filesystem::path& root, NginxOptions options) : tls_(options.tls.has_value()) {
  const std::filesystem::path dir = dir_.path();
  // The configuration is rewritten for each attempted port before spawning.
  port_ = StartOnFreePort(pid_, [&](int port) {
    // The temporary stream is flushed and closed at the end of this statement, before nginx reads
    // the file.
    std::ofstream(dir / "nginx.conf") << NginxConfig(dir, root, port, options);
    return Spawn({"/usr/sbin/nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string(), "-e",
                  (dir / "error.log").string()},
                 dir / "output.log");
  });
  // Both logs are added to the error, since nginx reports some failures in error.log and others on
  // its output.
  if (port_ == 0)
    throw std::runtime_error("NginxServer: nginx did not start (is nginx installed?): " +
                             ReadWhole(dir / "error.log") + ReadWhole(dir / "output.log"));
}

// SIGQUIT asks nginx for a graceful shutdown; Stop kills it if that takes over two seconds.
NginxServer::~NginxServer() { Stop(pid_, SIGQUIT); }

std::string NginxServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string NginxServer::AccessLog() const { return ReadWhole(dir_.path() / "access.log"); }

SquidProxy::SquidProxy(const std::string& user, const std::string& password) {
  const std::filesystem::path dir = dir_.path();
  // squid leaves root for its own user, which must reach its files here.
  ::chmod(dir.c_str(), 0777);
  // -b takes the password from the command line and -c creates the file.
  const pid_t htpasswd = Spawn({"/usr/bin/htpasswd", "-bc", (dir / "passwd").string(), user, password},
                               dir / "output.log");
  int status = 0;
  // htpasswd must finish with status 0 before squid starts, because the configuration points at
  // its file.
  if (htpasswd <= 0 || ::waitpid(htpasswd, &status, 0) != htpasswd || status != 0)
    throw std::runtime_error("SquidProxy: htpasswd failed (is apache2-utils installed?)");
  ::chmod((dir / "passwd").c_str(), 0644);
  port_ = StartOnFreePort(pid_, [&](int port) {
    std::ofstream(dir / "squid.conf") << SquidConfig(dir, port);
    return Spawn({"/usr/sbin/squid", "-N", "-f", (dir / "squid.conf").string()}, dir / "output.log");
  });
  if (port_ == 0)
    throw std::runtime_error("SquidProxy: squid did not start (is squid installed?): " +
                             ReadWhole(dir / "cache.log") + ReadWhole(dir / "output.log"));
}

// With shutdown_lifetime 0, SIGTERM stops squid at once.
SquidProxy::~SquidProxy() { Stop(pid_, SIGTERM); }

std::string SquidProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string SquidProxy::AccessLog() const { return ReadWhole(dir_.path() / "access.log"); }

}  // namespace vanta::test
