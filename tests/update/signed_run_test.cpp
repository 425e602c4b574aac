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

#include "ftp/tls_channel.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"
#include "update/release_signature.h"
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

// Two minisign key pairs ("lumo" and "other"), made once.
class Keys {
 public:
  static const Keys& Get() {
    static const Keys keys;
    return keys;
  }
  // The base64 line of the public key, as UpdatePublicKey holds it.
  std::string PublicLine(const std::string& name) const {
    std::ifstream in(dir_.path() / (name + ".pub"));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    return line;
  }
  // Signs `file` into `file`.minisig.
  void Sign(const fs::path& file, const std::string& name, const std::string& comment = "Tecelo 2026.05") const {
    std::string output;
    const int rc = test::RunCommand(
        {"minisign", "-S", "-s", (dir_.path() / (name + ".key")).string(), "-t", comment, "-m", file.string()},
        &output);
    if (rc != 0) throw std::runtime_error("minisign -S failed: " + output);
  }

 private:
  Keys() {
    for (const char* name : {"lumo", "other"}) {
      std::string output;
      const int rc = test::RunCommand({"minisign", "-G", "-W", "-p", (dir_.path() / name).string() + ".pub", "-s",
                                       (dir_.path() / name).string() + ".key"},
                                      &output);
      if (rc != 0) throw std::runtime_error("minisign -G failed: " + output);
    }
  }
  test::TempDir dir_;
};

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
    settings_.updatePublicKey = Keys::Get().PublicLine("lumo");
    test::WillUpdate(plan_, kBranches, "Tecelo.exe");
    // The previous copies of the working folder.
    WriteText(Work("Tecelo.rar"), "previous archive");
    test::SetModifiedTime(Work("Tecelo.rar"), test::LocalMinute(30, 8, 0));
  }

  // Tecelo.rar and leiame.txt in the branches' folder, both signed by the
  // publisher's key.
  void PublishRelease() {
    const std::time_t stamp = test::LocalMinute(2, 9, 30);
    Keys::Get().Sign(server_.AddFile("filiais", "Tecelo.rar", "new archive", stamp), "lumo");
    Keys::Get().Sign(server_.AddFile("filiais", "leiame.txt", "notes", stamp), "lumo");
  }
  fs::path Remote(const std::string& name) const { return server_.Folder("filiais") / name; }

  void StartServer(const std::optional<test::FtpServerTls>& tls = std::nullopt) {
    ftpServer_ = std::make_unique<test::FtpServer>(server_.root(), kFtpUser, kFtpPassword, false, tls);
    settings_.updateServer = ftpServer_->Host();
    settings_.updateServerPort = static_cast<std::uint16_t>(ftpServer_->Port());
  }

  void Run() {
    InstallationServices installation{
        RealFileSystem(), [](unsigned) {}, [](const std::string&) {},
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds) {
          // The archiver's part: the new program, unpacked into its
          // destination (the last argument).
          started_.push_back({program, args});
          WriteText(HostPath(args.back() + "Tecelo.exe"), "new program");
          return ProcessOutcome::Exited(0);
        }};
    UpdateRunServices services{[this] { return settings_; }, installation};
    outcome_ = RunUpdate(plan_, view_, schema_, ftp_, services);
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
    ASSERT_EQ(tree.size(), 2u);  // the signatures are no items
    for (const auto& item : tree) {
      EXPECT_EQ(item.states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kCurrent})) << item.text;
      EXPECT_EQ(item.text.find(".minisig"), std::string::npos) << item.text;
    }
    EXPECT_TRUE(view_.information.empty()) << view_.information[0];
    EXPECT_EQ(ReadText(Work("Tecelo.rar")), "new archive");
    EXPECT_EQ(ReadText(Work("leiame.txt")), "notes");
    EXPECT_EQ(ReadText(Work("Tecelo.exe")), "new program");
    EXPECT_EQ(ReadText(Work("Tecelo.old")), "old program");
    EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.old", "Tecelo.rar", "leiame.txt"}));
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
};

TEST_F(SignedRunTest, AGoodSignatureInstalls) {
  WriteText(Work("Tecelo.exe"), "old program");
  PublishRelease();
  StartServer();
  Run();
  ExpectInstalled();
}

