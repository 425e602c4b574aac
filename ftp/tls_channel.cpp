/*
 * Runs client-side TLS with OpenSSL over a socket reached only through SocketApi. A custom BIO
 * sends and receives through SocketApi and records, in TlsSocketBio, the last errno and whether
 * the peer closed, so failures can be reported precisely. TlsClientContext builds the SSL_CTX (TLS
 * 1.2 minimum, peer verification, an external client session cache) and loads CA certificates.
 * TlsChannel::Handshake sets up the BIO, the name check and an offered session, then loops on
 * SSL_connect, waiting as OpenSSL asks in slices that run keepAlive. Read, Write and Shutdown
 * follow the same loop; each failure becomes an Error code or a Windows Sockets number.
 */
#include "ftp/tls_channel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include "ftp/socket_errors.h"
#include "ftp/socket_wait.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/settings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

// What the socket BIO needs: the socket calls and the last failure's errno,
// kept because OpenSSL reports a socket failure only as "syscall".
struct TlsSocketBio {
  // Points at the channel's SocketApi and is not owned; set together with fd by the TlsChannel
  // constructor.
  SocketApi* api;
  int fd;
  int lastErrno = 0;
  bool endOfStream = false;  // the peer closed the socket
};

// The sessions the server gave a control connection and its data
// connections, newest last.
struct TlsSessionStore {
  // At most this many sessions are kept; Add frees the oldest when one more arrives.
  static constexpr std::size_t kKept = 8;
  std::deque<SSL_SESSION*> sessions;

  ~TlsSessionStore() {
    for (SSL_SESSION* s : sessions) SSL_SESSION_free(s);
  }
  // Takes over the reference the caller hands in; OnNewSession returns 1 so that OpenSSL leaves
  // that reference to the store.
  void Add(SSL_SESSION* session) {
    sessions.push_back(session);
    if (sessions.size() > kKept) {
      SSL_SESSION_free(sessions.front());
      sessions.pop_front();
    }
  }
  // The newest session, owned by the caller, or null. A TLS 1.3 ticket is
  // single-use (servers refuse a replay), so it leaves the store; an older
  // session may be resumed again and stays.
  SSL_SESSION* Take() {
    if (sessions.empty()) return nullptr;
    SSL_SESSION* session = sessions.back();
    // A popped TLS 1.3 session hands the store's own reference to the caller; otherwise up_ref
    // gives the caller a second reference and the store keeps its own.
    if (SSL_SESSION_get_protocol_version(session) == TLS1_3_VERSION) {
      sessions.pop_back();
    } else {
      SSL_SESSION_up_ref(session);
    }
    return session;
  }
};

namespace {

// The ex-data slot is allocated once per process; OnNewSession uses it to get from an SSL back to
// its TlsChannel.
int ChannelIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The last OpenSSL error's reason, e.g. "wrong version number".
std::string OpenSslReason() {
  // Peeks without removing, so callers clear the queue first (ERR_clear_error, ClearErrors) or an
  // older error would be reported.
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return "erro desconhecido";
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : "erro " + std::to_string(ERR_GET_REASON(code));
}

// The CA certificates named `shownName` (the system's when empty) cannot be
// used, for `reason`.
Error CaFileUnusable(const std::string& shownName, const std::string& reason) {
  return Error(ErrorCode::kConfiguration,
               "Certificados de autoridade inutilizáveis em "_cp1252 + shownName + ": " + reason);
}

// Why ReadRegularFile could not read a CA file.
std::string ReadFailure(int error) {
  if (error == ENOENT) return "arquivo não encontrado"_cp1252;
  if (error == kNotARegularFile) return "não é um arquivo comum"_cp1252;
  return SystemErrorMessageForErrno(error);
}

// Send returns a byte count or a negative errno. EINTR is retried; EAGAIN sets the retry flag so
// SSL_get_error yields WANT_WRITE and the channel waits; any other errno is stored for
// SocketFailure. Flags are cleared first so a stale retry flag never survives.
int BioWrite(BIO* bio, const char* data, int size) {
  auto* state = static_cast<TlsSocketBio*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    const long n = state->api->Send(state->fd, data, static_cast<std::size_t>(size));
    if (n >= 0) return static_cast<int>(n);
    if (n == -EINTR) continue;
    if (n == -EAGAIN) {
      BIO_set_retry_write(bio);
    } else {
      state->lastErrno = static_cast<int>(-n);
    }
    return -1;
  }
}

