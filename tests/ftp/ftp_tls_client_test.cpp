// The FTP client with FTP over TLS against pyftpdlib's TLS handler: login,
// listing and fetches secured, and every failed check ending the session
// before the password is sent (the server's command log shows what came).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftp/ftp_client.h"
#include "ftp/network_errors.h"
#include "ftp/tls_channel.h"
#include "platform/windows_1252_literal.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace vanta {
namespace {

using test::TestCertificates;
using Strings = std::vector<std::string>;

// The host's sockets, with one more host name that leads to 127.0.0.1 (a
// name the server's certificate does not carry).
class ExtraNameSocketApi : public SocketApi {
 public:
  explicit ExtraNameSocketApi(std::string name) : name_(std::move(name)) {}
  int Open() override { return real_.Open(); }
  int Connect(int fd, Ipv4Address a, std::uint16_t p) override { return real_.Connect(fd, a, p); }
  long Send(int fd, const char* d, std::size_t n) override { return real_.Send(fd, d, n); }
  long Receive(int fd, char* d, std::size_t n) override { return real_.Receive(fd, d, n); }
  int StartConnect(int fd, Ipv4Address a, std::uint16_t p) override { return real_.StartConnect(fd, a, p); }
  int ConnectOutcome(int fd) override { return real_.ConnectOutcome(fd); }
  int Wait(int fd, bool w, int ms) override { return real_.Wait(fd, w, ms); }
  void Close(int fd) override { real_.Close(fd); }
  bool Resolve(const std::string& name, Ipv4Address* address) override {
    if (name != name_) return real_.Resolve(name, address);
    *address = 0x7F000001;
    return true;
  }

 private:
  SocketApi& real_ = RealSocketApi();
  std::string name_;
};

// A pyftpdlib server (TLS with `tls`, plain without) that logs the commands
// it receives.
class LoggedServer {
 public:
  LoggedServer(const test::TempDir& root, const std::optional<test::FtpServerTls>& tls)
      : log_(root.path().parent_path() / (root.path().filename().string() + ".commands")) {
    ::setenv("VANTA_FTP_COMMAND_LOG", log_.c_str(), 1);
    server_ = std::make_unique<test::FtpServer>(root.path(), "ftpuser", "ftp-test-pass", false, tls);
    ::unsetenv("VANTA_FTP_COMMAND_LOG");
  }
  ~LoggedServer() { std::filesystem::remove(log_); }
  const test::FtpServer& Server() const { return *server_; }
  Strings Commands() const {
    Strings commands;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    return commands;
  }

 private:
  std::filesystem::path log_;
  std::unique_ptr<test::FtpServer> server_;
};

class FtpTlsClientTest : public testing::Test {
 protected:
  void SetUp() override { root_.Write("lumo/filiais/Tecelo.rar", content_); }

  void Configure(FtpClient& ftp, const LoggedServer& server, const std::filesystem::path& caFile) {
    ftp.Host = server.Server().Host();
    ftp.Port = server.Server().Port();
    ftp.Username = "ftpuser";
    ftp.Password = "ftp-test-pass";
    ftp.Passive = true;
    ftp.ReadTimeout = std::chrono::milliseconds(10000);
    ftp.ConnectTimeout = std::chrono::milliseconds(10000);
    ftp.Tls = std::make_shared<TlsClientContext>(caFile);
  }

  // Connects and expects the TLS failure `failure`; returns its message.
  std::string ConnectFailure(FtpClient& ftp, ErrorCode failure) {
    const Error e = test::ExpectError<Error>([&] { ftp.Connect(); });
    EXPECT_EQ(e.Code(), failure) << e.Message();
    EXPECT_FALSE(ftp.Connected());
    return e.Message();
  }

