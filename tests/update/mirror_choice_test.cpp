// The choice of web mirrors against real nginx servers: one down, one
// stale, one with a tampered manifest, one that serves.
#include "update/mirror_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/web_servers.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

const UtcTime kNow = *ParseUtcTime("2026-12-14T10:00:00Z");

// Every manifest carries the same file entry and times, so two manifests differ only by release
// number: issued one hour before kNow, expiring fourteen days after.
ReleaseManifest Release(std::int64_t number) {
  ReleaseManifest manifest;
  manifest.release = number;
  manifest.issued = kNow - std::chrono::hours(1);
  manifest.expires = kNow + std::chrono::days(14);
  manifest.files.push_back({"filiais", "Tecelo.rar", 3, std::string(64, 'a')});
  return manifest;
}

// A mirror's tree holding `manifest`, signed by `key` (none: unsigned).
void Publish(const fs::path& root, const std::string& manifest, const char* key = "publisher") {
  // The manifest bytes are written before signing, so anything appended afterwards no longer
  // matches the signature; a null key leaves the tree unsigned.
  fs::create_directories(root);
  std::ofstream(root / kManifestName, std::ios::binary) << manifest;
  if (key) test::SharedMinisignKeys().Sign(root / kManifestName, key);
}

// The fixture owns the temp root served by each nginx instance, one HTTP client shared by every
// choice, and the cancel token handed to ChooseMirrors.
class MirrorChoiceTest : public ::testing::Test {
 protected:
  MirrorChoiceTest() : http_(Options()) {}

  // Two-second connect and read limits bound how long any mirror can hold up a choice; the CA file
  // lets the client verify the servers' test certificates.
  static HttpOptions Options() {
    HttpOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    options.readTimeout = std::chrono::seconds(2);
    options.caFile = test::TestCertificates::Get().CaFile();
    return options;
  }
  static MinisignPublicKey Key() {
    return *ParseMinisignPublicKey(test::SharedMinisignKeys().KeyLine("publisher"));
  }
  test::NginxServer Serve(const std::string& name) {
    // Each server serves one subfolder of root_ over TLS, so a mirror's tree is whatever Publish
    // wrote under that name.
    return test::NginxServer(root_.path() / name, {.tls = test::TestCertificates::Get().Server()});
  }
  // The key is always the "publisher" one and the clock always kNow, so manifests signed by
  // Publish verify and Release's validity window always contains the check time.
  MirrorChoice Choose(const std::vector<std::string>& urls, std::optional<std::int64_t> highest = std::nullopt) {
    return ChooseMirrors(http_, urls, Key(), highest, kNow, cancel_);
  }

  test::TempDir root_;
  HttpClient http_;
  CancelToken cancel_;
};

// Only the mirrors holding the highest verified release (8) are kept, in the order given and with
// the URL exactly as passed, trailing slash included; every other mirror is skipped in input order
// with its own reason.
TEST_F(MirrorChoiceTest, TakesTheHighestReleaseThatVerifiesAndNamesEveryMirrorSkipped) {
  const std::string current = FormatReleaseManifest(Release(8));
  Publish(root_.path() / "stale", FormatReleaseManifest(Release(7)));
  Publish(root_.path() / "tampered", current);
  // Appending a line after Publish signed the file alters the signed bytes.
  std::ofstream(root_.path() / "tampered" / kManifestName, std::ios::app) << "canary\tloja-9\n";
  Publish(root_.path() / "unsigned", current, nullptr);
  Publish(root_.path() / "good", current);
  Publish(root_.path() / "second", current);
  test::NginxServer stale = Serve("stale"), tampered = Serve("tampered"), unsignedMirror = Serve("unsigned"),
                    good = Serve("good"), second = Serve("second");
  // No server listens on this free port, so connecting is refused.
  const std::string down = "https://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());

  const MirrorChoice choice = Choose({down, stale.BaseUrl(), tampered.BaseUrl(), unsignedMirror.BaseUrl(),
                                      good.BaseUrl() + "/", second.BaseUrl()});
  EXPECT_EQ(choice.mirrors, (std::vector<std::string>{good.BaseUrl() + "/", second.BaseUrl()}));
  EXPECT_EQ(choice.published.bytes, current);
  ASSERT_EQ(choice.skipped.size(), 4u);
  EXPECT_EQ(choice.skipped[0].url, down);
  EXPECT_NE(choice.skipped[0].reason.find("a conexão foi recusada"_cp1252), std::string::npos) << choice.skipped[0].reason;
  EXPECT_EQ(choice.skipped[1].url, stale.BaseUrl());
  // The stale reason cites both its own release (7) and the best release found (8).
  EXPECT_EQ(choice.skipped[1].reason, "publicação 7 desatualizada: os outros espelhos têm a 8."_cp1252);
  EXPECT_EQ(choice.skipped[2].url, tampered.BaseUrl());
  EXPECT_EQ(choice.skipped[3].url, unsignedMirror.BaseUrl());
  EXPECT_FALSE(choice.skipped[2].reason.empty());
  EXPECT_FALSE(choice.skipped[3].reason.empty());
}

