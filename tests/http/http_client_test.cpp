// The HTTP client against nginx (plain and TLS, with a test authority),
// squid as a proxy that asks for credentials, and a scripted peer for the
// faults nginx does not make on demand: a cut at a given byte, a server that
// ignores Range, one that sends more than it may, one that stalls.
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows_1252_literal.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wait_until.h"
#include "tests/support/web_servers.h"

namespace vanta {
namespace {

using test::TestCertificates;

HttpOptions FastOptions() {
  HttpOptions options;
  options.connectTimeout = std::chrono::seconds(2);
  options.readTimeout = std::chrono::seconds(1);
  options.minRateBytesPerSecond = 0;
  options.caFile = TestCertificates::Get().CaFile();
  return options;
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

class HttpsServerTest : public ::testing::Test {
 protected:
  HttpsServerTest() : content_(Pattern(3 * 1024 * 1024 + 17)) { root_.Write("filiais/Tecelo.rar", content_); }

  std::string Url(const test::NginxServer& server) const { return server.BaseUrl() + "/filiais/Tecelo.rar"; }

  test::TempDir root_;
  std::string content_;
  CancelToken cancel_;
};

TEST_F(HttpsServerTest, FetchesAWholeFileAndTellsItsValidatorAndSize) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server()});
  HttpClient client(FastOptions());
  StringOutputStream sink;
  std::int64_t lastProgress = 0;
  const HttpResponse response =
      client.Fetch({.url = Url(server), .maxSize = static_cast<std::int64_t>(content_.size())}, sink, cancel_,
                   [&](std::int64_t received) { lastProgress = received; });
  EXPECT_TRUE(response.continued);
  EXPECT_TRUE(sink.Data() == content_);
  EXPECT_EQ(response.size, static_cast<std::int64_t>(content_.size()));
  EXPECT_EQ(lastProgress, static_cast<std::int64_t>(content_.size()));
  EXPECT_FALSE(response.validator.empty());
}

TEST_F(HttpsServerTest, ContinuesAHeldPartWithRangeAndIfRange) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server()});
  HttpClient client(FastOptions());
  StringOutputStream first;
  const HttpResponse whole = client.Fetch({.url = Url(server)}, first, cancel_);

  const std::size_t held = 1000001;
  StringOutputStream sink;
  sink.Write(content_.data(), held);
  const HttpResponse rest =
      client.Fetch({.url = Url(server), .offset = static_cast<std::int64_t>(held), .validator = whole.validator},
                   sink, cancel_);
  EXPECT_TRUE(rest.continued);
  EXPECT_TRUE(sink.Data() == content_);
  EXPECT_EQ(rest.size, static_cast<std::int64_t>(content_.size()));
  const std::string log = server.AccessLog();
  EXPECT_NE(log.find("206 " + std::to_string(content_.size() - held) + " \"bytes=1000001-\" \"" + whole.validator),
            std::string::npos)
      << log;
}

TEST_F(HttpsServerTest, AChangedFileIsNotContinuedAndNothingIsWritten) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server()});
  HttpClient client(FastOptions());
  StringOutputStream sink;
  sink.Write("held", 4);
  const HttpResponse response =
      client.Fetch({.url = Url(server), .offset = 4, .validator = "\"stale-etag\""}, sink, cancel_);
  EXPECT_FALSE(response.continued);
  EXPECT_EQ(sink.Data(), "held");
}

TEST_F(HttpsServerTest, RefusalsAndUntrustedCertificatesAreErrorsNamingTheUrl) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server()});
  {
    HttpClient client(FastOptions());
    StringOutputStream sink;
    const Error error = test::ExpectError<Error>(
        [&] { client.Fetch({.url = server.BaseUrl() + "/filiais/Falta.rar"}, sink, cancel_); });
    EXPECT_EQ(error.Code(), ErrorCode::kProtocol);
    EXPECT_EQ(error.Detail(), 404);
    EXPECT_EQ(error.Message(), "O servidor recusou " + server.BaseUrl() + "/filiais/Falta.rar (HTTP 404).");
  }
  {
    HttpOptions options = FastOptions();
    options.caFile = TestCertificates::Get().OtherCaFile();
    HttpClient client(options);
    StringOutputStream sink;
    const Error error = test::ExpectError<Error>([&] { client.Fetch({.url = Url(server)}, sink, cancel_); });
    EXPECT_EQ(error.Code(), ErrorCode::kTls);
    EXPECT_EQ(error.Message(), "Falha ao baixar "_cp1252 + Url(server) + ": o certificado do servidor não é confiável."_cp1252);
    EXPECT_EQ(sink.Size(), 0);
  }
}