  const std::string content_ = test::BytePattern(3 * 32768 + 1234);
  test::TempDir root_;
};

TEST_F(FtpTlsClientTest, LogsInListsAndFetchesOverTls) {
  LoggedServer server(root_, TestCertificates::Get().Server());
  FtpClient ftp;
  Configure(ftp, server, TestCertificates::Get().CaFile());
  int workBegins = 0, works = 0, workEnds = 0;
  ftp.OnWorkBegin = [&](WorkMode, std::int64_t) { ++workBegins; };
  ftp.OnWork = [&](WorkMode, std::int64_t) { ++works; };
  ftp.OnWorkEnd = [&](WorkMode) { ++workEnds; };

  ftp.Connect();
  EXPECT_TRUE(ftp.Secured());
  ftp.ChangeDir("lumo");
  ftp.ChangeDir("filiais");
  Strings lines;
  ftp.List(&lines, "", true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Tecelo.rar"), std::string::npos) << lines[0];
  ASSERT_EQ(ftp.DirectoryListing().Count(), 1);
  EXPECT_EQ(ftp.DirectoryListing().Items(0).Size, static_cast<std::int64_t>(content_.size()));
  EXPECT_EQ(ftp.Size("Tecelo.rar"), static_cast<std::int32_t>(content_.size()));

  // Progress as in the clear: once per whole block of RecvBufferSize bytes.
  for (int fetch = 0; fetch < 2; ++fetch) {
    workBegins = works = workEnds = 0;
    StringOutputStream received;
    ftp.Get("Tecelo.rar", received);
    EXPECT_EQ(received.Data(), content_);
    EXPECT_EQ(workBegins, 1);
    EXPECT_EQ(works, 3);
    EXPECT_EQ(workEnds, 1);
    EXPECT_FALSE(ftp.LastTransferAborted());
  }
  ftp.Disconnect();
  const Strings expected = {"AUTH", "PBSZ", "PROT", "USER", "PASS", "TYPE", "SYST", "CWD",
                            "CWD",  "PASV", "LIST", "SIZE", "PASV", "RETR", "PASV", "RETR"};
  EXPECT_EQ(server.Commands(), expected);
}

// The window paints and takes "Sair" in the keep-alive: it runs while a
// secured stream moves, even when the data never keeps the client waiting.
TEST_F(FtpTlsClientTest, TheKeepAliveRunsWhileASecuredStreamMoves) {
  const std::string big = test::BytePattern(64 << 20);
  root_.Write("big.bin", big);
  LoggedServer server(root_, TestCertificates::Get().Server());
  FtpClient ftp;
  Configure(ftp, server, TestCertificates::Get().CaFile());
  ftp.Connect();
  int calls = 0;
  ftp.KeepAlive = [&] { ++calls; };
  StringOutputStream received;
  ftp.Get("big.bin", received);
  EXPECT_TRUE(received.Data() == big);
  EXPECT_GE(calls, 1);
}

TEST_F(FtpTlsClientTest, AMissingFileIsTheServersRefusal) {
  LoggedServer server(root_, TestCertificates::Get().Server());
  FtpClient ftp;
  Configure(ftp, server, TestCertificates::Get().CaFile());
  ftp.Connect();
  StringOutputStream received;
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.Get("absent.rar", received); });
  EXPECT_EQ(e.Detail(), 550);
  // The session stays in step.
  ftp.ChangeDir("lumo");
  EXPECT_EQ(ftp.LastCmdResult().NumericCode, 250);
}

TEST_F(FtpTlsClientTest, AServerWithoutTlsGetsNeitherUserNorPassword) {
  LoggedServer server(root_, std::nullopt);
  FtpClient ftp;
  Configure(ftp, server, TestCertificates::Get().CaFile());
  const std::string message = ConnectFailure(ftp, ErrorCode::kTlsHandshake);
  EXPECT_EQ(message.rfind("O servidor 127.0.0.1 não aceita FTP sobre TLS (AUTH TLS: 500 "_cp1252, 0), 0u) << message;
  EXPECT_EQ(server.Commands(), Strings{"AUTH"});
}

// A server that fails one of the checks made before the user name goes out:
// the session ends with the check's failure, and the server saw AUTH only.
struct CheckFailureCase {
  const char* name;
  bool otherServerCertificate;
  bool otherCaFile;
  const char* hostName;
  ErrorCode failure;
  const char* message;
};

void PrintTo(const CheckFailureCase& c, std::ostream* os) { *os << c.name; }

class FtpTlsCheckFailureTest : public FtpTlsClientTest, public testing::WithParamInterface<CheckFailureCase> {};

