/*
 * Starts pyftpdlib as a /usr/bin/python3 child with its stdout on a pipe, takes the port from the
 * first line the child prints, and waits until that port accepts on loopback, all within one
 * 30-second deadline. On failure the child is killed and reaped before the throw. The destructor
 * sends SIGTERM, falls back to SIGKILL after two seconds, and then reaps the child.
 */
#include "tests/support/ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/web_servers.h"

extern char** environ;

namespace vanta::test {

FtpServer::FtpServer(const std::filesystem::path& root, std::string user, std::string password, bool gmtTimes,
                     const std::optional<FtpServerTls>& tls)
    : user_(std::move(user)), password_(std::move(password)) {
  int out[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 copy on stdout drops the flag, so the
  // child still writes there.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("FtpServer: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string rootText = root.string();
  std::vector<std::string> args = {"/usr/bin/python3", VANTA_FTP_SERVER_SCRIPT, rootText, user_,
                                   password_,          gmtTimes ? "1" : "0"};
  if (tls) {
    args.insert(args.end(), {"0", tls->certFile.string(), tls->keyFile.string()});
  }
  std::vector<char*> argv;
  // argv points into the strings of args, which must outlive the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent then closes its write end, so read returns 0 once the child closes its stdout.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    pid_ = -1;
    throw std::runtime_error("FtpServer: cannot start /usr/bin/python3");
  }

  // The first line of the server's output is its port.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  try {
    // stoi stops at the newline, so "2121\n" gives 2121; empty or non-numeric output throws and
    // becomes port 0.
    port_ = std::stoi(line);
  } catch (const std::exception&) {
    port_ = 0;
  }
  while (port_ > 0 && !AcceptsOnLoopback(port_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ <= 0 || !AcceptsOnLoopback(port_)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("FtpServer: pyftpdlib did not start (is python3-pyftpdlib installed?)");
  }
}

FtpServer::~FtpServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  bool ended = false;
  try {
    // If waiting throws, ended stays false and SIGKILL follows.
    ended = ChildEndsWithin(pid_, std::chrono::seconds(2));
  } catch (const std::exception&) {
    // Without a way to wait, the server is stopped at once below.
  }
  if (!ended) ::kill(pid_, SIGKILL);
  // waitpid is retried on EINTR so that the child is always reaped.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vanta::test
