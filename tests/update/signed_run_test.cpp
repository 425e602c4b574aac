// The update run with signed releases (UpdatePublicKey) and FTP over TLS
// (FtpTls=required), against pyftpdlib, with keys and signatures made by the
// minisign command: only a file with a valid signature takes its final name
// and is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftp/tls_channel.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "publish/patch_maker.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"
#include "update/number_format.h"
#include "update/partial_origin.h"
#include "update/publication_fetch.h"
#include "update/release_manifest.h"
#include "update/update_run.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::FakeRunView;
using test::Index;
using test::kFtpPassword;
using test::kFtpUser;
using test::States;

constexpr ProgramKind kBranches = ProgramKind::kBranches;

std::string ReadText(const fs::path& file) { return test::ReadWholeFile(file); }

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Two minisign key pairs ("publisher" and "stranger"), made once.
const test::MinisignKeys& Keys() { return test::SharedMinisignKeys(); }

struct Started {
  fs::path program;
  std::vector<std::string> args;
};

class SignedRunTest : public ::testing::Test {
 protected:
  SignedRunTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "prefix/work"), root_.path() / "prefix/work")) {
    settings_.ftpUser = kFtpUser;
    settings_.ftpReadTimeout = std::chrono::seconds(10);
    settings_.updatePublicKey = Keys().KeyLine("publisher");
    test::WillUpdate(plan_, kBranches, "Tecelo.exe");
    // The previous copies of the working folder.
    WriteText(Work("Tecelo.rar"), "previous archive");
    test::SetModifiedTime(Work("Tecelo.rar"), test::LocalMinute(30, 8, 0));
  }

  // Tecelo.rar and leiame.txt in the branches' folder, listed in a
  // manifest (release 42, valid for two weeks) signed by the publisher's key.
  void PublishRelease() {
    const std::time_t stamp = test::LocalMinute(2, 9, 30);
    server_.AddFile("filiais", "Tecelo.rar", "new archive", stamp);
    server_.AddFile("filiais", "leiame.txt", "notes", stamp);
    manifest_.release = 42;
    manifest_.issued = UtcNow() - std::chrono::hours(1);
    manifest_.expires = UtcNow() + std::chrono::days(14);
    manifest_.files = {ListedFile("Tecelo.rar"), ListedFile("leiame.txt")};
    SignManifest();
  }
  ManifestFile ListedFile(const std::string& name) const {
    const std::string content = ReadText(Remote(name));
    return {"filiais", name, static_cast<std::int64_t>(content.size()), Sha256Hex(content)};
  }
  // Writes manifest_ to the server and signs it with `key`.
  void SignManifest(const std::string& key = "publisher") {
    WriteText(ManifestPath(), FormatReleaseManifest(manifest_));
    Keys().Sign(ManifestPath(), key, false, "publicacao " + std::to_string(manifest_.release));
  }
  fs::path ManifestPath() const { return server_.Folder("filiais").parent_path() / kManifestName; }
  fs::path Remote(const std::string& name) const { return server_.Folder("filiais") / name; }

  void StartServer(const std::optional<test::FtpServerTls>& tls = std::nullopt) {
    ftpServer_ = std::make_unique<test::FtpServer>(server_.root(), kFtpUser, kFtpPassword, false, tls);
    settings_.updateServer = ftpServer_->Host();
    settings_.updateServerPort = static_cast<std::uint16_t>(ftpServer_->Port());
  }

  UpdateRunServices Services() {
    InstallationServices installation{
        RealFileSystem(), [](std::chrono::milliseconds) {}, [](const std::string&) {},
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds) {
          // The archiver's part: the new program, unpacked into its
          // destination (the last argument).
          started_.push_back({program, args});
          WriteText(HostPath(args.back() + "Tecelo.exe"), "new program");
          return ProcessOutcome::Exited(0);
        }};
    return {[this] { return settings_; }, installation};
  }
  void Run() { outcome_ = RunUpdate(plan_, view_, schema_, ftp_, Services(), cancel_); }
  // The lines of a preview of the same run.
  std::vector<std::string> Preview() {
    return PreviewLines(PreviewUpdate(plan_, view_, schema_, ftp_, Services(), cancel_));
  }
  // The transfers the server was asked for ("RETR", "REST 6"), in order,
  // from the command log the server was started with.
  static std::vector<std::string> Transfers(const fs::path& log) {
    std::vector<std::string> transfers;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("REST", 0) == 0 || line == "RETR") transfers.push_back(line);
    }
    return transfers;
  }

  fs::path Work(const std::string& name) const { return root_.path() / "prefix/work" / name; }
  std::vector<std::string> WorkNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Work(""))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectInstalled() {
    const auto& tree = view_.trees[Index(kBranches)];
    ASSERT_EQ(tree.size(), 2u);
    for (const auto& item : tree) {
      EXPECT_EQ(item.states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kCurrent})) << item.text;
    }
    EXPECT_TRUE(view_.information.empty()) << view_.information[0];
    EXPECT_EQ(ReadText(Work("Tecelo.rar")), "new archive");
    EXPECT_EQ(ReadText(Work("leiame.txt")), "notes");
    EXPECT_EQ(ReadText(Work("Tecelo.exe")), "new program");
    EXPECT_EQ(ReadText(Work("Tecelo.old")), "old program");
    EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.old", "Tecelo.rar", "VantaUpdate.hashes",
                                                     "VantaUpdate.publicacao", "leiame.txt"}));
    EXPECT_EQ(ReadText(Work(kReleaseStateFile)), "42\n");
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
    EXPECT_EQ(schema_.runs, 1);
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  test::UpdateServerFiles server_;
  std::unique_ptr<test::FtpServer> ftpServer_;
  Settings settings_;
  FtpClient ftp_;
  CancelToken cancel_;
  UpdatePlan plan_ = test::ReadyPlan();
  test::FakeSchemaStage schema_;
  RunOutcome outcome_ = RunOutcome::kSuccess;
  FakeRunView view_;
  std::vector<Started> started_;
  ReleaseManifest manifest_;
};

