/*
 * Tests VerifyFileSignature, which reads a file through a file system and checks it against a
 * minisign signature text and a public key. It returns a status, plus the trusted comment or a
 * detail. Signatures come from the real minisign command through shared test keys, and each fault
 * case alters the file or the signature after signing. Also covered: reading a public key from its
 * minisign.pub line or from the setting, and the message SignatureFailureMessage builds for each
 * status.
 */
#include "update/release_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/error.h"
#include "tests/support/expect_error.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Signatures made with the real minisign command.
class SignatureTest : public ::testing::Test {
 protected:
  // dir_ is declared before cwd_, so the folder exists before it becomes the current one, and
  // relative names like Tecelo.rar resolve inside it.
  SignatureTest() : cwd_(dir_.path()) {}

  static MinisignPublicKey Key(const char* name) {
    return PublicKeyFromSetting(test::SharedMinisignKeys().KeyLine(name));
  }

  // Signs `file` (in the current folder) with minisign; the signature's text.
  std::string Sign(const std::string& file, const char* keyName = "publisher", bool legacy = false) {
    // minisign gets the full path, so signing does not depend on the current folder.
    return test::SharedMinisignKeys().Sign(dir_.path() / file, keyName, legacy);
  }

  test::TempDir dir_;
  test::ScopedCurrentDir cwd_;
};

TEST_F(SignatureTest, AFileSignedByThePublisherIsValid) {
  for (bool legacy : {false, true}) {
    // Each pass rewrites the file. Both signature forms must give kValid with the same trusted
    // comment.
    dir_.Write("Tecelo.rar", std::string(3 << 20, 'x') + "end");  // over one read block
    const std::string sig = Sign("Tecelo.rar", "publisher", legacy);
    const SignatureCheck check = VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, Key("publisher"));
    EXPECT_EQ(check.status, SignatureStatus::kValid) << "legacy " << legacy;
    EXPECT_EQ(check.trustedComment, "Tecelo 2026.05");
  }
}