int BioRead(BIO* bio, char* data, int size) {
  auto* state = static_cast<TlsSocketBio*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    const long n = state->api->Receive(state->fd, data, static_cast<std::size_t>(size));
    // A zero from Receive means the peer closed; endOfStream lets BIO_CTRL_EOF report it.
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      state->endOfStream = true;
      return 0;
    }
    if (n == -EINTR) continue;
    if (n == -EAGAIN) {
      BIO_set_retry_read(bio);
    } else {
      state->lastErrno = static_cast<int>(-n);
    }
    return -1;
  }
}

// Flush succeeds trivially because writes go straight to the socket; every other control is
// reported unsupported.
long BioControl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:  // lets OpenSSL tell a cut stream from a socket error
      return static_cast<TlsSocketBio*>(BIO_get_data(bio))->endOfStream ? 1 : 0;
    default:
      return 0;
  }
}

// The BIO that sends through SocketApi (MSG_NOSIGNAL: a closed peer gives
// an error, never SIGPIPE). One method table for the process.
BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    // Built on first use and never freed; the index is combined with BIO_TYPE_SOURCE_SINK because
    // this BIO ends the chain.
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vanta socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    return m;
  }();
  return method;
}

}  // namespace

// A throw here happens only when no context exists, so nothing is left to free.
TlsClientContext::TlsClientContext(NothingTrusted) : ctx_(SSL_CTX_new(TLS_client_method())) {
  if (!ctx_) throw Error(ErrorCode::kTlsHandshake, "TLS indisponível: "_cp1252 + OpenSslReason());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // With no verify callback, a failed verification aborts the handshake; RaiseHandshakeFailure
  // then reads the stored result.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  // Sessions are kept by the channels themselves (see OnNewSession).
  SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx_, &TlsChannel::OnNewSession);
}

TlsClientContext::TlsClientContext(const std::filesystem::path& caFile, const std::string& shownName)
    : TlsClientContext(NothingTrusted{}) {
  // Cleared so that OpenSslReason reports only this load's failure.
  ERR_clear_error();
  if (caFile.empty()) {
    if (SSL_CTX_set_default_verify_paths(ctx_) != 1) throw CaFileUnusable("", OpenSslReason());
    return;
  }
  const std::string name = shownName.empty() ? ProgramName(caFile) : shownName;
  std::string pem;
  // ReadRegularFile gives 0 or an error number, kNotARegularFile included, which ReadFailure turns
  // into a message.
  if (const int error = ReadRegularFile(caFile, pem); error != 0) throw CaFileUnusable(name, ReadFailure(error));
  TrustPem(pem, name);
}

void TlsClientContext::TrustPem(const std::string& pem, const std::string& shownName) {
  ERR_clear_error();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // PEM_X509_INFO_read_bio collects every PEM item of the bytes; items without a certificate are
  // skipped below.
  STACK_OF(X509_INFO)* items = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!items) throw CaFileUnusable(shownName, OpenSslReason());
  X509_STORE* store = SSL_CTX_get_cert_store(ctx_);
  int trusted = 0;
  bool failed = false;
  // A single rejected certificate makes the whole file unusable even when others were added; a
  // file holding only non-certificate items leaves trusted at 0. Example: three certificates with
  // one rejected raise the OpenSSL reason.
  for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
    X509* certificate = sk_X509_INFO_value(items, i)->x509;
    if (!certificate) continue;
    if (X509_STORE_add_cert(store, certificate) == 1) {
      ++trusted;
    } else {
      failed = true;
    }
  }
  // The store holds its own references to added certificates, so all parsed items are freed here.
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  if (failed || trusted == 0) {
    throw CaFileUnusable(shownName, failed ? OpenSslReason() : std::string("nenhum certificado no arquivo"));
  }
}

