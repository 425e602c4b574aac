// The publication read from web mirrors: folders pictured from the chosen
// manifest, files fetched whole from nginx, a cut file continued with Range
// and If-Range from a scripted peer (nginx does not cut on demand).
#include "update/http_publication_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ftp/network_errors.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/update_fixture.h"
#include "tests/support/web_servers.h"
#include "update/whole_file_fetch.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Two distinct fixed times, the manifest's issue time and the time it records for
// filiais/Tecelo.rar, so listed modification times can be told apart.
const UtcTime kIssued = *ParseUtcTime("2026-12-14T10:00:00Z");
const UtcTime kArchiveTime = *ParseUtcTime("2026-12-01T08:30:00Z");

// Three files over two folders plus one patch for the filiais archive. The 'time' entry gives only
// that archive its own time, so Leia-me.txt keeps the issue time. archiveSize lets each test match
// the byte count it serves.
ReleaseManifest Manifest(std::int64_t archiveSize) {
  ReleaseManifest manifest;
  manifest.release = 3;
  manifest.issued = kIssued;
  manifest.expires = kIssued + std::chrono::days(14);
  manifest.files = {{"filiais", "Tecelo.rar", archiveSize, std::string(64, 'a')},
                    {"filiais", "Leia-me.txt", 5, std::string(64, 'b')},
                    {"fabrica", "Tecelo.rar", 9, std::string(64, 'c')}};
  manifest.patches = {{"filiais", "Tecelo.rar", std::string(64, 'd'), "Tecelo.rar.dddddddddddddddd.zpatch", 4,
                       std::string(64, 'e')}};
  manifest.other = {{"time", {"filiais/Tecelo.rar", FormatUtcTime(kArchiveTime)}}};
  return manifest;
}

// Short timeouts keep a failing test quick. The minimum rate is 0, and the test CA is used to
// verify the nginx server's certificate.
HttpOptions Options() {
  HttpOptions options;
  options.connectTimeout = std::chrono::seconds(2);
  options.readTimeout = std::chrono::seconds(2);
  options.minRateBytesPerSecond = 0;
  options.caFile = test::TestCertificates::Get().CaFile();
  return options;
}

// The signature is a placeholder. These tests look only at what the source does with the manifest
// bytes and the one mirror.
MirrorChoice Chosen(const std::string& mirror, std::int64_t archiveSize) {
  MirrorChoice choice;
  choice.published.bytes = FormatReleaseManifest(Manifest(archiveSize));
  choice.published.signature = "assinatura";
  choice.mirrors = {mirror};
  return choice;
}

// Converts a UTC instant, through its Unix seconds, to the local DateTime that listings report.
DateTime Local(UtcTime time) { return FromUnixTime(static_cast<std::time_t>(time.time_since_epoch().count())); }

TEST(HttpPublicationSourceTest, FoldersArePicturedFromTheManifestWithTheirTimes) {
  HttpClient http(Options());
  CancelToken cancel;
  HttpPublicationSource source(http, Chosen("https://espelho.example/lumo", 7), cancel);
  // Entries come in manifest order with the patch file last. The patch's name and size come from
  // its patch record.
  const SourceFolder folder = source.List("filiais");
  EXPECT_TRUE(folder.unusable.empty());
  ASSERT_EQ(folder.entries.size(), 3u);
  EXPECT_EQ(folder.entries[0].name, "Tecelo.rar");
  EXPECT_EQ(folder.entries[0].size, 7);
  EXPECT_EQ(folder.entries[0].modified, Local(kArchiveTime));
  EXPECT_EQ(folder.entries[1].name, "Leia-me.txt");
  EXPECT_EQ(folder.entries[1].modified, Local(kIssued));
  EXPECT_EQ(folder.entries[2].name, "Tecelo.rar.dddddddddddddddd.zpatch");
  EXPECT_EQ(folder.entries[2].size, 4);
  EXPECT_EQ(source.List("fabrica").entries.size(), 1u);
  // A folder the manifest does not mention lists with no entries.
  EXPECT_TRUE(source.List("multi").entries.empty());

  // The root's manifest and signature are the chosen ones, without a request.
  StringOutputStream manifest;
  // Fetching the manifest in the root is answered from the chosen publication, so the example
  // mirror host is never contacted.
  source.EnterFolder("");
  source.Fetch(kManifestName, manifest, 0);
  EXPECT_EQ(manifest.Data(), FormatReleaseManifest(Manifest(7)));
}

class HttpSourceFetchTest : public ::testing::Test {
 protected:
  // The working folder is made current so that the relative target .\Tecelo.rar lands in work_.
  // cwd_ is declared after work_, so the folder already exists when it is entered.
  HttpSourceFetchTest() : cwd_(work_.path()) {}

  // serverTime is the archive's time as a listing gives it. retries bounds how many more attempts
  // FetchWholeFile makes after a cut transfer.
  void FetchArchive(HttpPublicationSource& source, std::int64_t size, int retries = 0) {
    FetchPolicy policy;
    policy.serverTime = Local(kArchiveTime);
    policy.retries = retries;
    source.EnterFolder("filiais");
    FetchWholeFile(source, "Tecelo.rar", ".\\Tecelo.rar", size, std::nullopt, RealFileSystem(), {}, policy);
  }

