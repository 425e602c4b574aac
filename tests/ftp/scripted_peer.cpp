/*
 * Runs a hand-scripted FTP server on loopback for tests. PeerListener binds a loopback socket to a
 * port the kernel picks and accepts connections, and PeerSocket sends and reads lines or raw bytes
 * on one accepted connection. ScriptedPeer owns a control listener and a data listener; its thread
 * accepts the first control connection and hands a Session, which refers to these, to the test's
 * script. Session's helpers read commands with Expect, answer with Reply and set up passive data
 * connections. Every blocking call has a ten-second receive timeout, so a test that stalls gets
 * empty reads instead of hanging.
 */
#include "tests/ftp/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace vanta::test {

PeerSocket::PeerSocket(int fd) : fd_(fd) {
  if (fd_ >= 0) {
    // With this timeout a recv that waits too long fails, and ReadLine and ReadToEnd then return
    // what they have, for ReadLine an empty line.
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
}

PeerSocket::~PeerSocket() { Close(); }

// The moved-from socket gets -1, so its destructor closes nothing that the new owner now holds.
PeerSocket::PeerSocket(PeerSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept {
  if (this != &other) {
    // The socket held before the assignment is closed first, so its descriptor does not leak.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

bool PeerSocket::Send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the client went away; the test's checks will tell
    // A short send leaves the rest in `bytes` for the next pass of the loop.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return bytes.empty();
}

// Bytes after the first LF stay in buffer_ for the next call. An empty result can mean a blank
// line, the end of the stream, an error or the timeout; callers cannot tell these apart.
std::string PeerSocket::ReadLine() {
  for (;;) {
    const auto lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[4096];
    // A closed or never-accepted socket reads as the end of the stream.
    const ssize_t n = fd_ < 0 ? 0 : ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string PeerSocket::ReadToEnd() {
  // Starts with whatever ReadLine already buffered, so no byte read ahead is lost.
  std::string all = std::exchange(buffer_, {});
  for (;;) {
    char chunk[4096];
    const ssize_t n = fd_ < 0 ? 0 : ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(chunk, static_cast<std::size_t>(n));
  }
}

void PeerSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PeerSocket::Reset() {
  if (fd_ < 0) return;
  // Lingering on with a zero timeout makes the close send a reset instead of the usual orderly
  // shutdown.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

// Port 0 in the address below lets the kernel choose a free port, which getsockname then reports.
PeerListener::PeerListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 4) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    throw std::runtime_error("PeerListener: cannot listen on loopback");
  }
  port_ = ntohs(sa.sin_port);
  // On Linux this timeout also bounds accept, so Accept returns a PeerSocket holding -1 when no
  // client comes within ten seconds.
  timeval tv{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

PeerListener::~PeerListener() { Close(); }

void PeerListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Only EINTR is retried. Any other failure gives a PeerSocket with fd -1, on which sends return
// false and reads return empty.
PeerSocket PeerListener::Accept() {
  int fd;
  do {
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return PeerSocket(fd);
}

std::string ScriptedPeer::Session::PassiveReply(const std::string& host) const {
  const int port = data_.Port();
  // The port goes out as two bytes: for port 40000 that is 156,64, since 156 * 256 + 64 = 40000.
  return "227 Entering Passive Mode (" + host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256) +
         ").\r\n";
}

void ScriptedPeer::Session::Reply(std::string_view line) { control.Send(std::string(line) + "\r\n"); }

PeerSocket ScriptedPeer::Session::OpenPassiveData() {
  Expect("PASV");
  control.Send(PassiveReply());
  return AcceptData();
}

void ScriptedPeer::Session::AcceptNewControl() {
  // Without a control listener the call does nothing. ScriptedPeer always passes its own.
  if (controlListener_ != nullptr) control = controlListener_->Accept();
}

// A mismatch is recorded as a non-fatal failure and the script goes on.
void ScriptedPeer::Session::Expect(const std::string& expected) { EXPECT_EQ(control.ReadLine(), expected); }

void ScriptedPeer::Session::GreetAndLogIn() {
  // The order is the one the client's Connect uses; a client that sends these commands in another
  // order fails the Expect calls.
  Reply("220 Scripted server");
  Expect("USER u");
  Reply("331 Password please");
  Expect("PASS p");
  Reply("230 Welcome");
  Expect("TYPE I");
  Reply("200 Binary");
  Expect("SYST");
  Reply("215 UNIX Type: L8");
}

ScriptedPeer::ScriptedPeer(Script script) {
  // The script is moved into the thread. The listeners it uses are members of this object, so the
  // peer must outlive the thread, which the destructor's Join ensures.
  thread_ = std::thread([this, script = std::move(script)] {
    // The control socket lives on the thread's stack and is closed when the script returns.
    PeerSocket control = control_.Accept();
    Session session(control, data_, &control_);
    script(session);
  });
}

ScriptedPeer::~ScriptedPeer() { Join(); }

// The joinable check lets a test Join early and the destructor call Join again.
void ScriptedPeer::Join() {
  if (thread_.joinable()) thread_.join();
}

int UnusedPort() {
  PeerListener listener;
  // The listener is closed right after its port is read, so that port is then free with nothing
  // listening on it.
  const int port = listener.Port();
  listener.Close();
  return port;
}

}  // namespace vanta::test