std::unique_ptr<TlsClientContext> TlsClientContext::FromSetting(const std::optional<std::string>& ftpCaFile) {
  // No setting, or an empty one, means the system's trust store.
  if (!ftpCaFile || ftpCaFile->empty()) return std::make_unique<TlsClientContext>();
  const std::string pem = ReadSettingFile("FtpCaFile", *ftpCaFile);
  // Built with new because the NothingTrusted constructor is private and make_unique cannot reach
  // it; ReadSettingFile raises its own errors first.
  std::unique_ptr<TlsClientContext> context(new TlsClientContext(NothingTrusted{}));
  context->TrustPem(pem, *ftpCaFile);
  return context;
}

TlsClientContext::~TlsClientContext() { SSL_CTX_free(ctx_); }

// The BIO keeps a pointer to bioState_, so the BIO must be gone before the channel's members are
// destroyed.
TlsChannel::TlsChannel(SocketApi& api, int fd, std::string hostName)
    : api_(api), fd_(fd), hostName_(std::move(hostName)), bioState_(new TlsSocketBio{&api, fd}) {}

TlsChannel::~TlsChannel() {
  if (!ssl_) return;
  // OpenSSL makes the session of a connection that was not closed with the
  // closing alert unusable for resumption. A peer that ended the stream in
  // order (FTP servers do so on data connections) leaves it usable: the
  // ticket the connection received then serves the next data connection.
  if (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) {
    SSL_set_shutdown(ssl_, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
  }
  // SSL_free also frees the BIO attached by SSL_set_bio, while bioState_ still exists.
  SSL_free(ssl_);
}

std::unique_ptr<TlsChannel> TlsChannel::Handshake(const TlsClientContext& context, SocketApi& api, int fd,
                                                  const std::string& hostName, Deadline deadline,
                                                  const TlsChannel* resumeFrom, std::function<void()> keepAlive) {
  // The constructor is private, hence new; keepAlive_ is set before the handshake so that its
  // waits already run it.
  std::unique_ptr<TlsChannel> channel(new TlsChannel(api, fd, hostName));
  channel->keepAlive_ = std::move(keepAlive);
  channel->RunHandshake(context, deadline, resumeFrom);
  return channel;
}

void TlsChannel::RunHandshake(const TlsClientContext& context, Deadline deadline, const TlsChannel* resumeFrom) {
  // Non-blocking mode makes SSL calls return WANT_READ or WANT_WRITE, so every wait goes through
  // WaitSliced and honours the deadline.
  if (const int rc = MakeNonBlocking(fd_)) {
    throw Error(ErrorCode::kTlsHandshake,
                "Falha na negociação TLS com "_cp1252 + hostName_ + ": " + SocketErrorMessage(rc));
  }
  ERR_clear_error();
  ssl_ = SSL_new(context.Native());
  // When SSL_new fails no BIO is made, and a single error is raised; an SSL made without a BIO is
  // freed by the destructor.
  BIO* bio = ssl_ ? BIO_new(SocketBioMethod()) : nullptr;
  if (!bio) throw Error(ErrorCode::kTlsHandshake, "TLS indisponível: "_cp1252 + OpenSslReason());
  BIO_set_data(bio, bioState_.get());
  BIO_set_init(bio, 1);
  // One BIO serves both directions; SSL_set_bio takes ownership of it.
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_ex_data(ssl_, ChannelIndex(), this);
  // Partial writes let SSL_write return after part of the data, which Write then resends from the
  // new offset.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  // The certificate must name the server: without a name to check, any
  // trusted certificate would do, so that is refused.
  Ipv4Address address = 0;
  bool nameSet = false;
  // An IPv4 literal is checked against the certificate's IP addresses and sends no SNI. A DNS name
  // refuses partial wildcards and is sent as SNI. An empty name, or one with an embedded NUL,
  // leaves nameSet false.
  if (ParseIpv4(hostName_, &address)) {
    nameSet = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), hostName_.c_str()) == 1;
  } else if (!hostName_.empty() && hostName_.find('\0') == std::string::npos) {
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    nameSet = SSL_set1_host(ssl_, hostName_.c_str()) == 1;
    SSL_set_tlsext_host_name(ssl_, hostName_.c_str());
  }
  if (!nameSet) {
    throw Error(ErrorCode::kTlsWrongHost,
                "O certificado do servidor não pode ser conferido com o nome \""_cp1252 + hostName_ + "\".");
  }
  // Data channels share the control channel's store, so a ticket received on any of them can serve
  // the next connection.
  sessions_ = resumeFrom ? resumeFrom->sessions_ : std::make_shared<TlsSessionStore>();
  // Take hands over a reference and SSL_set_session takes its own, so ours is released at once.
  if (SSL_SESSION* session = sessions_->Take()) {
    SSL_set_session(ssl_, session);
    SSL_SESSION_free(session);
  }

  // Each pass clears errors and retries SSL_connect. A wait that times out raises kTlsTimedOut;
  // any other failed wait, or an error that is no wait (-1), goes to RaiseHandshakeFailure.
  for (;;) {
    ClearErrors();
    const int rc = SSL_connect(ssl_);
    if (rc == 1) return;
    const int sslError = SSL_get_error(ssl_, rc);
    const int waited = WaitAsAsked(sslError, deadline);
    if (waited == kWsaTimedOut) {
      throw Error(ErrorCode::kTlsTimedOut, "Tempo esgotado na negociação TLS com "_cp1252 + hostName_ + ".");
    }
    if (waited != 0) RaiseHandshakeFailure(sslError);
  }
}

