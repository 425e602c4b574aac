#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ftp/byte_channel.h"
#include "ftp/socket_api.h"
#include "ftp/socket_wait.h"
#include "platform/error.h"

// FTP over TLS, client side (OpenSSL): the trust a server's certificate must
// meet, and the encrypted channel over an already connected socket.
struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

namespace vanta {

struct TlsSocketBio;
struct TlsSessionStore;

// A TLS failure is an Error whose message (Windows-1252, Portuguese) names
// the server and the reason, e.g. "Certificado do servidor 127.0.0.1 não é
// confiável: ...", and whose code is one of the TLS codes of
// platform/error.h (kTlsHandshake, kTlsUntrusted, kTlsWrongHost,
// kTlsTimedOut, kTlsBroken), or kConfiguration for a CA file that cannot be
// used.

// Client settings shared by every connection of a session: TLS 1.2 or later,
// the server's certificate verified against the system's trust store or the
// given CA file, and the client-side session cache that lets data
// connections resume the control connection's session.
class TlsClientContext {
 public:
  // `caFile` is a host path of PEM certificates; empty means the system's
  // trust store. The file is read by the program itself, only when it is a
  // regular file and without blocking (platform/regular_file.h), and its
  // bytes are handed to OpenSSL. Raises an Error (kConfiguration) when the
  // file cannot be read or holds no usable certificate; its message names the
  // file as `shownName` (the host path when empty).
  explicit TlsClientContext(const std::filesystem::path& caFile = {}, const std::string& shownName = {});
  // The same from setting FtpCaFile: a Windows path mapped with HostPath, or
  // none for the system's trust store. A name that is not a readable regular
  // file raises a configuration error naming the setting and the file (a FIFO
  // or a device never blocks); a file without a usable certificate raises
  // an Error (kConfiguration) too.
  static std::unique_ptr<TlsClientContext> FromSetting(const std::optional<std::string>& ftpCaFile);
  ~TlsClientContext();
  TlsClientContext(const TlsClientContext&) = delete;
  TlsClientContext& operator=(const TlsClientContext&) = delete;

  ssl_ctx_st* Native() const { return ctx_; }

 private:
  // A context that trusts nothing yet. The public constructors delegate to
  // it, so that the destructor frees the context when they raise.
  struct NothingTrusted {};
  explicit TlsClientContext(NothingTrusted);
  // Trusts the certificates of the PEM bytes `pem`; raises an Error
  // (kConfiguration) naming `shownName` when none can be taken.
  void TrustPem(const std::string& pem, const std::string& shownName);

  ssl_ctx_st* ctx_;
};

// One TLS connection. Bytes go through `api`'s Send and Receive on the
// socket, which the caller keeps owning and closes after the channel is gone
// (the socket is switched to non-blocking mode). Read and Write follow
// ByteChannel; in addition they raise an Error (kTlsBroken) when the TLS
// stream itself fails, including a peer that closes without TLS's closing
// alert (a possibly cut transfer, never taken for an orderly end).
class TlsChannel : public ByteChannel {
 public:
  // Runs the client handshake on the connected socket `fd` by `deadline`,
  // verifying the certificate against `context` and `hostName` (a DNS name,
  // checked against the certificate's names, or an IPv4 address, checked
  // against its addresses). With `resumeFrom` (the control connection's
  // channel), offers a session of that connection, as FTP servers expect of
  // data connections; sessions are shared by the control channel and the
  // data channels made from it (a TLS 1.3 ticket is offered once; tickets
  // that data connections receive serve the next ones). Raises a TLS failure: kTlsTimedOut, kTlsWrongHost,
  // kTlsUntrusted or kTlsHandshake. Nothing is sent over the
  // channel before the server's certificate has been accepted.
  // `keepAlive`, when given, runs between the slices of every wait of the
  // channel (at most kKeepAliveSliceMs apart), during the handshake and
  // later; whatever it raises leaves the operation unfinished and
  // propagates (the channel is then only fit to be destroyed).
  static std::unique_ptr<TlsChannel> Handshake(const TlsClientContext& context, SocketApi& api, int fd,
                                               const std::string& hostName, Deadline deadline,
                                               const TlsChannel* resumeFrom = nullptr,
                                               std::function<void()> keepAlive = {});
  static constexpr int kKeepAliveSliceMs = 50;
  ~TlsChannel() override;
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  long Read(char* data, std::size_t size, Deadline deadline) override;
  int Write(const char* data, std::size_t size, Deadline deadline) override;

  // Sends TLS's closing alert without waiting for the peer's: 0, or a
  // Windows Sockets number (kWsaTimedOut by `deadline`). The socket may then
  // be closed.
  int Shutdown(Deadline deadline);

  // Whether decrypted bytes are waiting to be read (a read returns them
  // without waiting on the socket).
  bool HasPendingBytes() const;

  // Whether the handshake resumed `resumeFrom`'s session.
  bool SessionReused() const;
  // "TLSv1.3", "TLSv1.2".
  std::string ProtocolVersion() const;
  // The subject of the server's certificate, as RFC 2253 writes a name
  // ("CN=ftp.exemplo.com.br,O=..."); empty when there is none.
  std::string PeerSubject() const;

 private:
  friend class TlsClientContext;  // installs OnNewSession
  TlsChannel(SocketApi& api, int fd, std::string hostName);
  void RunHandshake(const TlsClientContext& context, Deadline deadline, const TlsChannel* resumeFrom);
  [[noreturn]] void RaiseHandshakeFailure(int sslError);
  // Waits as OpenSSL asked after `sslError` (want read / want write); 0, or
  // the Windows Sockets number of the failed wait or of the socket's error;
  // -1 when `sslError` is no wait.
  int WaitAsAsked(int sslError, Deadline deadline);
  // WaitForSocket in slices with keepAlive_ between them.
  int WaitSliced(SocketDirection direction, Deadline deadline);
  // The socket error behind OpenSSL's "syscall" failure, as a Windows
  // Sockets number; 0 when there was none.
  int SocketFailure() const;
  void ClearErrors();
  [[noreturn]] void RaiseProtocolError();
  static int OnNewSession(ssl_st* ssl, ssl_session_st* session);

  SocketApi& api_;
  int fd_;
  std::string hostName_;
  std::unique_ptr<TlsSocketBio> bioState_;
  ssl_st* ssl_ = nullptr;
  std::shared_ptr<TlsSessionStore> sessions_;
  std::function<void()> keepAlive_;
};

}  // namespace vanta