TEST_F(SignedRunTest, AGoodSignatureInstalls) {
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  StartServer();
  Run();
  ExpectInstalled();
}

// Without the key, the manifest is not read and the files come by their
// times, as before.
TEST_F(SignedRunTest, WithoutTheKeyTheManifestIsNotRead) {
  settings_.updatePublicKey.reset();
  PublishRelease();
  WriteText(Remote("Tecelo.rar"), "archive not in the manifest");
  StartServer();
  Run();
  EXPECT_EQ(view_.trees[Index(kBranches)].size(), 2u);
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "archive not in the manifest");
  EXPECT_FALSE(fs::exists(Work(kReleaseStateFile)));
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
}

TEST_F(SignedRunTest, AKeySettingThatDoesNotParseEndsTheRunBeforeConnecting) {
  settings_.updatePublicKey = "RWQ-not-a-key";
  PublishRelease();
  StartServer();
  const Error error = test::ExpectError<Error>([&] { Run(); });
  EXPECT_NE(std::string(error.what()).find("UpdatePublicKey"), std::string::npos) << error.what();
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_TRUE(view_.trees[Index(kBranches)].empty());
}

// Both settings on: the release comes over TLS, checked against the CA file
// named by a Windows path in the prefix, and its signatures verify.
TEST_F(SignedRunTest, SignedReleaseOverTls) {
  fs::create_directories(root_.path() / "prefix/drive_c/Lumo");
  fs::copy_file(test::TestCertificates::Get().CaFile(), root_.path() / "prefix/drive_c/Lumo/ca.pem");
  settings_.ftpTls = FtpTlsMode::kRequired;
  settings_.ftpCaFile = "C:\\Lumo\\ca.pem";
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  StartServer(test::TestCertificates::Get().Server());
  Run();
  ExpectInstalled();
}

// A secured transfer that ends without TLS's closing alert may have been cut
// by someone on the way, whatever the server says: the file is not taken.
TEST_F(SignedRunTest, ATlsTransferCutWithoutTheClosingAlertIsNotTaken) {
  settings_.ftpTls = FtpTlsMode::kRequired;
  settings_.ftpCaFile = test::TestCertificates::Get().CaFile().string();
  settings_.updatePublicKey.reset();
  PublishRelease();
  {
    test::ScopedEnv cut("VANTA_FTP_CUT_TLS_DATA", "1");
    StartServer(test::TestCertificates::Get().Server());
  }
  Run();
  const auto* archive = view_.Find(kBranches, "Tecelo.rar");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->states.back(), EntryState::kFailed);
  ASSERT_FALSE(view_.information.empty());
  EXPECT_EQ(view_.information[0].rfind("Falha ao baixar \"Tecelo.rar\": Erro TLS na conexão com 127.0.0.1: "_cp1252, 0),
            0u)
      << view_.information[0];
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.rar"}));
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
}