TEST_P(FtpTlsCheckFailureTest, NeverGetsThePassword) {
  const CheckFailureCase& c = GetParam();
  const TestCertificates& certs = TestCertificates::Get();
  LoggedServer server(root_, c.otherServerCertificate ? certs.OtherServer() : certs.Server());
  ExtraNameSocketApi api("updates.lumo.example");
  FtpClient ftp(api);
  Configure(ftp, server, c.otherCaFile ? certs.OtherCaFile() : certs.CaFile());
  ftp.Host = c.hostName;
  EXPECT_EQ(ConnectFailure(ftp, c.failure), c.message);
  EXPECT_EQ(server.Commands(), Strings{"AUTH"});
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FtpTlsCheckFailureTest,
    testing::Values(CheckFailureCase{"CertificateFromAnotherCa", true, false, "127.0.0.1", ErrorCode::kTlsUntrusted,
                                     "Certificado do servidor 127.0.0.1 não é confiável: unable to get local issuer "
                                     "certificate."_cp1252},
                    CheckFailureCase{"CaFileOfAnotherCa", false, true, "127.0.0.1", ErrorCode::kTlsUntrusted,
                                     "Certificado do servidor 127.0.0.1 não é confiável: unable to get local issuer "
                                     "certificate."_cp1252},
                    CheckFailureCase{"WrongHostName", false, false, "updates.lumo.example", ErrorCode::kTlsWrongHost,
                                     "O certificado do servidor não pertence a updates.lumo.example."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpTlsClientTest, WithoutTlsTheSessionIsPlainFtp) {
  LoggedServer server(root_, std::nullopt);
  FtpClient ftp;
  Configure(ftp, server, {});
  ftp.Tls.reset();
  ftp.Connect();
  EXPECT_FALSE(ftp.Secured());
  StringOutputStream received;
  ftp.Get("lumo/filiais/Tecelo.rar", received);
  EXPECT_EQ(received.Data(), content_);
  const Strings expected = {"USER", "PASS", "TYPE", "SYST", "PASV", "RETR"};
  EXPECT_EQ(server.Commands(), expected);
}

// Servers that accept AUTH TLS and then misbehave, scripted: the client
// never gets as far as the user name.
using Clock = std::chrono::steady_clock;
using test::ScriptedPeer;
struct Leave {};

// Answers the greeting and AUTH TLS with `authReply` (sent in one piece),
// then keeps the connection open, collecting what the client sends.
ScriptedPeer::Script AcceptAuthThenStall(const std::string& authReply, std::string* received) {
  return [authReply, received](ScriptedPeer::Session& s) {
    s.Reply("220 Scripted");
    s.Expect("AUTH TLS");
    s.control.Send(authReply);
    *received = s.control.ReadToEnd();
  };
}

void PrepareScripted(FtpClient& ftp, const ScriptedPeer& peer) {
  ftp.Host = "127.0.0.1";
  ftp.Port = peer.Port();
  ftp.Username = "ftpuser";
  ftp.Password = "never-sent";
  ftp.Tls = std::make_shared<TlsClientContext>(TestCertificates::Get().CaFile());
}

TEST(FtpTlsStallTest, AStalledHandshakeRunsTheKeepAliveAndEndsWithIt) {
  std::string received;
  {
    ScriptedPeer peer(AcceptAuthThenStall("234 Go ahead\r\n", &received));
    FtpClient ftp;
    PrepareScripted(ftp, peer);
    int calls = 0;
    const Clock::time_point start = Clock::now();
    ftp.KeepAlive = [&] {
      ++calls;
      if (Clock::now() - start > std::chrono::milliseconds(200)) throw Leave();
    };
    EXPECT_THROW(ftp.Connect(), Leave);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_GE(calls, 3);
    EXPECT_FALSE(ftp.Connected());
  }
  EXPECT_EQ(received.find("USER"), std::string::npos);
  EXPECT_EQ(received.find("never-sent"), std::string::npos);
}

// A server that answers AUTH TLS and then fails the handshake: it stalls
// past the read time limit, or sends bytes in the clear after 234 (which
// would be read as if they had come over TLS: an attacker on the way could
// put replies there). The session ends with the failure; the password
// never goes out, and after clear text not even a TLS hello does.
struct HandshakeFailureCase {
  const char* name;
  const char* authReply;
  int readTimeoutMs;
  ErrorCode failure;
  const char* message;
  bool nothingSent;
};

void PrintTo(const HandshakeFailureCase& c, std::ostream* os) { *os << c.name; }

class FtpTlsHandshakeFailureTest : public testing::TestWithParam<HandshakeFailureCase> {};

TEST_P(FtpTlsHandshakeFailureTest, EndsTheSessionBeforeTheLogin) {
  const HandshakeFailureCase& c = GetParam();
  std::string received;
  {
    ScriptedPeer peer(AcceptAuthThenStall(c.authReply, &received));
    FtpClient ftp;
    PrepareScripted(ftp, peer);
    ftp.ReadTimeout = std::chrono::milliseconds(c.readTimeoutMs);
    const Clock::time_point start = Clock::now();
    const Error e = test::ExpectError<Error>([&] { ftp.Connect(); });
    EXPECT_EQ(e.Code(), c.failure);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(c.readTimeoutMs) + std::chrono::milliseconds(1200));
    EXPECT_FALSE(ftp.Connected());
  }
  EXPECT_EQ(received.find("never-sent"), std::string::npos);
  if (c.nothingSent) {
    EXPECT_EQ(received, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpTlsHandshakeFailureTest,
    testing::Values(HandshakeFailureCase{"StallsAfterTheAuthReply", "234 Go ahead\r\n", 300, ErrorCode::kTlsTimedOut,
                                         "Tempo esgotado na negociação TLS com 127.0.0.1."_cp1252, false},
                    HandshakeFailureCase{"SendsClearTextAfterTheAuthReply", "234 Go ahead\r\n230 Logged in\r\n", 2000,
                                         ErrorCode::kTlsBroken,
                                         "O servidor 127.0.0.1 enviou dados sem criptografia antes da "
                                         "negociação TLS."_cp1252,
                                         true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