TEST_F(MirrorChoiceTest, WithoutAnAcceptableMirrorTheFirstReadableOneIsJudged) {
  Publish(root_.path() / "old", FormatReleaseManifest(Release(5)));
  test::NginxServer old = Serve("old");
  const std::string down = "https://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  // With 6 as the highest release already known, release 5 is the best on offer: "old" is still
  // returned as the mirror with its bytes, yet also listed as skipped with the older-release
  // reason.
  const MirrorChoice choice = Choose({down, old.BaseUrl()}, 6);
  EXPECT_EQ(choice.mirrors, std::vector<std::string>{old.BaseUrl()});
  EXPECT_EQ(choice.published.bytes, FormatReleaseManifest(Release(5)));
  ASSERT_EQ(choice.skipped.size(), 2u);
  EXPECT_EQ(choice.skipped[1].reason, OlderReleaseMessage(5, 6));

  // A mirror with no publication at all is readable: its refusal is that.
  fs::create_directories(root_.path() / "empty");
  test::NginxServer empty = Serve("empty");
  // A tree with no manifest is still chosen, and published.bytes is left empty.
  const MirrorChoice none = Choose({empty.BaseUrl()});
  EXPECT_EQ(none.mirrors, std::vector<std::string>{empty.BaseUrl()});
  EXPECT_FALSE(none.published.bytes);
}

TEST_F(MirrorChoiceTest, WhenNoMirrorCanBeReadTheFirstOnesErrorEndsTheChoice) {
  const std::string down = "https://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  // When every mirror fails to connect, the first mirror's error is thrown, carrying its code and
  // the manifest URL it tried.
  const Error error = test::ExpectError<Error>([&] { Choose({down, down + "0"}); });
  EXPECT_EQ(error.Code(), ErrorCode::kConnectionRefused);
  EXPECT_NE(error.Message().find(down + "/release.manifest"), std::string::npos) << error.Message();
}

TEST(MirrorListTest, SplitsTheSettingAndEncodesPaths) {
  // Entries are split on ';', with surrounding spaces, empty entries and a trailing '/' dropped.
  EXPECT_EQ(ParseMirrorList(" https://a.example/lumo/ ;; http://10.0.0.2/lumo;"),
            (std::vector<std::string>{"https://a.example/lumo", "http://10.0.0.2/lumo"}));
  EXPECT_EQ(ParseMirrorList(""), std::vector<std::string>{});
  // An empty folder adds no segment and a folder's own '/' is kept; a space, '#', '?' and
  // non-ASCII letters are percent-encoded, the last as UTF-8 bytes although the name comes from a
  // Windows-1252 literal.
  EXPECT_EQ(MirrorFileUrl("https://a/lumo", "filiais", "Tecelo Novo.rar"), "https://a/lumo/filiais/Tecelo%20Novo.rar");
  EXPECT_EQ(MirrorFileUrl("https://a/lumo", "", "release.manifest"), "https://a/lumo/release.manifest");
  EXPECT_EQ(MirrorFileUrl("https://a", "scripts/LUMOFILIAIS", "0105.sql"), "https://a/scripts/LUMOFILIAIS/0105.sql");
  EXPECT_EQ(MirrorFileUrl("https://a", "filiais", "Ação#?.rar"_cp1252), "https://a/filiais/A%C3%A7%C3%A3o%23%3F.rar");
}

}  // namespace
}  // namespace vanta