TEST_F(SignedRunTest, AnUntrustedServerEndsTheRunBeforeTheLogin) {
  settings_.ftpTls = FtpTlsMode::kRequired;
  settings_.ftpCaFile = test::TestCertificates::Get().CaFile().string();  // a path without a drive: as given
  PublishRelease();
  StartServer(test::TestCertificates::Get().OtherServer());
  const Error error = test::ExpectError<Error>([&] { Run(); });
  EXPECT_EQ(error.Code(), ErrorCode::kTlsUntrusted) << error.Message();
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
}

TEST_F(SignedRunTest, ACaFileThatCannotBeReadEndsTheRunBeforeConnecting) {
  settings_.ftpTls = FtpTlsMode::kRequired;
  settings_.ftpCaFile = "C:\\Lumo\\nada.pem";
  PublishRelease();
  StartServer(test::TestCertificates::Get().Server());
  const Error error = test::ExpectError<Error>(ErrorCode::kConfiguration, [&] { Run(); });
  EXPECT_EQ(error.Message(),
            "Configuração HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\FtpCaFile: "
            "C:\\Lumo\\nada.pem não existe."_cp1252);
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
}

// A publication the store refuses changes nothing: no folder is walked,
// nothing is fetched, installed or run, the state file keeps the highest
// release accepted before, the message says why, the retry outcome.
class RefusedPublicationTest;

