#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ftp/byte_stream.h"
#include "ftp/connection_events.h"
#include "ftp/ftp_reply.h"
#include "ftp/socket_api.h"
#include "ftp/socket_handle.h"

// One blocking TCP byte stream: lines, numbered replies, command lines and
// reading until the peer closes. Every wait on the network is bounded by
// ReadTimeout (when set) and made in short slices during which KeepAlive
// runs. Errors are those of ftp/network_errors.h.
namespace vanta {

enum MaxLineAction { maException, maSplit };

class TcpConnection : public ConnectionEvents {
 public:
  explicit TcpConnection(SocketApi& api = RealSocketApi());
  ~TcpConnection() override;

  // Connection objects alive in the process (kept under a lock).
  static int LiveConnectionCount();

  std::size_t MaxLineLength = 16384;
  MaxLineAction maxLineAction = maException;
  std::size_t RecvBufferSize = 32768;
  std::size_t SendBufferSize = 32768;
  std::function<void()> OnDisconnected;
  // The longest wait for the peer to send (or take) data:
  // a line, a reply, the next piece of a stream. 0 waits without limit. When
  // it runs out, ReadTimeoutError is raised; a reply that does not come in time
  // also closes the connection (a late reply would put it out of step).
  std::chrono::milliseconds ReadTimeout{0};
  // The least rate, in bytes per second, at which ReadStream must receive,
  // measured over windows of ReadTimeout (see MinimumRate); 0, or no
  // ReadTimeout, accepts any rate.
  std::uint32_t MinRateBytesPerSecond = 0;
  // Runs between the slices of every wait and while a stream moves, at least
  // every 50 ms (the window paints and takes clicks there). Whatever it
  // raises propagates out of the operation under way.
  std::function<void()> KeepAlive;

  // A multi-line reply may hold at most this many lines and bytes (blank
  // lines included); a longer one closes the connection and raises
  // ReplyTooLongError.
  static constexpr std::size_t kMaxReplyLines = 10000;
  static constexpr std::size_t kMaxReplyBytes = 1 << 20;
  // A stream is received in pieces of up to this many bytes.
  static constexpr std::size_t kStreamReceiveSize = 1 << 20;

  // One line, up to LF, without the LF and a CR just before it. Raises
  // LineTooLongError for a line over MaxLineLength bytes (with
  // maException), ConnectionClosedError when the peer closed before a whole
  // line came, NotConnectedError without a connection, SocketError.
  std::string ReadLn();

  // Reads one reply into LastCmdResult and returns its code. With a non-empty
  // `allowed`, a code not in it raises ReplyError. A reply over
  // kMaxReplyLines or kMaxReplyBytes, or one that does not come within
  // ReadTimeout, closes the connection and raises ReplyTooLongError or
  // ReadTimeoutError.
  int GetResponse(std::initializer_list<int> allowed);
  // WriteLn(command), then GetResponse(allowed).
  int SendCmd(const std::string& command, std::initializer_list<int> allowed);
  // Sends `text` and CR LF. Raises NotConnectedError, ConnectionClosedError
  // (the peer has closed) or SocketError.
  void WriteLn(const std::string& text);

  // Moves everything the peer sends, until it closes, to `dest`, with
  // OnWorkBegin (0), OnWork once per full block of RecvBufferSize bytes and
  // OnWorkEnd (also when a read fails; the error then propagates). The bytes
  // are received up to kStreamReceiveSize at a time and every whole block
  // received is written in one call; the last part block when the peer
  // closes. Finally cuts `dest` at its position. A stream slower than
  // MinRateBytesPerSecond raises SlowTransferError; what `dest.Write` raises
  // stops the stream and propagates (the connection is left as it is).
  void ReadStream(OutputStream& dest);

  // Whether a reply (or the peer's close) is already buffered or arrives
  // within `timeout`. Raises only what KeepAlive raises.
  bool ReplyPending(std::chrono::milliseconds timeout);

  // Statuses hsDisconnecting and hsDisconnected always; closes the socket
  // when there is one. Nothing is sent.
  virtual void Disconnect();
  // Whether the socket is open. A close by the peer that a read has noticed
  // closes the socket here (status hsDisconnected).
  bool Connected();

  // Switches the open connection to TLS (see SocketHandle::StartTls),
  // checking the certificate against `hostName`, within ReadTimeout. With
  // `resumeFrom`, offers that connection's TLS session (data connections of
  // a secured control connection). Bytes the peer sent in the clear and
  // that are still unread cannot be told from what an attacker put there:
  // they close the connection and raise kTlsBroken. Any failure closes the
  // connection and raises a TLS failure (platform/error.h).
  void SecureConnection(const TlsClientContext& context, const std::string& hostName,
                        const TcpConnection* resumeFrom = nullptr);
  bool Secured() const { return socket_ && socket_->Secured(); }
  // The server certificate's subject once secured; empty otherwise.
  std::string PeerSubject() const { return socket_ ? socket_->PeerSubject() : std::string(); }

  const FtpReply& LastCmdResult() const { return lastCmdResult_; }
  const FtpReply& Greeting() const { return greeting_; }

 protected:
  // Replaces the socket handler for a new connection (see TcpClient).
  SocketHandle& PrepareSocket();
  SocketHandle* Socket() { return socket_.get(); }
  SocketApi& Api() { return api_; }
  FtpReply& MutableGreeting() { return greeting_; }

 private:
  std::size_t Buffered() const { return inTail_ - inHead_; }
  void Consume(std::size_t n);
  // Receives up to `max` bytes into the input buffer. False when the peer has
  // closed (the closed flag is then set).
  bool ReadFromStack(std::size_t max);
  void CheckWritable();
  struct ReplyBudget {
    std::size_t lines = 0;
    std::size_t bytes = 0;
  };
  // One line of a reply, trimmed, counted against `budget`.
  std::string ReadReplyLine(ReplyBudget& budget);
  void CheckReadable();

  SocketApi& api_;
  std::unique_ptr<SocketHandle> socket_;
  std::vector<char> inBuffer_;
  std::size_t inHead_ = 0;
  std::size_t inTail_ = 0;
  bool closedGracefully_ = false;
  FtpReply lastCmdResult_;
  FtpReply greeting_;
};

}  // namespace vanta