// Each case alters the signed file or its signature after minisign made it.
struct FaultCase {
  const char* what;
  std::function<void(std::string& file, std::string& sig)> alter;
  SignatureStatus expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

// Rebuilds text with the line at index replaced, ending every line, the last included, with a line
// feed; getline keeps any CR.
std::string ReplaceLine(const std::string& text, int index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (int i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

// Returns the line at index, counting from 0; the loop stops right after reading it.
std::string Line(const std::string& text, int index) {
  std::istringstream in(text);
  std::string current;
  for (int i = 0; std::getline(in, current) && i < index; ++i) {
  }
  return current;
}

class SignatureFaultTest : public SignatureTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SignatureFaultTest, IsRefusedWithItsReason) {
  std::string file = "Rar!\x1a\x07 release content";
  dir_.Write("Tecelo.rar", file);
  std::string sig = Sign("Tecelo.rar");
  // The file is written again after alter even when only the signature changed, so every case
  // verifies what is on disk. A failed check never reports a trusted comment.
  GetParam().alter(file, sig);
  dir_.Write("Tecelo.rar", file);
  const SignatureCheck check = VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, Key("publisher"));
  EXPECT_EQ(check.status, GetParam().expected);
  EXPECT_TRUE(check.trustedComment.empty());
}

// Any change to the file's bytes or length breaks the signature. A signature text is malformed if
// it lacks lines, is cut short, is not in minisign form or is over kMaxSignatureFileSize. A
// changed trusted comment fails on its own, since minisign's global signature covers it.
INSTANTIATE_TEST_SUITE_P(
    Faults, SignatureFaultTest,
    ::testing::Values(
        FaultCase{"one byte of the file changed", [](std::string& f, std::string&) { f[3] ^= 1; },
                  SignatureStatus::kBadSignature},
        FaultCase{"file cut short", [](std::string& f, std::string&) { f.pop_back(); }, SignatureStatus::kBadSignature},
        FaultCase{"file grown", [](std::string& f, std::string&) { f += '\0'; }, SignatureStatus::kBadSignature},
        FaultCase{"signature truncated to two lines",
                  [](std::string&, std::string& s) { s = Line(s, 0) + "\n" + Line(s, 1) + "\n"; },
                  SignatureStatus::kMalformed},
        FaultCase{"signature cut in its last line", [](std::string&, std::string& s) { s.resize(s.size() - 10); },
                  SignatureStatus::kMalformed},
        FaultCase{"empty signature file", [](std::string&, std::string& s) { s.clear(); }, SignatureStatus::kMalformed},
        FaultCase{"garbage", [](std::string&, std::string& s) { s = "<html>550 Not found</html>\n"; },
                  SignatureStatus::kMalformed},
        FaultCase{"oversized", [](std::string&, std::string& s) { s += std::string(kMaxSignatureFileSize, '\n'); },
                  SignatureStatus::kMalformed},
        FaultCase{"unknown algorithm",
                  [](std::string&, std::string& s) {
                    std::string line = Line(s, 1);
                    line[1] = 'X';  // "RU..." (base64 of "ED") becomes another algorithm
                    s = ReplaceLine(s, 1, line);
                  },
                  SignatureStatus::kMalformed},
        FaultCase{"trusted comment changed",
                  [](std::string&, std::string& s) { s = ReplaceLine(s, 2, "trusted comment: Tecelo 2099.01"); },
                  SignatureStatus::kBadTrustedComment},
        FaultCase{"trusted comment line missing its prefix",
                  [](std::string&, std::string& s) { s = ReplaceLine(s, 2, "Tecelo 2026.05"); },
                  SignatureStatus::kMalformed}));

TEST_F(SignatureTest, TheUntrustedCommentAndCrLfLineEndsDoNotMatter) {
  dir_.Write("Tecelo.rar", "content");
  // Index 0 is the untrusted comment. Replacing it and ending lines with CR LF must still verify.
  std::string sig = ReplaceLine(Sign("Tecelo.rar"), 0, "untrusted comment: anything at all");
  std::string crlf;
  for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(VerifyFileSignature(RealFileSystem(), "Tecelo.rar", crlf, Key("publisher")).Valid());
}

TEST_F(SignatureTest, ASignatureByAnotherKeyIsRefused) {
  dir_.Write("Tecelo.rar", "content");
  const std::string sig = Sign("Tecelo.rar", "stranger");
  // The key id in the signature differs from the publisher's, so the refusal is kOtherKey. The
  // same signature verifies under the stranger's own key.
  EXPECT_EQ(VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, Key("publisher")).status,
            SignatureStatus::kOtherKey);
  EXPECT_TRUE(VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, Key("stranger")).Valid());
}

TEST_F(SignatureTest, AnotherKeyClaimingThePublishersIdStillFails) {
  // Key ids are not secret: a forger can copy the publisher's id.
  dir_.Write("Tecelo.rar", "content");
  const std::string sig = Sign("Tecelo.rar", "stranger");
  MinisignPublicKey forged = Key("stranger");
  forged.keyId = Key("publisher").keyId;
  MinisignPublicKey publisher = Key("publisher");
  publisher.keyId = Key("stranger").keyId;
  // The publisher's key bytes carry the stranger's id, which matches the id in the signature. The
  // check therefore reaches the key itself and fails as kBadSignature, not kOtherKey.
  EXPECT_EQ(VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, publisher).status, SignatureStatus::kBadSignature);
}

TEST_F(SignatureTest, AFileThatCannotBeReadIsReportedWithTheSystemsReason) {
  dir_.Write("Tecelo.rar", "content");
  const std::string sig = Sign("Tecelo.rar");
  const SignatureCheck check = VerifyFileSignature(RealFileSystem(), "Ausente.rar", sig, Key("publisher"));
  EXPECT_EQ(check.status, SignatureStatus::kUnreadableFile);
  // detail carries the system's own text for the missing file.
  EXPECT_EQ(check.detail, "O sistema n\xE3o pode encontrar o arquivo especificado.");
}

