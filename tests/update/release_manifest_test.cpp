/*
 * Tests the release manifest, a tab-separated text. Its first four records give the format
 * version, release number, issue time and expiry; file, script, rollout, canary and other records
 * follow. FormatReleaseManifest writes a ReleaseManifest in a fixed order. ParseReleaseManifest
 * reads it back, or gives a refusal reason naming the manifest line. JudgeReleaseManifest takes
 * the published bytes with their minisign signature, a public key, the highest release already
 * accepted and the current time, and either accepts the parsed manifest or names one refusal.
 * Strict UTC times and SHA-256 of bytes and files are covered too.
 */
#include "update/release_manifest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using namespace std::chrono_literals;

// Both are 64 lowercase hex digits, the form a hash field must take; an upper-case hash is refused
// below.
const std::string kHashA(64, 'a');
const std::string kHashB = std::string(63, '0') + "f";

// value() throws if the text does not parse, so this is used only for times known to be valid.
UtcTime At(const char* text) { return ParseUtcTime(text).value(); }

// The names hold _cp1252 bytes. Yet the formatted text equals plain literals and parses back to
// these same values, so writing and reading convert names both ways. The size 0 and the version's
// leading zero must also survive the round trip.
ReleaseManifest SampleManifest() {
  ReleaseManifest manifest;
  manifest.release = 42;
  manifest.issued = At("2026-12-13T10:00:00Z");
  manifest.expires = At("2026-12-27T10:00:00Z");
  manifest.files = {{"filiais", "Tecelo.rar", 1234, kHashA}, {"grupex", "Relatórios fiscais.pdf"_cp1252, 0, kHashB}};
  manifest.scripts = {{"LUMOFILIAIS", "0105", kHashB}};
  manifest.rolloutPercent = 25;
  manifest.canaries = {"loja-001", "Loja São João"_cp1252};
  // A record of a kind with no field of its own is kept as its name and fields, and written back
  // after the canaries.
  manifest.other = {{"notice", {"filiais", "50%"}}};
  return manifest;
}

TEST(ReleaseManifestTest, IsWrittenInTheExactFormatAndReadBack) {
  const std::string text = FormatReleaseManifest(SampleManifest());
  // Records come out in a fixed order: the head records; files as folder/name, size and hash;
  // scripts; rollout; canaries; then other records. Each line ends in a line feed.
  EXPECT_EQ(text,
            "vanta-release\t1\n"
            "release\t42\n"
            "issued\t2026-12-13T10:00:00Z\n"
            "expires\t2026-12-27T10:00:00Z\n"
            "file\tfiliais/Tecelo.rar\t1234\t" +
                kHashA +
                "\n"
                "file\tgrupex/Relatórios fiscais.pdf\t0\t" +
                kHashB +
                "\n"
                "script\tLUMOFILIAIS\t0105\t" +
                kHashB +
                "\n"
                "rollout\t25\n"
                "canary\tloja-001\n"
                "canary\tLoja São João\n"
                "notice\tfiliais\t50%\n");
  const ManifestParse parse = ParseReleaseManifest(text);
  ASSERT_TRUE(parse.manifest) << parse.reason;
  EXPECT_EQ(*parse.manifest, SampleManifest());
  ASSERT_NE(parse.manifest->FindFile("grupex", "Relatórios fiscais.pdf"_cp1252), nullptr);
  // FindFile compares names case-sensitively, so the lower-case name is not found.
  EXPECT_EQ(parse.manifest->FindFile("filiais", "tecelo.rar"), nullptr);
  EXPECT_EQ(parse.manifest->FindScript("LUMOFILIAIS", "0105")->sha256, kHashB);
}

TEST(ReleaseManifestTest, CrLfLineEndsAndAMissingLastLineEndAreRead) {
  std::string text = FormatReleaseManifest(SampleManifest());
  // Drops the last line feed, then turns every line feed into CR LF.
  text.pop_back();
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const ManifestParse parse = ParseReleaseManifest(crlf);
  ASSERT_TRUE(parse.manifest) << parse.reason;
  EXPECT_EQ(*parse.manifest, SampleManifest());
}