// Without the key, the signatures are ordinary entries, listed and fetched.
TEST_F(SignedRunTest, WithoutTheKeySignaturesAreOrdinaryEntries) {
  settings_.updatePublicKey.reset();
  PublishRelease();
  StartServer();
  Run();
  EXPECT_EQ(view_.trees[Index(kBranches)].size(), 4u);
  EXPECT_EQ(ReadText(Work("Tecelo.rar.minisig")), ReadText(Remote("Tecelo.rar.minisig")));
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

// A file without a valid signature is never renamed or installed: the
// previous copy stays (content and time), nothing temporary is left, the
// item turns red, the message names the file and why, the run ends with the
// retry outcome. The other, well-signed file still comes.
struct BadSignatureCase {
  const char* name;
  std::function<void(const fs::path& file, const fs::path& signature)> spoil;
  const char* message;
};

void PrintTo(const BadSignatureCase& c, std::ostream* os) { *os << c.name; }

class BadSignatureTest : public SignedRunTest, public ::testing::WithParamInterface<BadSignatureCase> {};

TEST_P(BadSignatureTest, NothingIsRenamedOrInstalled) {
  WriteText(Work("Tecelo.exe"), "old program");
  const std::time_t previousStamp = test::ModifiedTime(Work("Tecelo.rar"));
  PublishRelease();
  GetParam().spoil(Remote("Tecelo.rar"), Remote("Tecelo.rar.minisig"));
  StartServer();

  Run();

  const auto* archive = view_.Find(kBranches, "Tecelo.rar");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kFailed}));
  EXPECT_EQ(view_.Find(kBranches, "leiame.txt")->states.back(), EntryState::kCurrent);
  EXPECT_EQ(view_.information, std::vector<std::string>{GetParam().message});
  EXPECT_EQ(ReadText(Work("Tecelo.rar")), "previous archive");
  EXPECT_EQ(test::ModifiedTime(Work("Tecelo.rar")), previousStamp);
  EXPECT_EQ(ReadText(Work("Tecelo.exe")), "old program");
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.exe", "Tecelo.rar", "leiame.txt"}));
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(schema_.runs, 0);
}

// Replaces line `index` (0-based) of a text file.
void ReplaceLine(const fs::path& file, int index, const std::string& line) {
  std::string text = ReadText(file);
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) begin = text.find('\n', begin) + 1;
  const std::size_t end = text.find('\n', begin);
  text.replace(begin, end - begin, line);
  WriteText(file, text);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadSignatureTest,
    ::testing::Values(
        BadSignatureCase{"TamperedFile", [](const fs::path& file, const fs::path&) { WriteText(file, "evil archive"); },
                         "Assinatura inválida: Tecelo.rar (o arquivo foi alterado ou está incompleto)"_cp1252},
        BadSignatureCase{"OtherKey", [](const fs::path& file, const fs::path&) { Keys::Get().Sign(file, "other"); },
                         "Assinatura inválida: Tecelo.rar (assinado com outra chave)"_cp1252},
        BadSignatureCase{"Missing", [](const fs::path&, const fs::path& signature) { fs::remove(signature); },
                         "Assinatura ausente: Tecelo.rar (falta Tecelo.rar.minisig no servidor)"},
        BadSignatureCase{"Garbage",
                         [](const fs::path&, const fs::path& signature) { WriteText(signature, "not a signature\n"); },
                         "Assinatura inválida: Tecelo.rar (arquivo de assinatura malformado)"_cp1252},
        BadSignatureCase{"Truncated",
                         [](const fs::path&, const fs::path& signature) {
                           const std::string text = ReadText(signature);
                           WriteText(signature, text.substr(0, text.size() / 2));
                         },
                         "Assinatura inválida: Tecelo.rar (arquivo de assinatura malformado)"_cp1252},
        BadSignatureCase{"Oversized",
                         [](const fs::path&, const fs::path& signature) {
                           WriteText(signature, ReadText(signature) + std::string(1 << 20, '#'));
                         },
                         "Assinatura inválida: Tecelo.rar (arquivo de assinatura malformado)"_cp1252},
        BadSignatureCase{"TamperedTrustedComment",
                         [](const fs::path&, const fs::path& signature) {
                           ReplaceLine(signature, 2, "trusted comment: Tecelo 2099.01");
                         },
                         "Assinatura inválida: Tecelo.rar (comentário confiável alterado)"_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
