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
#include "tests/support/expect_error.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"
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
    settings_.ftpReadTimeoutSeconds = 10;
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
        RealFileSystem(), [](unsigned) {}, [](const std::string&) {},
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds) {
          // The archiver's part: the new program, unpacked into its
          // destination (the last argument).
          started_.push_back({program, args});
          WriteText(HostPath(args.back() + "Tecelo.exe"), "new program");
          return ProcessOutcome::Exited(0);
        }};
    return {[this] { return settings_; }, installation};
  }
  void Run() { outcome_ = RunUpdate(plan_, view_, schema_, ftp_, Services()); }
  // The lines of a preview of the same run.
  std::vector<std::string> Preview() { return PreviewLines(PreviewUpdate(plan_, view_, schema_, ftp_, Services())); }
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
  const TlsError error = test::ExpectError<TlsError>([&] { Run(); });
  EXPECT_EQ(error.Failure(), TlsFailure::kCertificateNotTrusted) << error.Message();
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
}

TEST_F(SignedRunTest, ACaFileThatCannotBeReadEndsTheRunBeforeConnecting) {
  settings_.ftpTls = FtpTlsMode::kRequired;
  settings_.ftpCaFile = "C:\\Lumo\\nada.pem";
  PublishRelease();
  StartServer(test::TestCertificates::Get().Server());
  const ConfigurationError error = test::ExpectError<ConfigurationError>([&] { Run(); });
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
