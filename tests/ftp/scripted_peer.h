#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vanta::test {

// One accepted loopback connection on the peer's side. Reads give up after
// ten seconds so that a broken test cannot hang.
class PeerSocket {
 public:
  explicit PeerSocket(int fd = -1);
  ~PeerSocket();
  PeerSocket(PeerSocket&& other) noexcept;
  PeerSocket& operator=(PeerSocket&& other) noexcept;

  // Sends every byte; false when the client went away first.
  bool Send(std::string_view bytes);
  // The next line without its CR LF; empty at end of stream.
  std::string ReadLine();
  // Every byte still to come, up to the end of the stream (or the read
  // limit); binary data is safe here, unlike with ReadLine.
  std::string ReadToEnd();
  void Close();
  // Closes with a reset instead of an orderly close.
  void Reset();

 private:
  int fd_;
  std::string buffer_;
};

// A listening loopback socket on a free port.
class PeerListener {
 public:
  PeerListener();
  ~PeerListener();
  PeerListener(const PeerListener&) = delete;
  PeerListener& operator=(const PeerListener&) = delete;
  int Port() const { return port_; }
  PeerSocket Accept();
  void Close();

 private:
  int fd_;
  int port_ = 0;
};

// An FTP server whose every reply a test writes by hand: `script` runs on a
// thread of its own with the accepted control connection. Declare the peer
// before the client under test, so that the client is closed first.
class ScriptedPeer {
 public:
  class Session {
   public:
    Session(PeerSocket& control, PeerListener& data, PeerListener* controlListener = nullptr)
        : control(control), data_(data), controlListener_(controlListener) {}
    PeerSocket& control;
    // Accepts the client's next control connection in place of `control`
    // (a client that reconnects).
    void AcceptNewControl();
    // A 227 reply (with CR LF) naming the data listener's port.
    std::string PassiveReply(const std::string& host = "127,0,0,1") const;
    PeerSocket AcceptData() { return data_.Accept(); }
    // Answers the client's PASV with PassiveReply() and accepts its data
    // connection.
    PeerSocket OpenPassiveData();
    // Sends `line` and CR LF on the control connection.
    void Reply(std::string_view line);
    // Reads a command and checks it is `expected`.
    void Expect(const std::string& expected);
    // The greeting and the login of user "u" with password "p" as the
    // client's Connect runs it (USER, PASS, TYPE I, SYST), all accepted.
    void GreetAndLogIn();

   private:
    PeerListener& data_;
    PeerListener* controlListener_;
  };
  using Script = std::function<void(Session&)>;

  explicit ScriptedPeer(Script script);
  ~ScriptedPeer();
  int Port() const { return control_.Port(); }
  void Join();

 private:
  PeerListener control_;
  PeerListener data_;
  std::thread thread_;
};

// A loopback port on which nothing listens.
int UnusedPort();

}  // namespace vanta::test