struct RefusedCase {
  const char* name;
  std::function<void(RefusedPublicationTest& test)> spoil;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPublicationTest : public SignedRunTest, public ::testing::WithParamInterface<RefusedCase> {
 public:
  using SignedRunTest::manifest_;
  using SignedRunTest::ManifestPath;
  using SignedRunTest::SignManifest;
};

TEST_P(RefusedPublicationTest, NothingIsFetchedInstalledOrRun) {
  WriteText(Work("Tecelo.exe"), "old program");
  WriteText(Work(kReleaseStateFile), "42\n");
  const std::time_t previousStamp = test::ModifiedTime(Work("Tecelo.rar"));
  PublishRelease();
  GetParam().spoil(*this);
  StartServer();

  Run();

  EXPECT_TRUE(view_.trees[Index(kBranches)].empty());
  EXPECT_EQ(view_.information, std::vector<std::string>{GetParam().message});
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_EQ(test::ModifiedTime(Work("Tecelo.rar")), previousStamp);
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "old program");
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.rar", "VantaUpdate.publicacao"}));
  EXPECT_EQ(ReadText(Work(kReleaseStateFile)), "42\n");
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(outcome_, RunOutcome::kRetry);
  EXPECT_EQ(schema_.runs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedPublicationTest,
    ::testing::Values(
        RefusedCase{"Rollback",
                    [](RefusedPublicationTest& t) {
                      t.manifest_.release = 41;
                      t.SignManifest();
                    },
                    "Publicação 41 mais antiga que a instalada (42)."_cp1252},
        RefusedCase{"Expired",
                    [](RefusedPublicationTest& t) {
                      t.manifest_.expires = ParseUtcTime("2026-01-31T23:00:00Z").value();
                      t.SignManifest();
                    },
                    "Publicação 42 expirou em 31/01/2026 23:00:00 UTC."_cp1252},
        RefusedCase{"OtherKey", [](RefusedPublicationTest& t) { t.SignManifest("stranger"); },
                    "Assinatura inválida: release.manifest (assinado com outra chave)"_cp1252},
        RefusedCase{"ChangedAfterSigning",
                    [](RefusedPublicationTest& t) {
                      WriteText(t.ManifestPath(), ReadText(t.ManifestPath()) + "file\tfiliais/evil.exe\t1\t" +
                                                      std::string(64, '0') + "\n");
                    },
                    "Assinatura inválida: release.manifest (o arquivo foi alterado ou está incompleto)"_cp1252},
        RefusedCase{"Unsigned", [](RefusedPublicationTest& t) { fs::remove(t.ManifestPath().string() + ".minisig"); },
                    "Assinatura ausente: release.manifest (falta release.manifest.minisig no servidor)"},
        RefusedCase{"Missing", [](RefusedPublicationTest& t) { fs::remove(t.ManifestPath()); },
                    "Publicação ausente: falta lumo/release.manifest no servidor."_cp1252},
        RefusedCase{"Damaged",
                    [](RefusedPublicationTest& t) {
                      WriteText(t.ManifestPath(), ReadText(t.ManifestPath()) + "file\tfiliais/x\n");
                      Keys().Sign(t.ManifestPath(), "publisher");
                    },
                    "Publicação recusada: lumo/release.manifest malformado (linha 7: registro malformado)."_cp1252},
        RefusedCase{"Oversized",
                    [](RefusedPublicationTest& t) {
                      WriteText(t.ManifestPath(), ReadText(t.ManifestPath()) + std::string(kMaxManifestSize, '#'));
                      Keys().Sign(t.ManifestPath(), "publisher");
                    },
                    "Publicação recusada: lumo/release.manifest maior que 1 MiB."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

// A higher release is accepted and recorded; the same release again is
// accepted (a run that failed is tried again).
TEST_F(SignedRunTest, TheHighestReleaseIsRecordedWhenItsManifestVerifies) {
  WriteText(Work("Tecelo.exe"), "old program");
  WriteText(Work(kReleaseStateFile), "41\n");
  PublishRelease();
  StartServer();
  Run();
  ExpectInstalled();
  EXPECT_EQ(schema_.publication->release, 42);
}

// Each case spoils one file after the manifest was signed: the file is not
// taken (its item turns red and its message names why), the other comes,
// nothing is installed, the retry outcome; the release is recorded all the
// same.
struct FileCase {
  const char* name;
  std::function<void(const fs::path& archive)> spoil;
  std::string message;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileFaultTest : public SignedRunTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileFaultTest, TheFileIsNotTaken) {
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  GetParam().spoil(Remote("Tecelo.rar"));
  StartServer();

  Run();

  // An archive missing on the server has no item.
  const auto* archive = view_.Find(kBranches, "Tecelo.rar");
  EXPECT_EQ(archive ? archive->states.back() : EntryState::kFailed, EntryState::kFailed);
  EXPECT_EQ(view_.Find(kBranches, "leiame.txt")->states.back(), EntryState::kCurrent);
  EXPECT_EQ(view_.information, std::vector<std::string>{GetParam().message});
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "old program");
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(ReadText(Work(kReleaseStateFile)), "42\n");
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(schema_.runs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileFaultTest,
    ::testing::Values(
        // The factory's archive served as the branches' one (same size).
        FileCase{"Swapped", [](const fs::path& file) { WriteText(file, "fab archive"); },
                 "Arquivo Tecelo.rar não confere com a publicação 42."_cp1252},
        FileCase{"ChangedAfterSigning", [](const fs::path& file) { WriteText(file, "new archivE"); },
                 "Arquivo Tecelo.rar não confere com a publicação 42."_cp1252},
        FileCase{"Grown", [](const fs::path& file) { WriteText(file, "new archive and more"); },
                 "Falha ao baixar \"Tecelo.rar\": o servidor enviou mais que os 11 bytes anunciados."},
        FileCase{"MissingOnTheServer", [](const fs::path& file) { fs::remove(file); },
                 "Arquivo filiais/Tecelo.rar da publicação 42 ausente no servidor."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

// A part of the archive left by an earlier run, with the record of the
// server's file as it is now, is continued from its end; the whole file is
// then checked against its manifest line, and a part of other bytes makes
// the archive come again from its first byte before it installs.
TEST_F(SignedRunTest, APartLeftBeforeIsContinuedAndCheckedAgainstTheManifest) {
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  WriteText(Work("Tecelo.rar.baixando"), "NEW AR");
  WriteText(Work("Tecelo.rar.baixando.origem"),
            OriginRecord(11, FromUnixTime(test::ModifiedTime(Remote("Tecelo.rar")))));
  const fs::path log = root_.path() / "commands.log";
  {
    const test::ScopedEnv logged("VANTA_FTP_COMMAND_LOG", log.string());
    StartServer();
  }
  Run();
  ExpectInstalled();
  // The manifest and its signature, the continued part, the archive again,
  // the notes.
  EXPECT_EQ(Transfers(log), (std::vector<std::string>{"RETR", "RETR", "REST 6", "RETR", "RETR", "RETR"}));
}

// What a run costs in round trips, from the server's log of the commands it
// received (with their arguments; never the password), with two kinds
// updated: the head office's folder is empty, the branches' holds the
// release. The run that installs it lists both folders from the root and
// enters only the branches' to fetch; the next one, with nothing to fetch,
// sends the login, the manifest and its signature and one listing per
// folder, and nothing else (no CWD into a folder, no SIZE).
TEST_F(SignedRunTest, ARunWithNothingToFetchSendsTheLoginTheManifestAndOneListingPerFolder) {
  test::WillUpdate(plan_, ProgramKind::kHeadOffice, "TeceloLoja.exe");
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  const fs::path log = root_.path() / "commands.log";
  {
    const test::ScopedEnv logged("VANTA_FTP_COMMAND_LOG", log.string());
    const test::ScopedEnv arguments("VANTA_FTP_COMMAND_ARGUMENTS", "1");
    StartServer();
  }
  const auto sent = [&log] {
    std::vector<std::string> commands;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    fs::remove(log);
    return commands;
  };
  // The budget of a run with nothing to fetch.
  const std::vector<std::vector<std::string>> budget = {
      {"USER ftpuser", "PASS", "TYPE I", "SYST", "CWD lumo"},                      // the login
      {"PASV", "RETR release.manifest", "PASV", "RETR release.manifest.minisig"},  // the manifest
      {"PASV", "LIST matriz", "PASV", "LIST filiais"},                             // one listing per folder
  };
  std::vector<std::string> unchanged;
  for (const auto& part : budget) unchanged.insert(unchanged.end(), part.begin(), part.end());

  Run();
  ExpectInstalled();
  // The same, then CWD filiais, FEAT (whether a cut fetch could be
  // continued) and PASV and RETR for each of the two files.
  EXPECT_EQ(sent().size(), unchanged.size() + 6);

  Run();
  EXPECT_EQ(sent(), unchanged);
  EXPECT_EQ(outcome_, RunOutcome::kSuccess);
  EXPECT_EQ(started_.size(), 1u);  // nothing installed again
}

// A server entry the manifest does not list is not fetched: marked, logged,
// the rest of the publication installs.
TEST_F(SignedRunTest, AnEntryNotInTheManifestIsNotFetched) {
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  server_.AddFile("filiais", "extra.dll", "unlisted", test::LocalMinute(2, 9, 30));
  StartServer();
  Run();
  const auto* extra = view_.Find(kBranches, "extra.dll");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->states.back(), EntryState::kFailed);
  EXPECT_FALSE(fs::exists(Work("extra.dll")));
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "new program");
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
}

// A local copy that already has the manifest's content is not fetched
// again, whatever its time; its hash is remembered for the next run.
TEST_F(SignedRunTest, ALocalCopyWithTheListedContentIsCurrent) {
  PublishRelease();
  WriteText(Work("leiame.txt"), "notes");
  test::SetModifiedTime(Work("leiame.txt"), test::LocalMinute(1, 7, 0));
  StartServer();
  Run();
  EXPECT_EQ(view_.Find(kBranches, "leiame.txt")->states, (States{EntryState::kCurrent}));
  EXPECT_NE(ReadText(Work("VantaUpdate.hashes")).find("leiame.txt\t5 "), std::string::npos);
}

// Releases that ship Tecelo.rar as a patch from the store's copy: a file of
// 300000 bytes of which 3000 in one region changed, the patch made by the
// publisher's own code, and the server logging the bytes it sends.
class PatchedRunTest : public SignedRunTest {
 protected:
  static constexpr std::size_t kSize = 300000;

  PatchedRunTest() : base_(test::BytePattern(kSize)), next_(base_) {
    for (std::size_t i = 150000; i < 153000; ++i) next_[i] = static_cast<char>(next_[i] ^ 0x5a);
    WriteText(Work("Tecelo.rar"), base_);
    WriteText(Work("Tecelo.exe"), "old program");
  }

  // The release with Tecelo.rar = next_ and a patch to it from `from` whose
  // result is `to` (next_ unless a test spoils it), listed as made.
  void PublishPatched(const std::string& from, const std::string& to) {
    PublishRelease();
    WriteText(Remote("Tecelo.rar"), next_);
    test::SetModifiedTime(Remote("Tecelo.rar"), test::LocalMinute(2, 9, 30));
    manifest_.files[0] = ListedFile("Tecelo.rar");
    WriteText(root_.path() / "from", from);
    WriteText(root_.path() / "to", to);
    patchName_ = "Tecelo.rar." + Sha256Hex(from).substr(0, 16) + ".zpatch";
    MakePatch(HostFileSystem(), root_.path() / "from", root_.path() / "to", Remote(patchName_), kDefaultPatchLevel);
    const std::string patch = ReadText(Remote(patchName_));
    manifest_.patches = {{"filiais", "Tecelo.rar", Sha256Hex(from), patchName_, static_cast<std::int64_t>(patch.size()),
                          Sha256Hex(patch)}};
    SignManifest();
  }

  void StartLoggingServer() {
    const test::ScopedEnv sent("VANTA_FTP_SENT_LOG", SentLog().string());
    StartServer();
  }
  fs::path SentLog() const { return root_.path() / "sent.log"; }
  // "<name> <bytes>" of every file the server sent, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> lines;
    std::ifstream in(SentLog());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string SentLine(const std::string& name) const {
    return name + " " + std::to_string(fs::file_size(Remote(name)));
  }

  // The new archive is in place and installed, whichever way it came.
  void ExpectNewArchiveInstalled() {
    EXPECT_EQ(ReadText(Work("Tecelo.rar")), next_);
    EXPECT_EQ(ReadText(Work("Tecelo.exe")), "new program");
    EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.old", "Tecelo.rar", "VantaUpdate.hashes",
                                                     "VantaUpdate.publicacao", "leiame.txt"}));
    EXPECT_TRUE(view_.information.empty()) << view_.information[0];
    EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
  }

  std::string base_, next_, patchName_;
};

TEST_F(PatchedRunTest, APatchFromTheLocalCopyBringsTheNewFileForAFractionOfTheBytes) {
  PublishPatched(base_, next_);
  StartLoggingServer();
  Run();
  ExpectNewArchiveInstalled();
  // The patch crossed the link, not the archive; the patch is an entry of
  // its own neither in the tree nor in the working folder.
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), SentLine(patchName_)), sent.end());
  for (const std::string& line : sent) EXPECT_NE(line.rfind("Tecelo.rar ", 0), 0u) << line;
  EXPECT_LT(fs::file_size(Remote(patchName_)), kSize / 20);
  // The progress measures the patch's transfer against the patch's size.
  const auto patchSize = static_cast<int>(fs::file_size(Remote(patchName_)));
  EXPECT_NE(std::find(view_.transferSizes.begin(), view_.transferSizes.end(), patchSize), view_.transferSizes.end());
  ASSERT_EQ(view_.patches.size(), 1u);
  EXPECT_TRUE(view_.patches[0].applied);
  EXPECT_EQ(view_.patches[0].patchName, patchName_);
  EXPECT_EQ(view_.Find(kBranches, patchName_)->states, (States{EntryState::kCurrent}));
  EXPECT_EQ(ReadText(Work(kReleaseStateFile)), "42\n");
}

