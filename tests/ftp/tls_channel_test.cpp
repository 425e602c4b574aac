// The byte channels alone: TLS against a real FTP over TLS server (pyftpdlib,
// after AUTH TLS on a raw socket) and a small OpenSSL server of the test's own
// for how a stream ends; the plain channel over a socket pair.
#include "ftp/tls_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ftp/socket_channel.h"
#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace vanta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::TestCertificates;

Deadline In(std::chrono::milliseconds d) { return Clock::now() + d; }

// A socket connected to 127.0.0.1:port, closed with the object.
class Connection {
 public:
  explicit Connection(int port) : fd_(RealSocketApi().Open()) {
    if (fd_ < 0 || RealSocketApi().Connect(fd_, 0x7F000001, static_cast<std::uint16_t>(port)) != 0) {
      throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
  }
  ~Connection() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// One reply line in the clear, read byte by byte before TLS starts.
std::string PlainLine(int fd) {
  std::string line;
  char c = 0;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
  return line;
}

void PlainCommand(int fd, const std::string& command) {
  const std::string line = command + "\r\n";
  ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
}

// A single-line reply over a channel.
std::string ReadLine(ByteChannel& channel) {
  std::string line;
  char c = 0;
  while (line.empty() || line.back() != '\n') {
    const long n = channel.Read(&c, 1, In(5s));
    if (n <= 0) throw std::runtime_error("reply cut: " + std::to_string(n));
    line += c;
  }
  return line.substr(0, line.size() - 2);
}

std::string Command(ByteChannel& channel, const std::string& command) {
  const std::string line = command + "\r\n";
  EXPECT_EQ(channel.Write(line.data(), line.size(), In(5s)), 0);
  return ReadLine(channel);
}

// Everything until the peer ends the stream.
std::string ReadToEnd(ByteChannel& channel) {
  std::string data;
  char buffer[16384];
  for (;;) {
    const long n = channel.Read(buffer, sizeof buffer, In(5s));
    if (n == 0) return data;
    if (n < 0) throw std::runtime_error("read failed: " + std::to_string(n));
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

int PassivePort(const std::string& reply) {
  int h1, h2, h3, h4, p1, p2;
  const auto open = reply.find('(');
  if (open == std::string::npos ||
      std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1, &p2) != 6) {
    throw std::runtime_error("bad PASV reply: " + reply);
  }
  return p1 * 256 + p2;
}

class TlsFtpTest : public ::testing::Test {
 protected:
  void StartServer(const test::FtpServerTls& tls) {
    root_.Write("Tecelo.rar", content_);
    server_ = std::make_unique<test::FtpServer>(root_.path(), "ftpuser", "ftp-test-pass", false, tls);
  }

  // AUTH TLS on a fresh control connection, then the handshake.
  std::unique_ptr<TlsChannel> SecureControl(const TlsClientContext& context, const std::string& hostName) {
    control_ = std::make_unique<Connection>(server_->Port());
    EXPECT_EQ(PlainLine(control_->fd()).substr(0, 4), "220 ");
    PlainCommand(control_->fd(), "AUTH TLS");
    EXPECT_EQ(PlainLine(control_->fd()).substr(0, 4), "234 ");
    return TlsChannel::Handshake(context, RealSocketApi(), control_->fd(), hostName, In(5s));
  }

  ErrorCode HandshakeFailure(const TlsClientContext& context, const std::string& hostName, std::string* message) {
    const Error e = test::ExpectError<Error>([&] { SecureControl(context, hostName); });
    *message = e.Message();
    return e.Code();
  }

  const std::string content_ = test::BytePattern(300000);
  test::TempDir root_;
  std::unique_ptr<test::FtpServer> server_;
  std::unique_ptr<Connection> control_;
};

TEST_F(TlsFtpTest, LogsInListsAndFetchesWithDataConnectionsResumingTheControlSession) {
  StartServer(TestCertificates::Get().Server());
  TlsClientContext context(TestCertificates::Get().CaFile());
  std::unique_ptr<TlsChannel> control = SecureControl(context, "127.0.0.1");
  EXPECT_EQ(Command(*control, "PBSZ 0").substr(0, 4), "200 ");
  EXPECT_EQ(Command(*control, "PROT P").substr(0, 4), "200 ");
  EXPECT_EQ(Command(*control, "USER ftpuser").substr(0, 4), "331 ");
  EXPECT_EQ(Command(*control, "PASS ftp-test-pass").substr(0, 4), "230 ");
  EXPECT_EQ(Command(*control, "TYPE I").substr(0, 4), "200 ");

  // Data connections as a listing and fetches make.
  for (const std::string command : {"LIST", "RETR Tecelo.rar", "RETR Tecelo.rar"}) {
    // As clients do: the command, then TLS on the data connection.
    Connection data(PassivePort(Command(*control, "PASV")));
    EXPECT_EQ(Command(*control, command).substr(0, 1), "1");  // 125 or 150
    std::unique_ptr<TlsChannel> dataChannel =
        TlsChannel::Handshake(context, RealSocketApi(), data.fd(), "127.0.0.1", In(5s), control.get());
    EXPECT_TRUE(dataChannel->SessionReused()) << command << " " << dataChannel->ProtocolVersion();
    const std::string received = ReadToEnd(*dataChannel);
    if (command == "LIST") {
      EXPECT_NE(received.find("Tecelo.rar"), std::string::npos) << received;
    } else {
      EXPECT_EQ(received, content_);
    }
    EXPECT_EQ(ReadLine(*control).substr(0, 4), "226 ");
  }
  EXPECT_EQ(control->Shutdown(In(5s)), 0);
}

TEST_F(TlsFtpTest, TheTestServerRefusesALoginInTheClear) {
  StartServer(TestCertificates::Get().Server());
  Connection control(server_->Port());
  EXPECT_EQ(PlainLine(control.fd()).substr(0, 4), "220 ");
  PlainCommand(control.fd(), "USER ftpuser");
  EXPECT_EQ(PlainLine(control.fd()), "550 SSL/TLS required on the control channel.\r");
}

TEST_F(TlsFtpTest, TheServerIsCheckedUnderTheNameItIsReachedBy) {
  StartServer(TestCertificates::Get().Server());
  TlsClientContext context(TestCertificates::Get().CaFile());
  for (const char* name : {"127.0.0.1", "localhost", "LOCALHOST"}) {
    EXPECT_NO_THROW(SecureControl(context, name)) << name;
  }
}

// A handshake with a server that fails the client's checks: a certificate no
// trusted authority issued, or issued for another name or address than the
// one the server is reached by. No message means the text is not checked.
struct RefusedServerCase {
  const char* name;
  bool otherServerCertificate;
  bool systemTrustStore;  // instead of the test CA's file
  const char* hostName;
  ErrorCode failure;
  const char* message;
};

void PrintTo(const RefusedServerCase& c, std::ostream* os) { *os << c.name; }

class TlsRefusedServerTest : public TlsFtpTest, public testing::WithParamInterface<RefusedServerCase> {};

TEST_P(TlsRefusedServerTest, HandshakeFailsWithTheReason) {
  const RefusedServerCase& c = GetParam();
  const TestCertificates& certs = TestCertificates::Get();
  StartServer(c.otherServerCertificate ? certs.OtherServer() : certs.Server());
  const TlsClientContext context = c.systemTrustStore ? TlsClientContext() : TlsClientContext(certs.CaFile());
  std::string message;
  EXPECT_EQ(HandshakeFailure(context, c.hostName, &message), c.failure);
  if (c.message != nullptr) {
    EXPECT_EQ(message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsRefusedServerTest,
    testing::Values(RefusedServerCase{"CertificateFromAnotherCa", true, false, "127.0.0.1", ErrorCode::kTlsUntrusted,
                                      "Certificado do servidor 127.0.0.1 não é confiável: unable to get local issuer "
                                      "certificate."_cp1252},
                    // Nor does the system's trust store know the test CAs.
                    RefusedServerCase{"TestCaUnknownToTheSystemTrustStore", true, true, "127.0.0.1",
                                      ErrorCode::kTlsUntrusted, nullptr},
                    RefusedServerCase{"AnotherName", false, false, "updates.lumo.example", ErrorCode::kTlsWrongHost,
                                      "O certificado do servidor não pertence a updates.lumo.example."_cp1252},
                    RefusedServerCase{"AnotherAddress", false, false, "127.0.0.2", ErrorCode::kTlsWrongHost,
                                      "O certificado do servidor não pertence a 127.0.0.2."_cp1252},
                    RefusedServerCase{"NameThatStartsWithTheCertificatesName", false, false, "localhost.evil.example",
                                      ErrorCode::kTlsWrongHost,
                                      "O certificado do servidor não pertence a localhost.evil.example."_cp1252},
                    RefusedServerCase{"NameThatEndsLikeTheCertificatesName", false, false, "calhost",
                                      ErrorCode::kTlsWrongHost,
                                      "O certificado do servidor não pertence a calhost."_cp1252},
                    RefusedServerCase{"NoNameToCheck", false, false, "", ErrorCode::kTlsWrongHost,
                                      "O certificado do servidor não pode ser conferido com o nome \"\"."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsFtpTest, AServerThatDoesNotSpeakTlsFailsTheHandshake) {
  root_.Write("x", "");
  server_ = std::make_unique<test::FtpServer>(root_.path());  // plain FTP
  Connection control(server_->Port());
  const Error e = test::ExpectError<Error>([&] {
    // The server's greeting arrives where the server's hello belongs.
    TlsChannel::Handshake(TlsClientContext(TestCertificates::Get().CaFile()), RealSocketApi(), control.fd(),
                          "127.0.0.1", In(5s));
  });
  EXPECT_EQ(e.Code(), ErrorCode::kTlsHandshake);
  EXPECT_EQ(e.Message().rfind("Falha na negociação TLS com 127.0.0.1: "_cp1252, 0), 0u) << e.Message();
}

TEST_F(TlsFtpTest, AReadThatTimesOutLeavesTheChannelUsable) {
  StartServer(TestCertificates::Get().Server());
  std::unique_ptr<TlsChannel> control = SecureControl(TlsClientContext(TestCertificates::Get().CaFile()), "127.0.0.1");
  char c = 0;
  const auto start = Clock::now();
  EXPECT_EQ(control->Read(&c, 1, In(200ms)), -kWsaTimedOut);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(Command(*control, "NOOP").substr(0, 4), "200 ");
}

// A listening socket on 127.0.0.1 and a free port. Until something accepts,
// the kernel completes connections and then nothing ever answers.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(sa.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int Port() const { return port_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(TlsHandshakeTest, AStalledHandshakeEndsAtItsDeadline) {
  Listener silent;
  Connection connection(silent.Port());
  const auto start = Clock::now();
  const Error e = test::ExpectError<Error>([&] {
    TlsChannel::Handshake(TlsClientContext(TestCertificates::Get().CaFile()), RealSocketApi(), connection.fd(),
                          "127.0.0.1", In(300ms));
  });
  EXPECT_EQ(e.Code(), ErrorCode::kTlsTimedOut);
  EXPECT_EQ(e.Message(), "Tempo esgotado na negociação TLS com 127.0.0.1."_cp1252);
  EXPECT_GE(Clock::now() - start, 250ms);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(TlsContextTest, ACaFileThatCannotBeLoadedIsAClearError) {
  test::TempDir dir;
  dir.Write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  for (const char* name : {"missing.pem", "garbage.pem"}) {
    const Error e = test::ExpectError<Error>([&] { TlsClientContext context(dir.path() / name); });
    EXPECT_EQ(e.Code(), ErrorCode::kConfiguration);
    EXPECT_EQ(
        e.Message().rfind("Certificados de autoridade inutilizáveis em "_cp1252 + (dir.path() / name).string(), 0), 0u)
        << e.Message();
  }
}

TEST(TlsContextTest, TheSettingIsAWindowsPathInThePrefix) {
  test::TempDir prefix;
  test::ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  std::filesystem::create_directories(prefix.path() / "drive_c" / "Lumo");
  std::filesystem::copy_file(TestCertificates::Get().CaFile(), prefix.path() / "drive_c" / "Lumo" / "ca.pem");
  EXPECT_NO_THROW(TlsClientContext::FromSetting(std::string("C:\\LUMO\\CA.PEM")));
  EXPECT_NO_THROW(TlsClientContext::FromSetting(std::nullopt));  // the system's trust store
  const Error missing = test::ExpectError<Error>(
      ErrorCode::kConfiguration, [&] { TlsClientContext::FromSetting(std::string("C:\\Lumo\\outro.pem")); });
  EXPECT_EQ(missing.Message(),
            "Configuração HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\FtpCaFile: "
            "C:\\Lumo\\outro.pem não existe."_cp1252);
  // A file that is there but holds no certificate is the TLS layer's own error.
  std::ofstream(prefix.path() / "drive_c" / "Lumo" / "vazio.pem") << "nada aqui\n";
  const Error empty =
      test::ExpectError<Error>([&] { TlsClientContext::FromSetting(std::string("C:\\Lumo\\vazio.pem")); });
  EXPECT_EQ(empty.Code(), ErrorCode::kConfiguration);
  EXPECT_EQ(empty.Message().rfind("Certificados de autoridade inutilizáveis em C:\\Lumo\\vazio.pem: "_cp1252, 0), 0u)
      << empty.Message();
}

// A TLS server of the test's own (one context, so that it can resume its
// sessions) for `connections` connections in turn: on each it sends `data`,
// then ends the stream with TLS's closing alert, or just closes the socket.
class TlsTestServer {
 public:
  TlsTestServer(std::string data, bool closeNotify, int connections = 1)
      : thread_([this, data = std::move(data), closeNotify, connections] {
          SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
          SSL_CTX_use_certificate_chain_file(ctx, TestCertificates::Get().Server().certFile.c_str());
          SSL_CTX_use_PrivateKey_file(ctx, TestCertificates::Get().Server().keyFile.c_str(), SSL_FILETYPE_PEM);
          for (int i = 0; i < connections; ++i) Serve(ctx, data, closeNotify);
          SSL_CTX_free(ctx);
        }) {}
  ~TlsTestServer() { thread_.join(); }
  int Port() const { return listener_.Port(); }

 private:
  void Serve(SSL_CTX* ctx, const std::string& data, bool closeNotify) {
    const int fd = ::accept(listener_.Fd(), nullptr, nullptr);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      if (closeNotify) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }

  Listener listener_;
  std::thread thread_;
};

TEST(TlsSessionTest, ASecondConnectionResumesTheSessionOfTheFirst) {
  TestCertificates::Get();  // made before the server thread needs them
  TlsClientContext context(TestCertificates::Get().CaFile());
  TlsTestServer server("220 ok\r\n", /*closeNotify=*/true, 4);
  Connection first(server.Port());
  auto control = TlsChannel::Handshake(context, RealSocketApi(), first.fd(), "127.0.0.1", In(5s));
  EXPECT_FALSE(control->SessionReused());
  EXPECT_EQ(ReadToEnd(*control), "220 ok\r\n");  // TLS 1.3 tickets come with the first read
  for (int i = 0; i < 3; ++i) {
    Connection second(server.Port());
    auto data = TlsChannel::Handshake(context, RealSocketApi(), second.fd(), "127.0.0.1", In(5s), control.get());
    EXPECT_TRUE(data->SessionReused()) << i;
    EXPECT_EQ(ReadToEnd(*data), "220 ok\r\n");
  }
}

TEST(TlsStreamEndTest, OnlyTheClosingAlertEndsAStreamInOrder) {
  TestCertificates::Get();  // made before the server thread needs them
  const std::string data = test::BytePattern(100000);
  TlsClientContext context(TestCertificates::Get().CaFile());
  {
    TlsTestServer server(data, /*closeNotify=*/true);
    Connection connection(server.Port());
    auto channel = TlsChannel::Handshake(context, RealSocketApi(), connection.fd(), "127.0.0.1", In(5s));
    EXPECT_EQ(ReadToEnd(*channel), data);
  }
  {
    // A close without the alert may be an attacker cutting the transfer.
    TlsTestServer server(data, /*closeNotify=*/false);
    Connection connection(server.Port());
    auto channel = TlsChannel::Handshake(context, RealSocketApi(), connection.fd(), "127.0.0.1", In(5s));
    const Error e = test::ExpectError<Error>([&] { ReadToEnd(*channel); });
    EXPECT_EQ(e.Code(), ErrorCode::kTlsBroken);
    EXPECT_EQ(e.Message(),
              "Erro TLS na conexão com 127.0.0.1: o servidor encerrou a conexão sem o aviso de fim do TLS "
              "(dados possivelmente incompletos)."_cp1252);
  }
}

TEST(SocketChannelTest, ReadsWritesAndWaitsWithinItsDeadline) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  SocketChannel channel(RealSocketApi(), fds[0]);
  char buffer[64];
  const auto start = Clock::now();
  EXPECT_EQ(channel.Read(buffer, sizeof buffer, In(200ms)), -kWsaTimedOut);
  EXPECT_GE(Clock::now() - start, 150ms);

  // Far more than the socket buffers hold: Write waits while the peer drains.
  const std::string big = test::BytePattern(8 << 20);
  std::string drained;
  std::thread reader([&] {
    char block[65536];
    ssize_t n;
    while ((n = ::recv(fds[1], block, sizeof block, 0)) > 0) drained.append(block, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(channel.Write(big.data(), big.size(), In(10s)), 0);
  ::shutdown(fds[0], SHUT_WR);
  reader.join();
  EXPECT_EQ(drained, big);

  ASSERT_EQ(::send(fds[1], "226", 3, 0), 3);
  ::close(fds[1]);
  EXPECT_EQ(channel.Read(buffer, sizeof buffer, In(1s)), 3);
  EXPECT_EQ(channel.Read(buffer, sizeof buffer, In(1s)), 0);
  // A write to a closed peer is an error, never a SIGPIPE.
  EXPECT_EQ(channel.Write("x", 1, In(1s)), 10058);
  ::close(fds[0]);
}

}  // namespace
}  // namespace vanta