TEST_F(SignatureTest, ALargeFileInTheLegacyFormIsRefusedWithoutBeingHeldInMemory) {
  dir_.Write("Tecelo.rar", "content");
  const std::string sig = Sign("Tecelo.rar", "publisher", /*legacy=*/true);
  // The resize also makes the file differ from what was signed, yet the status is kLegacyTooLarge,
  // so the size is judged before the signature.
  fs::resize_file(dir_.path() / "Tecelo.rar", kMaxLegacySignedFileSize + 1);
  EXPECT_EQ(VerifyFileSignature(RealFileSystem(), "Tecelo.rar", sig, Key("publisher")).status,
            SignatureStatus::kLegacyTooLarge);
}

TEST(PublicKeyTest, OnlyAMinisignPublicKeyLineIsAccepted) {
  // A minisign.pub line: "Ed", an 8-byte id and a 32-byte key, in base64.
  const std::string good = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
  ASSERT_TRUE(ParseMinisignPublicKey(good));
  // Surrounding blanks and a line end are trimmed. An empty line, a short or long one, a
  // non-base64 character and a comment line are refused.
  EXPECT_TRUE(ParseMinisignPublicKey("  " + good + "\r\n"));
  for (const std::string& bad : {std::string(), good.substr(0, 40), good + "AAAA", "RW" + good.substr(2, 54) + "!",
                                 std::string("untrusted comment: minisign public key")}) {
    EXPECT_FALSE(ParseMinisignPublicKey(bad)) << bad;
  }
  // The right length but not "Ed" (the signature algorithm "ED" is no key).
  EXPECT_FALSE(ParseMinisignPublicKey("RUQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3"));
  // PublicKeyFromSetting throws Error for a bad line; the message names the setting and the
  // expected form.
  const Error e = test::ExpectError<Error>([&] { PublicKeyFromSetting("not a key"); });
  EXPECT_EQ(e.Message(),
            "Configura\xE7\xE3o HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\UpdatePublicKey deve ser uma "
            "chave p\xFA"
            "blica do minisign (a linha base64 de minisign.pub).");
}

TEST(SignatureMessageTest, NamesTheFileAndTheReason) {
  struct Case {
    SignatureStatus status;
    const char* message;
  };
  const Case cases[] = {
      {SignatureStatus::kMissing, "Assinatura ausente: Tecelo.rar (falta Tecelo.rar.minisig no servidor)"},
      {SignatureStatus::kMalformed, "Assinatura inv\xE1lida: Tecelo.rar (arquivo de assinatura malformado)"},
      {SignatureStatus::kOtherKey, "Assinatura inv\xE1lida: Tecelo.rar (assinado com outra chave)"},
      {SignatureStatus::kBadSignature,
       "Assinatura inv\xE1lida: Tecelo.rar (o arquivo foi alterado ou est\xE1 incompleto)"},
      {SignatureStatus::kBadTrustedComment, "Assinatura inv\xE1lida: Tecelo.rar (coment\xE1rio confi\xE1vel alterado)"},
  };
  // Each message names the file; kMissing also names the .minisig file expected on the server.
  for (const Case& c : cases) {
    SignatureCheck check;
    check.status = c.status;
    EXPECT_EQ(SignatureFailureMessage(check, "Tecelo.rar"), c.message);
  }
  SignatureCheck unreadable;
  unreadable.status = SignatureStatus::kUnreadableFile;
  unreadable.detail = "Permission denied";
  // For an unreadable file, the message shows the detail as given.
  EXPECT_EQ(SignatureFailureMessage(unreadable, "Tecelo.rar"),
            "Assinatura n\xE3o verificada: Tecelo.rar (Permission denied)");
}

}  // namespace
}  // namespace vanta