struct RefusedCase {
  const char* what;
  std::string addedLines;  // after the four head records
  std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedManifestTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedManifestTest, NamesTheReason) {
  const std::string head =
      "vanta-release\t1\nrelease\t7\nissued\t2026-12-13T10:00:00Z\nexpires\t2026-12-27T10:00:00Z\n";
  const ManifestParse parse = ParseReleaseManifest(head + GetParam().addedLines);
  EXPECT_FALSE(parse.manifest);
  EXPECT_EQ(parse.reason, GetParam().reason);
}

// A valid file record, used twice to make a repeat.
const std::string kTecelo = "file\tfiliais/Tecelo.rar\t10\t" + kHashA + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedManifestTest,
    ::testing::Values(
        RefusedCase{"a file record without its hash", "file\tfiliais/Tecelo.rar\t10\n", "linha 5: registro malformado"},
        RefusedCase{"two blanks instead of a tab", "file  filiais/Tecelo.rar\t10\t" + kHashA + "\n",
                    "linha 5: registro malformado"},
        RefusedCase{"an upper-case hash", "file\tfiliais/Tecelo.rar\t10\t" + std::string(64, 'A') + "\n",
                    "linha 5: registro malformado"},
        RefusedCase{"a folder that is none of the five", "file\tlumo/Tecelo.rar\t10\t" + kHashA + "\n",
                    "linha 5: registro malformado"},
        RefusedCase{"a name with a folder", "file\tfiliais/sub/Tecelo.rar\t10\t" + kHashA + "\n",
                    "linha 5: registro malformado"},
        RefusedCase{"a negative size", "file\tfiliais/Tecelo.rar\t-1\t" + kHashA + "\n",
                    "linha 5: registro malformado"},
        RefusedCase{"an empty line", kTecelo + "\n" + kTecelo, "linha 6: registro malformado"},
        RefusedCase{"the same line twice", kTecelo + kTecelo, "linha 6: registro repetido"},
        RefusedCase{"a file twice with other hashes", kTecelo + "file\tfiliais/Tecelo.rar\t10\t" + kHashB + "\n",
                    "linha 6: registro repetido"},
        RefusedCase{"a script twice",
                    "script\tLUMOFILIAIS\t0105\t" + kHashA + "\nscript\tLUMOFILIAIS\t0105\t" + kHashB + "\n",
                    "linha 6: registro repetido"},
        RefusedCase{"a second release", "release\t8\n", "linha 5: registro repetido"},
        RefusedCase{"a time without its zone", "expires\t2026-12-27T10:00:00\n", "linha 5: registro malformado"},
        RefusedCase{"an impossible date", "issued\t2026-02-30T10:00:00Z\n", "linha 5: registro malformado"},
        RefusedCase{"invalid UTF-8", "script\tLUMOé\t0105\t"_cp1252 + kHashA + "\n", "linha 5: registro malformado"},
        RefusedCase{"a control character in another kind", "notice\tfiliais\x07\n", "linha 5: registro malformado"},
        RefusedCase{"a rollout over 100", "rollout\t101\n", "linha 5: registro malformado"},
        RefusedCase{"a negative rollout", "rollout\t-1\n", "linha 5: registro malformado"},
        RefusedCase{"a rollout with its sign", "rollout\t50%\n", "linha 5: registro malformado"},
        RefusedCase{"a rollout without its number", "rollout\n", "linha 5: registro malformado"},
        RefusedCase{"a rollout with a second field", "rollout\t50\tfiliais\n", "linha 5: registro malformado"},
        RefusedCase{"a second rollout", "rollout\t10\nrollout\t50\n", "linha 6: registro repetido"},
        RefusedCase{"a canary without its store", "canary\t\n", "linha 5: registro malformado"},
        RefusedCase{"a canary with two stores", "canary\tloja-001\tloja-002\n", "linha 5: registro malformado"},
        RefusedCase{"a canary with a control character", "canary\tloja\x01\n", "linha 5: registro malformado"},
        RefusedCase{"the same canary twice", "canary\tloja-001\ncanary\tloja-001\n", "linha 6: registro repetido"}));