void TlsChannel::RaiseHandshakeFailure(int sslError) {
  // The verification result is checked first, because a rejected certificate otherwise appears
  // only as a generic SSL error; name mismatches are told apart from other distrust.
  const long verify = SSL_get_verify_result(ssl_);
  if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    throw Error(ErrorCode::kTlsWrongHost, "O certificado do servidor não pertence a "_cp1252 + hostName_ + ".");
  }
  if (verify != X509_V_OK) {
    throw Error(ErrorCode::kTlsUntrusted, "Certificado do servidor " + hostName_ + " não é confiável: "_cp1252 +
                                              X509_verify_cert_error_string(verify) + ".");
  }
  std::string reason;
  // Either a socket error the BIO stored or, when none was stored, a peer that closed during the
  // handshake.
  if (sslError == SSL_ERROR_SYSCALL || sslError == SSL_ERROR_ZERO_RETURN) {
    const int number = SocketFailure();
    reason = number ? SocketErrorMessage(number) : std::string("o servidor encerrou a conexão"_cp1252);
  } else {
    reason = OpenSslReason();
  }
  throw Error(ErrorCode::kTlsHandshake, "Falha na negociação TLS com "_cp1252 + hostName_ + ": " + reason);
}

int TlsChannel::WaitAsAsked(int sslError, Deadline deadline) {
  if (sslError == SSL_ERROR_WANT_READ) return WaitSliced(SocketDirection::kRead, deadline);
  if (sslError == SSL_ERROR_WANT_WRITE) return WaitSliced(SocketDirection::kWrite, deadline);
  return -1;
}

// Without keepAlive it waits once. Otherwise it waits in 50 ms slices: with a deadline 120 ms away
// it waits 50, runs keepAlive, waits 50, runs keepAlive, then waits the last 20 up to the
// deadline. Whatever keepAlive raises propagates.
int TlsChannel::WaitSliced(SocketDirection socketDirection, Deadline deadline) {
  if (!keepAlive_) return WaitForSocket(fd_, socketDirection, deadline);
  for (;;) {
    const Deadline sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepAliveSliceMs);
    const bool lastSlice = deadline <= sliceEnd;
    const int rc = WaitForSocket(fd_, socketDirection, lastSlice ? deadline : sliceEnd);
    if (rc != kWsaTimedOut || lastSlice) return rc;
    keepAlive_();
  }
}

// SSL_pending counts only decrypted bytes already buffered in OpenSSL, not bytes still on the
// socket.
bool TlsChannel::HasPendingBytes() const { return ssl_ && SSL_pending(ssl_) > 0; }

void TlsChannel::ClearErrors() {
  ERR_clear_error();
  bioState_->lastErrno = 0;
}

int TlsChannel::SocketFailure() const { return bioState_->lastErrno ? SocketErrorNumber(bioState_->lastErrno) : 0; }