// The preview says that the patch would come instead of the archive, and
// counts the patch's bytes, not the archive's; it changes nothing. Without
// the patch on the server it counts the archive.
TEST_F(PatchedRunTest, ThePreviewCountsThePatchThatWouldCome) {
  PublishPatched(base_, next_);
  StartLoggingServer();
  const auto bytes = [](std::uintmax_t count) { return FormatFloat("#,##0", static_cast<double>(count)) + " bytes"; };
  const std::uintmax_t patch = fs::file_size(Remote(patchName_));
  const std::vector<std::string> lines = Preview();
  const auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(", " + bytes(fs::file_size(Remote("Tecelo.rar"))) + ", remendo de " + bytes(patch) + ")"))
      << testing::PrintToString(lines);
  EXPECT_TRUE(has("baixaria 2 arquivos (" + bytes(patch + fs::file_size(Remote("leiame.txt"))) + ")"))
      << testing::PrintToString(lines);
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), base_);
  for (const std::string& line : Sent()) EXPECT_EQ(line.rfind("release.manifest", 0), 0u) << line;

  fs::remove(Remote(patchName_));
  const std::vector<std::string> without = Preview();
  EXPECT_TRUE(std::none_of(without.begin(), without.end(), [](const std::string& line) {
    return line.find("remendo") != std::string::npos;
  })) << testing::PrintToString(without);
}