  test::TempDir work_;
  test::ScopedCurrentDir cwd_;
  CancelToken cancel_;
};

TEST_F(HttpSourceFetchTest, AFileComesWholeFromNginxAndAMissingOneIsRefused) {
  test::TempDir root;
  const std::string content = test::BytePattern(200000);
  root.Write("lumo/filiais/Tecelo.rar", content);
  test::NginxServer server(root.path(), {.tls = test::TestCertificates::Get().Server()});
  HttpClient http(Options());
  HttpPublicationSource source(http, Chosen(server.BaseUrl() + "/lumo", 200000), cancel_);
  FetchArchive(source, 200000);
  EXPECT_TRUE(test::ReadWholeFile(work_.path() / "Tecelo.rar") == content);
  // No partial file with the .baixando suffix is left after a completed fetch.
  EXPECT_FALSE(fs::exists(work_.path() / "Tecelo.rar.baixando"));

  source.EnterFolder("filiais");
  StringOutputStream sink;
  // The mirror's 404 for a file it lacks surfaces as a ReplyError with code 550, whose message
  // still names the HTTP status.
  const ReplyError error = test::ExpectError<ReplyError>([&] { source.Fetch("Leia-me.txt", sink, 0); });
  EXPECT_EQ(error.ReplyErrorCode(), 550);
  EXPECT_NE(error.Message().find("(HTTP 404)"), std::string::npos) << error.Message();
}

// Answers each connection's request with what `reply` gives for its header
// lines, then closes it.
class ScriptedWebServer {
 public:
  using Reply = std::function<std::string(const std::string& requestHeader)>;
  // The thread serves exactly `requests` connections in order, reading header lines up to the
  // blank one. The destructor joins it, so a test that makes fewer requests waits at the end of
  // the server's scope.
  ScriptedWebServer(int requests, Reply reply)
      : thread_([this, requests, reply = std::move(reply)] {
          for (int i = 0; i < requests; ++i) {
            test::PeerSocket socket = listener_.Accept();
            std::string header;
            for (std::string line = socket.ReadLine(); !line.empty(); line = socket.ReadLine()) header += line + "\n";
            requests_.push_back(header);
            socket.Send(reply(header));
            socket.Close();
          }
        }) {}
  ~ScriptedWebServer() { thread_.join(); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()) + "/lumo"; }
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  // Declared before thread_, so the listener and the request log exist before the serving thread
  // starts using them.
  test::PeerListener listener_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

TEST_F(HttpSourceFetchTest, ACutFileIsContinuedWithRangeAndIfRange) {
  const std::string content = test::BytePattern(100000);
  const std::string head = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 100000\r\n\r\n";
  {
    // A request without Range gets headers announcing 100000 bytes but only 40000 of them before
    // the close. A request with Range gets the remaining 60000 as a 206 carrying the same ETag.
    ScriptedWebServer server(2, [&](const std::string& request) {
      if (request.find("Range:") == std::string::npos) return head + content.substr(0, 40000);
      return "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes 40000-99999/100000\r\n"
             "Content-Length: 60000\r\n\r\n" +
             content.substr(40000);
    });
    HttpClient http(Options());
    HttpPublicationSource source(http, Chosen(server.BaseUrl(), 100000), cancel_);
    // One retry allows exactly the second request, which continues the cut transfer.
    FetchArchive(source, 100000, 1);
    EXPECT_TRUE(test::ReadWholeFile(work_.path() / "Tecelo.rar") == content);
    ASSERT_EQ(server.Requests().size(), 2u);
    // 40000 is the byte count already saved. If-Range repeats the ETag of the first reply, so a
    // changed file would not be spliced.
    EXPECT_NE(server.Requests()[1].find("Range: bytes=40000-"), std::string::npos) << server.Requests()[1];
    EXPECT_NE(server.Requests()[1].find("If-Range: \"v1\""), std::string::npos) << server.Requests()[1];
  }
  // A mirror that sends the whole file again instead: it is taken from its
  // first byte, and the source no longer asks that mirror to continue.
  fs::remove(work_.path() / "Tecelo.rar");
  {
    int served = 0;
    // served counts replies. The first is cut at 40000 bytes, and every later one is the complete
    // 200 reply, whatever Range header was sent.
    ScriptedWebServer server(3, [&](const std::string&) {
      return ++served == 1 ? head + content.substr(0, 40000) : head + content;
    });
    HttpClient http(Options());
    HttpPublicationSource source(http, Chosen(server.BaseUrl(), 100000), cancel_);
    FetchArchive(source, 100000, 1);
    EXPECT_TRUE(test::ReadWholeFile(work_.path() / "Tecelo.rar") == content);
    // Once a Range request was answered with the whole file, the source reports that it can no
    // longer continue from this mirror.
    EXPECT_FALSE(source.CanContinue());
    EXPECT_FALSE(fs::exists(work_.path() / "Tecelo.rar.baixando"));
  }
}

}  // namespace
}  // namespace vanta