void TlsChannel::RaiseProtocolError() {
  const unsigned long code = ERR_peek_last_error();
  std::string reason = OpenSslReason();
  // A TCP close without TLS's closing alert gets its own message, since the data received may be
  // incomplete.
  if (ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    reason = "o servidor encerrou a conexão sem o aviso de fim do TLS (dados possivelmente incompletos)"_cp1252;
  }
  throw Error(ErrorCode::kTlsBroken, "Erro TLS na conexão com "_cp1252 + hostName_ + ": " + reason + ".");
}

long TlsChannel::Read(char* data, std::size_t size, Deadline deadline) {
  // SSL_read takes an int, so larger sizes are cut to INT_MAX. Returns bytes read, 0 after the
  // closing alert, or a negated Windows Sockets number from the socket or a failed wait.
  const int chunk = static_cast<int>(size < static_cast<std::size_t>(INT_MAX) ? size : INT_MAX);
  for (;;) {
    ClearErrors();
    const int n = SSL_read(ssl_, data, chunk);
    if (n > 0) return n;
    const int sslError = SSL_get_error(ssl_, n);
    if (sslError == SSL_ERROR_ZERO_RETURN) return 0;
    // A "syscall" failure with no stored errno, such as an unexpected end of stream, falls through
    // to RaiseProtocolError.
    if (sslError == SSL_ERROR_SYSCALL && SocketFailure() != 0) return -SocketFailure();
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) RaiseProtocolError();
    if (const int rc = WaitAsAsked(sslError, deadline)) return -rc;
  }
}

int TlsChannel::Write(const char* data, std::size_t size, Deadline deadline) {
  // Loops until every byte is accepted, advancing past partial writes; a size of 0 returns 0
  // without calling OpenSSL.
  while (size > 0) {
    const int chunk = static_cast<int>(size < static_cast<std::size_t>(INT_MAX) ? size : INT_MAX);
    ClearErrors();
    const int n = SSL_write(ssl_, data, chunk);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    const int sslError = SSL_get_error(ssl_, n);
    if (sslError == SSL_ERROR_SYSCALL && SocketFailure() != 0) return SocketFailure();
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) RaiseProtocolError();
    if (const int rc = WaitAsAsked(sslError, deadline)) return rc;
  }
  return 0;
}

int TlsChannel::Shutdown(Deadline deadline) {
  for (;;) {
    ClearErrors();
    const int rc = SSL_shutdown(ssl_);
    // 0 means the alert was sent and the peer's is not awaited; 1 means both were exchanged.
    if (rc >= 0) return 0;
    const int sslError = SSL_get_error(ssl_, rc);
    if (sslError == SSL_ERROR_SYSCALL && SocketFailure() != 0) return SocketFailure();
    const int waited = WaitAsAsked(sslError, deadline);
    // A -1 from WaitAsAsked (no wait asked) is reported as the number for ECONNABORTED.
    if (waited != 0) return waited > 0 ? waited : SocketErrorNumber(ECONNABORTED);
  }
}

bool TlsChannel::SessionReused() const { return ssl_ && SSL_session_reused(ssl_) == 1; }

std::string TlsChannel::ProtocolVersion() const { return ssl_ ? SSL_get_version(ssl_) : ""; }

std::string TlsChannel::PeerSubject() const {
  X509* certificate = ssl_ ? SSL_get0_peer_certificate(ssl_) : nullptr;
  BIO* text = certificate ? BIO_new(BIO_s_mem()) : nullptr;
  if (!text) return "";
  std::string subject;
  // The subject is printed into a memory BIO and copied out; any failure leaves the result empty.
  if (X509_NAME_print_ex(text, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) >= 0) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(text, &data);
    if (data && size > 0) subject.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(text);
  return subject;
}

int TlsChannel::OnNewSession(ssl_st* ssl, ssl_session_st* session) {
  auto* channel = static_cast<TlsChannel*>(SSL_get_ex_data(ssl, ChannelIndex()));
  // Returning 0 leaves the session's reference with OpenSSL, so nothing is kept when no channel or
  // store is attached.
  if (!channel || !channel->sessions_) return 0;
  channel->sessions_->Add(session);
  return 1;  // the store keeps the reference
}

}  // namespace vanta
