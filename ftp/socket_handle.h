#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ftp/byte_channel.h"
#include "ftp/connection_events.h"
#include "ftp/socket_api.h"
#include "ftp/tls_channel.h"

// The object that owns a connection's socket. It is the one place that calls
// the socket: interrupted calls are retried, short sends continued, every
// wait is bounded and made in short slices, and failures come back as
// Windows Sockets numbers. Once secured with TLS, SendAll and Receive move
// the bytes through the TLS channel, with the same time limits and slices.
// kWsaTimedOut (ftp/byte_channel.h) is returned (negated by Receive) when the
// time limit ran out.
namespace vanta {

class SocketHandle {
 public:
  // `onStatus` receives hsResolving and hsConnecting during Connect.
  SocketHandle(SocketApi& api, StatusEvent onStatus);
  ~SocketHandle();  // closes the socket
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  // Called at least every kKeepAliveSlice while a call of this handle
  // waits or moves data (the window keeps painting there). Whatever it
  // raises leaves the call unfinished and propagates; the socket stays as it
  // was, so the owner decides whether to close it.
  std::function<void()> KeepAlive;
  static constexpr std::chrono::milliseconds kKeepAliveSlice{50};

  // Creates a socket and connects it to `host` and `port`. "LOCALHOST" (any
  // case) means 127.0.0.1, four dot-separated numbers are used as given, any
  // other name is looked up (status hsResolving first). Raises
  // InvalidSocketError when no socket can be made, ConnectTimeoutError when the
  // lookup and the connection together take longer than `timeout` (0: the
  // system's own limits),
  // SocketError (11001 for an unknown host, the connect's error
  // otherwise). On any failure the socket is closed.
  void Connect(const std::string& host, int port, std::chrono::milliseconds timeout = {});

  bool IsOpen() const { return fd_ >= 0; }
  // Closes the socket; a TLS channel first sends its closing alert when the
  // socket takes it at once (nothing is waited for).
  void Close();

  // Runs the TLS client handshake on the open socket, verifying the server's
  // certificate against `context` and `hostName`, within `timeout` (0: no
  // limit), with KeepAlive between the slices of its waits. With
  // `resumeFrom` (the control connection's handle) it offers that
  // connection's session. Raises a TLS failure (the socket stays open: the owner
  // closes it) and whatever KeepAlive raises. From then on every byte is
  // encrypted; Receive and SendAll may also raise kTlsBroken
  // for a damaged or cut TLS stream.
  void StartTls(const TlsClientContext& context, const std::string& hostName, std::chrono::milliseconds timeout,
                const SocketHandle* resumeFrom = nullptr);
  bool Secured() const { return tls_ != nullptr; }
  // The server certificate's subject (TlsChannel::PeerSubject); empty
  // without TLS.
  std::string PeerSubject() const { return tls_ ? tls_->PeerSubject() : std::string(); }

  // Sends every byte, waiting at most `timeout` (0: no limit) each time
  // the socket cannot take more. 0 on success, or the Windows Sockets number
  // (kWsaTimedOut when the limit ran out).
  int SendAll(const char* data, std::size_t size, std::chrono::milliseconds timeout = {});
  // Receives up to `size` bytes, waiting at most `timeout` (0: no limit)
  // for the first: the count (0 when the peer has closed), or minus the
  // Windows Sockets number (-kWsaTimedOut when the limit ran out).
  long Receive(char* data, std::size_t size, std::chrono::milliseconds timeout = {});
  // Whether bytes (or the peer's close) can be received within `timeout`.
  // Raises only what KeepAlive raises.
  bool WaitReadable(std::chrono::milliseconds timeout);

  // The peer's address of the last successful Connect.
  Ipv4Address PeerAddress() const { return peer_; }

 private:
  using Clock = std::chrono::steady_clock;

  // The address of `host`; the lookup ends by `deadline` (ConnectTimeoutError
  // naming `timeout`).
  Ipv4Address ResolveHost(const std::string& host, Deadline deadline, std::chrono::milliseconds timeout);
  // Waits until the socket is ready, in slices, calling KeepAlive between
  // them: 1 ready, 0 time up, or minus the errno of a failed wait.
  int WaitReady(bool forWrite, std::chrono::milliseconds timeout);
  void KeepAliveIfDue();

  SocketApi& api_;
  StatusEvent onStatus_;
  int fd_ = -1;
  Ipv4Address peer_ = 0;
  Clock::time_point lastKeepAlive_ = Clock::now();
  std::unique_ptr<TlsChannel> tls_;
};

}  // namespace vanta