// The share's bounds are taken; without a rollout record the model says so.
TEST(ReleaseManifestTest, RolloutIsAPercentageFrom0To100) {
  const std::string head =
      "vanta-release\t1\nrelease\t7\nissued\t2026-12-13T10:00:00Z\nexpires\t2026-12-27T10:00:00Z\n";
  // With no rollout record, rolloutPercent is empty rather than 0; both ends of 0 to 100 are
  // taken.
  for (const auto& [line, percent] : std::vector<std::pair<std::string, std::optional<int>>>{
           {"", std::nullopt}, {"rollout\t0\n", 0}, {"rollout\t100\n", 100}, {"rollout\t7\n", 7}}) {
    const ManifestParse parse = ParseReleaseManifest(head + line);
    ASSERT_TRUE(parse.manifest) << parse.reason;
    EXPECT_EQ(parse.manifest->rolloutPercent, percent) << line;
  }
}

TEST(ReleaseManifestTest, TheHeadRecordsAndTheSizeAreRequired) {
  // Missing head records are reported without a line. A valid manifest with kMaxManifestSize extra
  // bytes is refused for its size alone.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "vazio"},
      {"vanta-release\t2\nrelease\t1\n", "linha 1: versão do formato não suportada"_cp1252},
      {"release\t1\n", "linha 1: não é um manifesto de publicação"_cp1252},
      {"vanta-release\t1\nissued\t2026-12-13T10:00:00Z\nexpires\t2026-12-27T10:00:00Z\n", "falta o registro release"},
      {"vanta-release\t1\nrelease\t1\nissued\t2026-12-13T10:00:00Z\n", "falta o registro expires"},
      {FormatReleaseManifest(SampleManifest()) + std::string(kMaxManifestSize, '#'), "maior que 1 MiB"},
  };
  for (const auto& c : cases) {
    const ManifestParse parse = ParseReleaseManifest(c.text);
    EXPECT_FALSE(parse.manifest) << c.reason;
    EXPECT_EQ(parse.reason, c.reason);
  }
}

TEST(ReleaseManifestTest, TimesAreReadOnlyInTheirExactForm) {
  // Only the exact form YYYY-MM-DDTHH:MM:SSZ is read. A space for T, hour 24, a leap day in a
  // non-leap year, an unpadded month and a sign are all refused. A leap day in a leap year formats
  // back unchanged. One day and one second after the epoch is 86,401 s.
  EXPECT_EQ(FormatUtcTime(At("2028-02-29T23:59:59Z")), "2028-02-29T23:59:59Z");
  EXPECT_EQ(At("1970-01-02T00:00:01Z").time_since_epoch(), 86401s);
  for (const char* bad : {"2026-12-13 10:00:00Z", "2026-12-13T24:00:00Z", "2027-02-29T10:00:00Z", "2026-1-13T10:00:00Z",
                          "+026-12-13T10:00:00Z"}) {
    EXPECT_FALSE(ParseUtcTime(bad)) << bad;
  }
}

TEST(Sha256Test, OfBytesAndOfAFileReadInBlocks) {
  // The standard SHA-256 test vector for "abc".
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  // 3 MiB plus three bytes, so the file is read in more than one block, and the hash of the blocks
  // must match that of the whole string.
  std::string content(3 << 20, 'x');
  content += "end";  // over several read blocks
  dir.Write("Tecelo.rar", content);
  const FileHash hash = Sha256OfFile(RealFileSystem(), (dir.path() / "Tecelo.rar").string());
  EXPECT_TRUE(hash.Ok());
  EXPECT_EQ(hash.sha256, Sha256Hex(content));
  // A missing file gives its errno and an empty hash instead of throwing.
  const FileHash missing = Sha256OfFile(RealFileSystem(), (dir.path() / "Ausente.rar").string());
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_TRUE(missing.sha256.empty());
}

// A manifest signed with the real minisign, judged as a store judges it.
class JudgeTest : public ::testing::Test {
 protected:
  // Writes bytes as kManifestName in the temporary folder and signs them with the named key and a
  // trusted comment. It then pairs the bytes with the signature text. legacy selects minisign's
  // older signature form.
  PublishedManifest Signed(const std::string& bytes, const char* key = "publisher", bool legacy = false) {
    const auto file = dir_.Write(kManifestName, bytes);
    return {bytes, test::SharedMinisignKeys().Sign(file, key, legacy, "publicacao 42")};
  }
  static MinisignPublicKey Key() { return PublicKeyFromSetting(test::SharedMinisignKeys().KeyLine("publisher")); }