// Whatever goes wrong with the patch, the whole file is fetched in the same
// run and the reason is told once.
class PatchFaultTest;

struct PatchFault {
  const char* name;
  std::function<void(PatchFaultTest& test)> spoil;
  std::string reason;  // the start of the reason told
};

void PrintTo(const PatchFault& c, std::ostream* os) { *os << c.name; }

class PatchFaultTest : public PatchedRunTest, public ::testing::WithParamInterface<PatchFault> {
 public:
  using PatchedRunTest::base_;
  using PatchedRunTest::manifest_;
  using PatchedRunTest::next_;
  using PatchedRunTest::patchName_;
  using PatchedRunTest::PublishPatched;
  using PatchedRunTest::Remote;
  using PatchedRunTest::SignManifest;
  using PatchedRunTest::Work;
};

TEST_P(PatchFaultTest, TheWholeFileIsFetchedInTheSameRun) {
  GetParam().spoil(*this);
  StartLoggingServer();
  Run();
  ExpectNewArchiveInstalled();
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), SentLine("Tecelo.rar")), sent.end());
  ASSERT_EQ(view_.patches.size(), 1u);
  EXPECT_FALSE(view_.patches[0].applied);
  // After the patch's transfer the whole file's is measured against its own
  // size again, and nothing of the patch is left behind.
  const std::vector<int>& sizes = view_.transferSizes;
  const auto patchShown = std::find(sizes.begin(), sizes.end(), static_cast<int>(view_.patches[0].patchSize));
  EXPECT_NE(std::find(patchShown == sizes.end() ? sizes.begin() : patchShown, sizes.end(), static_cast<int>(kSize)),
            sizes.end());
  EXPECT_FALSE(fs::exists(Work(patchName_ + ".baixando")));
  EXPECT_EQ(view_.patches[0].reason.rfind(GetParam().reason, 0), 0u) << view_.patches[0].reason;
}

