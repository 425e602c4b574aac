#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ftp/byte_stream.h"
#include "ftp/listing_parser.h"
#include "ftp/tcp_client.h"

// A blocking FTP client (RFC 959) over one control connection, with passive
// data connections for listings and retrievals. The control connection's
// ReadTimeout, ConnectTimeout and KeepAlive apply to every data connection.
namespace vanta {

enum FtpTransferType { ftASCII, ftBinary };

// The address and port of a PASV reply.
struct PassiveAddress {
  std::string Host;
  int Port = 0;
};

// Reads the first line of a 227 reply: the six comma-separated numbers
// between the first "(" and the first ")", or, without both brackets, after
// the last blank. Raises ConversionError "'<field>' is not a valid integer
// value" for a field that is not a number. Numbers that give no TCP port
// (below 0 or above 65535) give Port -1.
PassiveAddress ParsePassiveReply(const std::string& firstLine);

class FtpClient : public TcpClient {
 public:
  explicit FtpClient(SocketApi& api = RealSocketApi());
  ~FtpClient() override;

  std::string Username;
  std::string Password;
  // Only passive transfers are provided; a transfer with Passive false raises
  // FtpUnsupportedError.
  bool Passive = false;
  // FTP over explicit TLS (RFC 4217) when set: Connect secures the control
  // connection right after the greeting (AUTH TLS, the handshake with the
  // certificate checked against Host, PBSZ 0, PROT P), before USER and PASS,
  // and every data connection is secured after its command is sent,
  // resuming the control connection's session. There is no fallback to
  // plain FTP. Null: plain FTP.
  std::shared_ptr<const TlsClientContext> Tls;

  // TCP connect and greeting (220); with autoLogin also Login, TYPE and SYST,
  // then status ftpReady "Connection established". With Tls, a server that
  // refuses AUTH TLS or fails the TLS checks raises a TLS failure before any
  // user name or password is sent. On any failure the connection is closed
  // (hsDisconnecting, hsDisconnected) and the error propagates.
  void Connect(bool autoLogin, std::chrono::milliseconds timeout = {});
  void Connect(std::chrono::milliseconds timeout = {}) override { Connect(true, timeout); }

  // USER (230 or 331), then PASS (230) after 331.
  void Login();

  // Sends TYPE I / TYPE A (200) when the value changes while connected.
  void SetTransferType(FtpTransferType type);

  void ChangeDir(const std::string& dirName);  // CWD: 200, 250
  void ChangeDirUp();                          // CDUP: 200, 250
  // SIZE: the size of a 213 reply; -1 for any other reply or a size that
  // does not fit in 32 bits. Raises only for connection failures.
  std::int32_t Size(const std::string& fileName);

  // The most a listing may hold; a longer one fails with
  // ListingTooLongError.
  std::int64_t ListingMaxBytes = 16 * 1024 * 1024;
  std::size_t ListingMaxLines = 100000;

  // LIST (or NLST without details) over a data connection. On success the
  // lines replace ListResult and, when given, *dest, and DirectoryListing is
  // rebuilt on its next use. A failure leaves all three as they were. A
  // listing over ListingMaxBytes stops being read at the receive block that
  // passes the limit (the data connection is closed and the server's reply
  // read, or the session closed); one over ListingMaxLines is dropped
  // before its lines are kept. Both raise ListingTooLongError.
  void List(std::vector<std::string>* dest, const std::string& specifier = "", bool details = true);

  // RETR into a stream, from the start of the remote file.
  void Get(const std::string& sourceFile, OutputStream& dest);
  // RETR from byte `offset` of the remote file: "REST <offset>" (350) goes
  // between the data connection and RETR. The work notifications count the
  // whole file: they start at `offset`. A REST refused for good (5xx) raises
  // RestartRefusedError, and CanResume is false from then on; another
  // refusal raises ReplyError.
  void Get(const std::string& sourceFile, OutputStream& dest, std::int64_t offset);

  // Whether the server continues a retrieval from an offset: its FEAT reply
  // lists "REST STREAM". Asked once per connection, on first need; a FEAT
  // that is refused means no, and so does a REST refused for good. Raises
  // only for connection failures.
  bool CanResume();

  // Whether the last transfer ended with 426 or 450 (the server aborted it;
  // what arrived is in the destination, and the call returned normally), and
  // that reply.
  bool LastTransferAborted() const { return lastTransferAborted_; }
  const FtpReply& AbortReply() const { return abortReply_; }

  // How long a transfer's 426 or 450 waits for the server's second reply
  // (226 or 225) before NOOP is used to find the end of the transfer's
  // replies.
  static constexpr std::chrono::milliseconds kAbortFollowUp{1000};

  // The parsed items of ListResult, built on first use after each List.
  ListingItems& DirectoryListing();

  const std::vector<std::string>& ListResult() const { return listResult_; }
  const FtpReply& LoginMsg() const { return loginMsg_; }
  const std::string& SystemDesc() const { return systemDesc_; }

  // Clock for the listing parser (tests fix "now").
  std::function<DateTime()> ListClock;

 private:
  void SendTransferType();
  // AUTH TLS, the handshake, PBSZ 0 and PROT P.
  void SecureControlConnection();
  // Sends the transfer command and reads its preliminary reply; with Tls,
  // secures `data` in between (servers start TLS on the data connection
  // once the command came). `accepted` tells the caller whether the server
  // took the command (and will end it with a reply of its own).
  void SendTransferCommand(const std::string& command, TcpClient& data, bool& accepted);
  PassiveAddress SendPassive();
  // After a failed data phase of an accepted transfer: reads and drops the
  // server's final reply (after 426 or 450 also the second one, see
  // ReadAbortFollowUp) when the control connection is still up; when that
  // fails, closes the connection, so that no later command reads a reply
  // that is not its own.
  void DiscardFinalReply() noexcept;
  // After 426 or 450: the second reply when it comes at once, otherwise
  // NOOP and the replies up to its 200. Anything else closes the session and
  // raises ReplyError.
  void ReadAbortFollowUp();
  // Disconnect when connected; never raises.
  void CloseQuietly() noexcept;
  // The common sequence of a transfer: data connection, command, data, final
  // reply, with statuses ftpTransfer, ftpReady (always) and ftpAborted.
  // With `offset` above 0, REST before the command.
  void InternalGet(const std::string& command, OutputStream& dest, std::int64_t offset = 0);
  // REST `offset`, expecting 350; see Get for what a refusal raises.
  void SendRestart(std::int64_t offset);

  FtpTransferType transferType_ = ftBinary;
  bool transferring_ = false;
  bool lastTransferAborted_ = false;
  // The answer of CanResume for this connection, once asked.
  std::optional<bool> canResume_;
  FtpReply abortReply_;
  FtpReply loginMsg_;
  std::string systemDesc_;
  std::vector<std::string> listResult_;
  std::unique_ptr<ListingItems> directoryListing_;
  std::unique_ptr<TcpClient> dataChannel_;
};

// Splits text into lines at LF, dropping a CR just before it; a final line
// break adds no empty line. Every other byte (a lone CR, a NUL) stays in its
// line, so that an entry whose name holds one is neither cut short nor split
// in two. More than `maxLines` lines raise ListingTooLongError.
std::vector<std::string> SplitTextLines(const std::string& text, std::size_t maxLines = SIZE_MAX);

}  // namespace vanta