TEST_F(HttpsServerTest, ASlowServerEndsAtTheLeastRateAndACancelEndsAtOnce) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server(), .limitRate = 64 * 1024});
  {
    HttpOptions options = FastOptions();
    options.minRateBytesPerSecond = 512 * 1024;
    HttpClient client(options);
    StringOutputStream sink;
    const Error error = test::ExpectError<Error>([&] { client.Fetch({.url = Url(server)}, sink, cancel_); });
    EXPECT_EQ(error.Code(), ErrorCode::kTimeLimit);
    EXPECT_LT(sink.Size(), static_cast<std::int64_t>(content_.size()));
  }
  {
    HttpClient client(FastOptions());
    StringOutputStream sink;
    CancelToken cancel;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancel.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const Error error = test::ExpectError<Error>([&] { client.Fetch({.url = Url(server)}, sink, cancel); });
    canceller.join();
    EXPECT_EQ(error.Code(), ErrorCode::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

TEST_F(HttpsServerTest, AFileOverTheCapIsRefusedBeforeAnyByteIsWritten) {
  test::NginxServer server(root_.path(), {.tls = TestCertificates::Get().Server()});
  HttpClient client(FastOptions());
  StringOutputStream sink;
  const Error error =
      test::ExpectError<Error>([&] { client.Fetch({.url = Url(server), .maxSize = 1000}, sink, cancel_); });
  EXPECT_EQ(error.Code(), ErrorCode::kTransfer);
  EXPECT_EQ(sink.Size(), 0);
}

// squid asks for credentials; the client goes through it to nginx over
// plain HTTP and, with CONNECT, over TLS.
TEST_F(HttpsServerTest, GoesThroughAProxyThatAsksForCredentials) {
  test::NginxServer plain(root_.path());
  test::NginxServer secure(root_.path(), {.tls = TestCertificates::Get().Server()});
  test::SquidProxy proxy("loja", "s3nha-do-proxy");
  for (const test::NginxServer* server : {&plain, &secure}) {
    HttpOptions options = FastOptions();
    options.readTimeout = std::chrono::seconds(10);
    options.proxy = HttpProxy{proxy.Url(), "loja", "s3nha-do-proxy"};
    HttpClient client(options);
    StringOutputStream sink;
    client.Fetch({.url = Url(*server)}, sink, cancel_);
    EXPECT_TRUE(sink.Data() == content_) << server->BaseUrl();
  }
  EXPECT_NE(proxy.AccessLog().find("loja"), std::string::npos);

  HttpOptions options = FastOptions();
  options.readTimeout = std::chrono::seconds(10);
  options.proxy = HttpProxy{proxy.Url(), "loja", "errada"};
  for (const test::NginxServer* server : {&plain, &secure}) {
    HttpClient client(options);
    StringOutputStream sink;
    const Error error = test::ExpectError<Error>([&] { client.Fetch({.url = Url(*server)}, sink, cancel_); });
    EXPECT_EQ(error.Code(), ErrorCode::kConnectionRefused);
    EXPECT_EQ(error.Message(), "O proxy " + proxy.Url() + " recusou as credenciais (HTTP 407).");
    EXPECT_EQ(sink.Size(), 0);
  }
}

TEST_F(HttpsServerTest, TakesTheProxyOfTheEnvironment) {
  test::NginxServer secure(root_.path(), {.tls = TestCertificates::Get().Server()});
  test::SquidProxy proxy("loja", "pw");
  const std::string withCredentials = "http://loja:pw@127.0.0.1:" + std::to_string(proxy.Port());
  test::ScopedEnv https("https_proxy", withCredentials);
  test::ScopedEnv noProxy("no_proxy", "");
  HttpOptions options = FastOptions();
  options.readTimeout = std::chrono::seconds(10);
  {
    HttpClient client(options);
    StringOutputStream sink;
    client.Fetch({.url = Url(secure)}, sink, cancel_);
    EXPECT_TRUE(sink.Data() == content_);
  }
  // squid logs a tunnel when it closes, which the client's end starts.
  const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(secure.Port());
  EXPECT_TRUE(test::WaitUntil([&] { return proxy.AccessLog().find(tunnel) != std::string::npos; }))
      << proxy.AccessLog();
}

// A plain HTTP server whose reply a test writes: `reply` is sent after the
// request's header, then the connection is closed (or held for `hold`).
class ScriptedHttpPeer {
 public:
  ScriptedHttpPeer(std::string reply, std::chrono::milliseconds hold = {})
      : thread_([this, reply = std::move(reply), hold] {
          test::PeerSocket socket = listener_.Accept();
          for (std::string line = socket.ReadLine(); !line.empty(); line = socket.ReadLine()) request_ += line + "\n";
          socket.Send(reply);
          std::this_thread::sleep_for(hold);
          socket.Close();
        }) {}
  ~ScriptedHttpPeer() { thread_.join(); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()) + "/f"; }

 private:
  test::PeerListener listener_;
  std::string request_;
  std::thread thread_;
};

struct PeerCase {
  const char* name;
  std::string reply;
  HttpRequest request;
  ErrorCode code;
  std::int64_t written;  // what the sink holds after the failure
};

TEST(HttpScriptedPeerTest, FaultsOfAServerEndWithTheirCodeAndNeverMoreThanTheCap) {
  const std::string body = Pattern(5000);
  const PeerCase cases[] = {
      {"cut at byte 3000", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 3000), {},
       ErrorCode::kConnectionLost, 3000},
      {"more than the cap, unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body,
       {.maxSize = 4096}, ErrorCode::kTransfer, -1},
      {"announces more than the cap", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body, {.maxSize = 4096},
       ErrorCode::kTransfer, 0},
      {"stalls after the header", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", {}, ErrorCode::kTimeLimit, 0},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpPeer peer(c.reply, std::chrono::milliseconds(c.code == ErrorCode::kTimeLimit ? 2500 : 0));
    HttpClient client(FastOptions());
    StringOutputStream sink;
    HttpRequest request = c.request;
    request.url = peer.Url();
    CancelToken cancel;
    const Error error = test::ExpectError<Error>([&] { client.Fetch(request, sink, cancel); });
    EXPECT_EQ(error.Code(), c.code) << error.Message();
    if (c.written >= 0) {
      EXPECT_EQ(sink.Size(), c.written);
    }
    if (request.maxSize >= 0) {
      EXPECT_LE(sink.Size(), request.maxSize);
    }
  }
}

TEST(HttpScriptedPeerTest, AServerThatIgnoresRangeGetsTheFileFetchedAgainFromItsStart) {
  ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: \"a\"\r\n\r\nwhole");
  HttpClient client(FastOptions());
  StringOutputStream sink;
  sink.Write("wh", 2);
  CancelToken cancel;
  const HttpResponse response = client.Fetch({.url = peer.Url(), .offset = 2, .validator = "\"a\""}, sink, cancel);
  EXPECT_FALSE(response.continued);
  EXPECT_EQ(sink.Data(), "wh");
}

TEST(HttpUrlTest, TextsShowUrlsWithoutCredentials) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://espelho.example/lumo/release.manifest", "https://espelho.example/lumo/release.manifest"},
      {"https://user:secret@espelho.example/x", "https://espelho.example/x"},
      {"http://u@127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"https://host/a@b", "https://host/a@b"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(DisplayUrl(url), shown) << url;
}

}  // namespace
}  // namespace vanta