  test::TempDir dir_;
  const UtcTime now_ = At("2026-12-20T12:00:00Z");
};

TEST_F(JudgeTest, ASignedCurrentManifestIsAccepted) {
  for (bool legacy : {false, true}) {
    const ManifestVerdict verdict =
        JudgeReleaseManifest(Signed(FormatReleaseManifest(SampleManifest()), "publisher", legacy), Key(), 42, now_);
    EXPECT_TRUE(verdict.Accepted()) << verdict.message;
    EXPECT_EQ(verdict.trustedComment, "publicacao 42");
    ASSERT_TRUE(verdict.manifest);
    EXPECT_EQ(*verdict.manifest, SampleManifest());
  }
}

TEST_F(JudgeTest, EachRefusalHasItsMessage) {
  const std::string good = FormatReleaseManifest(SampleManifest());
  const std::string name = "lumo/release.manifest";
  struct Case {
    const char* what;
    std::function<PublishedManifest()> published;
    std::optional<std::int64_t> highest;
    ManifestRefusal refusal;
    std::string message;
  };
  // A default PublishedManifest has neither bytes nor signature, and nullopt means no signature
  // was fetched. The oversized case carries an empty signature yet still gets kTooLarge, so size
  // is judged before the signature.
  const Case cases[] = {
      {"no manifest", [] { return PublishedManifest{}; }, std::nullopt, ManifestRefusal::kMissing,
       "Publicação ausente: falta lumo/release.manifest no servidor."_cp1252},
      {"no signature",
       [&] {
         return PublishedManifest{good, std::nullopt};
       },
       std::nullopt, ManifestRefusal::kSignature,
       "Assinatura ausente: release.manifest (falta release.manifest.minisig no servidor)"},
      {"signed by another key", [&] { return Signed(good, "stranger"); }, std::nullopt, ManifestRefusal::kSignature,
       "Assinatura inválida: release.manifest (assinado com outra chave)"_cp1252},
      {"changed after signing",
       [&] {
         PublishedManifest p = Signed(good);
         // Both texts are 10 characters, so the signed content changes but not its length.
         p.bytes->replace(p.bytes->find("release\t42"), 10, "release\t99");
         return p;
       },
       std::nullopt, ManifestRefusal::kSignature,
       "Assinatura inválida: release.manifest (o arquivo foi alterado ou está incompleto)"_cp1252},
      {"over 1 MiB",
       [&] {
         return PublishedManifest{good + std::string(kMaxManifestSize, '#'), ""};
       },
       std::nullopt, ManifestRefusal::kTooLarge, "Publicação recusada: "_cp1252 + name + " maior que 1 MiB."},
      {"signed but damaged", [&] { return Signed(good + "file\tfiliais/x\n"); }, std::nullopt,
       ManifestRefusal::kMalformed,
       "Publicação recusada: "_cp1252 + name + " malformado (linha 12: registro malformado)."},
      {"older than the accepted one", [&] { return Signed(good); }, 43, ManifestRefusal::kOlderRelease,
       "Publicação 42 mais antiga que a instalada (43)."_cp1252},
  };
  for (const Case& c : cases) {
    const ManifestVerdict verdict = JudgeReleaseManifest(c.published(), Key(), c.highest, now_);
    EXPECT_EQ(verdict.refusal, c.refusal) << c.what;
    EXPECT_EQ(verdict.message, c.message) << c.what;
  }
}

TEST_F(JudgeTest, AManifestPastItsExpiryIsRefused) {
  const PublishedManifest published = Signed(FormatReleaseManifest(SampleManifest()));
  // One second past the expiry is refused; at the expiry itself, below, the manifest is still
  // accepted.
  const ManifestVerdict verdict = JudgeReleaseManifest(published, Key(), std::nullopt, At("2026-12-27T10:00:01Z"));
  EXPECT_EQ(verdict.refusal, ManifestRefusal::kExpired);
  EXPECT_EQ(verdict.message, "Publicação 42 expirou em 27/12/2026 10:00:00 UTC."_cp1252);
  EXPECT_TRUE(JudgeReleaseManifest(published, Key(), std::nullopt, At("2026-12-27T10:00:00Z")).Accepted());
}

}  // namespace
}  // namespace vanta