INSTANTIATE_TEST_SUITE_P(Faults, PatchFaultTest,
                         ::testing::Values(PatchFault{"DamagedPatch",
                                                      [](PatchFaultTest& t) {
                                                        t.PublishPatched(t.base_, t.next_);
                                                        // The publisher listed a patch that was damaged before it was
                                                        // hashed.
                                                        std::string patch = ReadText(t.Remote(t.patchName_));
                                                        patch[patch.size() / 2] =
                                                            static_cast<char>(patch[patch.size() / 2] ^ 0x01);
                                                        WriteText(t.Remote(t.patchName_), patch);
                                                        t.manifest_.patches[0].sha256 = Sha256Hex(patch);
                                                        t.SignManifest();
                                                      },
                                                      "remendo danificado"},
                                           PatchFault{"PatchNotTheListedOne",
                                                      [](PatchFaultTest& t) {
                                                        t.PublishPatched(t.base_, t.next_);
                                                        std::string patch = ReadText(t.Remote(t.patchName_));
                                                        patch.back() = static_cast<char>(patch.back() ^ 0x01);
                                                        WriteText(t.Remote(t.patchName_), patch);
                                                      },
                                                      "Arquivo " + std::string("Tecelo.rar.") +
                                                          Sha256Hex(test::BytePattern(300000)).substr(0, 16) +
                                                          ".zpatch não confere com a publicação 42."_cp1252},
                                           PatchFault{"ResultNotTheListedFile",
                                                      [](PatchFaultTest& t) {
                                                        std::string other = t.next_;
                                                        other[10] = static_cast<char>(other[10] ^ 0x01);
                                                        t.PublishPatched(t.base_, other);
                                                      },
                                                      "Arquivo Tecelo.rar não confere com a publicação 42."_cp1252},
                                           PatchFault{"LocalCopyChangedBehindTheHashCache",
                                                      [](PatchFaultTest& t) {
                                                        t.PublishPatched(t.base_, t.next_);
                                                        // Same size and time as the copy the cache hashed, other bytes.
                                                        std::string changed = t.base_;
                                                        changed[7] = static_cast<char>(changed[7] ^ 0x01);
                                                        WriteText(t.Work("Tecelo.rar"), changed);
                                                        const std::time_t stamp = test::LocalMinute(30, 8, 0);
                                                        test::SetModifiedTime(t.Work("Tecelo.rar"), stamp);
                                                        WriteText(t.Work("VantaUpdate.hashes"),
                                                                  "Tecelo.rar\t300000 " + std::to_string(stamp) + "\t" +
                                                                      Sha256Hex(t.base_) + "\n");
                                                      },
                                                      "a cópia local mudou"_cp1252},
                                           PatchFault{"PatchMissingOnTheServer",
                                                      [](PatchFaultTest& t) {
                                                        t.PublishPatched(t.base_, t.next_);
                                                        fs::remove(t.Remote(t.patchName_));
                                                      },
                                                      "Arquivo filiais/Tecelo.rar." +
                                                          Sha256Hex(test::BytePattern(300000)).substr(0, 16) +
                                                          ".zpatch da publicação 42 ausente no servidor."_cp1252}));

// A store without the key fetches by times and has no use for patches: they
// stay on the server, and the archive comes whole.
TEST_F(PatchedRunTest, AStoreWithoutTheKeyLeavesThePatchesOnTheServer) {
  settings_.updatePublicKey.reset();
  PublishPatched(base_, next_);
  StartLoggingServer();
  Run();
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), next_);
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "new program");
  EXPECT_FALSE(fs::exists(Work(patchName_)));
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), SentLine("Tecelo.rar")), sent.end());
  for (const std::string& line : sent) EXPECT_EQ(line.find(".zpatch"), std::string::npos) << line;
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
}

// A local copy changed since the patch's base was published: no patch fits
// it, and the whole file comes without any patch being tried. A patch that a
// run cut while applying it left in the working folder goes.
TEST_F(PatchedRunTest, ALocalCopyThatIsNotThePatchBaseGetsTheWholeFile) {
  PublishPatched(base_, next_);
  std::string changed = base_;
  changed[0] = static_cast<char>(changed[0] ^ 0x01);
  WriteText(Work("Tecelo.rar"), changed);
  WriteText(Work("Tecelo.rar.00112233aabbccdd.zpatch"), "left by a cut run");
  StartLoggingServer();
  Run();
  ExpectNewArchiveInstalled();
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), SentLine("Tecelo.rar")), sent.end());
  for (const std::string& line : sent) EXPECT_EQ(line.find(".zpatch"), std::string::npos) << line;
  EXPECT_TRUE(view_.patches.empty());
}

// A publication released to half the stores, with loja-001 outside that
// half (its place for release 42 is 58): the store keeps what it has. Only
// the manifest and its signature are fetched; nothing is listed, installed
// or run, the highest release stays as it was, no message box is shown and
// the run ends with the waiting outcome and its sentence.
TEST_F(SignedRunTest, AStoreOutsideTheWaveKeepsWhatItHas) {
  WriteText(Work("Tecelo.exe"), "old program");
  WriteText(Work(kReleaseStateFile), "41\n");
  settings_.storeId = "loja-001";
  PublishRelease();
  manifest_.rolloutPercent = 50;
  manifest_.canaries = {"loja-002"};
  SignManifest();
  const fs::path log = root_.path() / "commands.log";
  {
    const test::ScopedEnv logged("VANTA_FTP_COMMAND_LOG", log.string());
    StartServer();
  }

  Run();

  EXPECT_EQ(outcome_, RunOutcome::kWaiting);
  EXPECT_EQ(view_.sentence, "Publicação 42 ainda não liberada para esta loja."_cp1252);
  EXPECT_TRUE(view_.information.empty());
  EXPECT_TRUE(view_.trees[Index(kBranches)].empty());
  EXPECT_EQ(Transfers(log), (std::vector<std::string>{"RETR", "RETR"}));
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.rar", "VantaUpdate.publicacao"}));
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "old program");
  EXPECT_EQ(ReadText(Work(kReleaseStateFile)), "41\n");
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(schema_.runs, 0);
  EXPECT_FALSE(ftp_.Connected());
}

// The preview of that run says the same and changes nothing.
TEST_F(SignedRunTest, APreviewOutsideTheWaveSaysSo) {
  settings_.storeId = "loja-001";
  PublishRelease();
  manifest_.rolloutPercent = 50;
  SignManifest();
  StartServer();

  EXPECT_EQ(Preview(), (std::vector<std::string>{"Publicação 42 ainda não liberada para esta loja."_cp1252,
                                                 "Prévia concluída: nada foi alterado. Nada a atualizar."_cp1252}));
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.rar"}));
  EXPECT_EQ(schema_.previewCalls, 0);
}

// A canary takes the publication while its share is still 0. Without the
// StoreId setting the store is the computer's name in the prefix's
// registry.
TEST_F(SignedRunTest, ACanaryByItsComputerNameInstallsAtZeroPercent) {
  WriteText(Work("Tecelo.exe"), "old program");
  root_.Write("prefix/system.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
              "\"ComputerName\"=\"CAIXA1\"\n");
  PublishRelease();
  manifest_.rolloutPercent = 0;
  manifest_.canaries = {"loja-002", "CAIXA1"};
  SignManifest();
  StartServer();
  Run();
  ExpectInstalled();
  EXPECT_EQ(outcome_, RunOutcome::kSuccess);
}

}  // namespace
}  // namespace vanta
