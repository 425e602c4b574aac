// The update run through its view, against a real FTP server (pyftpdlib) on
// loopback, with the host's files; the wait window, the password query and
// the archiver's start are the view's and the services' fakes.
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ftp/id_exception.h"
#include "platform/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFtpUser = "ftpuser";
constexpr const char* kFtpPassword = "s3nh@-ftp";

std::string Scrambled(const std::string& text, int key) {
  std::string out(1, static_cast<char>('0' + key));
  for (char c : text) out += static_cast<char>((static_cast<unsigned char>(c) + 3 * key) % 256);
  return out;
}

int Index(ProgramKind kind) { return static_cast<int>(kind); }

// Records what the run shows.
class FakeRunView final : public UpdateRunView {
 public:
  struct Item {
    std::string text;
    std::vector<int> states;  // every state it was given, in order
  };

  std::array<bool, kProgramKindCount> green{};
  std::array<std::string, kProgramKindCount> captions;
  std::array<std::vector<std::string>, kProgramKindCount> memos;
  std::array<std::vector<Item>, kProgramKindCount> trees;
  std::string lblstatus = "idle", lblcontador = "idle", label3 = "idle";
  std::vector<std::string> information;
  std::vector<int> transferSizes;
  std::string storedPassword = Scrambled(kFtpPassword, 3);
  int aguardeTag = 0;
  int aguardeShown = 0;
  int tag = 0;
  bool gaugeReset = false;

  // The item whose listing line ends with `name`; null when there is none.
  const Item* Find(ProgramKind kind, const std::string& name) const {
    for (const Item& item : trees[Index(kind)]) {
      if (item.text.size() >= name.size() && item.text.compare(item.text.size() - name.size(), name.size(), name) == 0)
        return &item;
    }
    return nullptr;
  }

  bool StatusLabelIsGreen(ProgramKind kind) override { return green[Index(kind)]; }
  std::string StatusLabelCaption(ProgramKind kind) override { return captions[Index(kind)]; }
  void SetMemoLines(ProgramKind kind, const std::vector<std::string>& lines) override { memos[Index(kind)] = lines; }
  void RepaintMemo(ProgramKind) override {}
  void ClearTree(ProgramKind kind) override { trees[Index(kind)].clear(); }
  void AddTreeItem(ProgramKind kind, const std::string& text) override { trees[Index(kind)].push_back({text, {}}); }
  void SetTreeItemState(ProgramKind kind, int item, int stateIndex) override {
    trees[Index(kind)].at(item).states.push_back(stateIndex);
  }
  void RepaintTree(ProgramKind) override {}
  void SetStatusLabel(const std::string& text) override { lblstatus = text; }
  void SetCounterLabel(const std::string& text) override { lblcontador = text; }
  void SetLabel3(const std::string& text) override { label3 = text; }
  void ShowInformation(const std::string& text) override { information.push_back(text); }
  void ResetGauge() override { gaugeReset = true; }
  std::string ReadStoredFtpPassword() override { return storedPassword; }
  int ShowAguarde() override {
    ++aguardeShown;
    return aguardeTag;
  }
  int Tag() override { return tag; }
  void SetTag(int value) override { tag = value; }
  void SetTransferSize(int size) override { transferSizes.push_back(size); }
  std::string WinrarRoot() override { return "C:\\Program Files"; }
};

struct Started {
  fs::path program;
  std::vector<std::string> args;
};

class RunLogicTest : public ::testing::Test {
 protected:
  RunLogicTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "prefix/work"), root_.path() / "prefix/work")),
        ftpServer_(server_.root(), kFtpUser, kFtpPassword) {
    settings_.updateServer = ftpServer_.Host();
    settings_.updateServerPort = static_cast<std::uint16_t>(ftpServer_.Port());
    settings_.ftpUser = kFtpUser;
  }

  void Run() {
    InstallationServices installation{
        RealFileSystem(), [](unsigned) {}, [this](const std::string& text) { messages_.push_back(text); },
        [this](const fs::path& program, const std::vector<std::string>& args) {
          started_.push_back({program, args});
          return true;
        }};
    UpdateRunServices services{[this] { return settings_; }, installation};
    RunUpdate(view_, ftp_, services);
  }

  fs::path Work(const std::string& name) const { return root_.path() / "prefix/work" / name; }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  test::UpdateServerFiles server_;
  test::FtpServer ftpServer_;
  Settings settings_;
  TIdFTP ftp_;
  FakeRunView view_;
  std::vector<std::string> messages_;
  std::vector<Started> started_;
};

struct HandOverCase {
  const char* name;
  int aguardeTag;
  int windowTagBefore;
  const char* outcome;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class RunHandOverTest : public RunLogicTest, public ::testing::WithParamInterface<HandOverCase> {};

// No kind active: every folder is still entered, nothing listed, the wait
// window decides the outcome; a failed script leaves the window's Tag at 0.
TEST_P(RunHandOverTest, NoKindActiveStillWalksEveryFolder) {
  view_.aguardeTag = GetParam().aguardeTag;
  view_.tag = GetParam().windowTagBefore;
  Run();
  EXPECT_EQ(view_.lblstatus, GetParam().outcome);
  EXPECT_EQ(view_.tag, 0);
  EXPECT_EQ(view_.aguardeShown, 1);
  EXPECT_TRUE(view_.gaugeReset);
  EXPECT_EQ(view_.lblcontador, "");
  EXPECT_EQ(view_.label3, "");
  EXPECT_FALSE(ftp_.Connected());
  for (const auto& tree : view_.trees) EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(view_.transferSizes.empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunHandOverTest,
                         ::testing::Values(HandOverCase{"ScriptsRan", kSchemaStageDone, 0, kOutcomeSuccess},
                                           HandOverCase{"ScriptFailed", kSchemaScriptFailed, 0, kOutcomeContact},
                                           HandOverCase{"StageError", kSchemaStageError, 0, kOutcomeRetry}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing remote folder ends the run with the server's refusal: no outcome,
// no gauge reset, no wait window, the session left open.
TEST_F(RunLogicTest, MissingRemoteFolderEndsTheRun) {
  fs::remove_all(server_.Folder("folha"));
  EXPECT_THROW(Run(), EIdProtocolReplyError);
  EXPECT_EQ(view_.lblstatus, " ");
  EXPECT_FALSE(view_.gaugeReset);
  EXPECT_EQ(view_.aguardeShown, 0);
  EXPECT_TRUE(ftp_.Connected());
  ftp_.Disconnect();
}

TEST_F(RunLogicTest, NoUpdateServerConfiguredEndsTheRunBeforeConnecting) {
  settings_.updateServer.reset();
  try {
    Run();
    FAIL() << "the run went on without a server";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), kNoUpdateServerMessage);
  }
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(view_.aguardeShown, 0);
}

TEST_F(RunLogicTest, WrongStoredPasswordIsRefusedAtLogin) {
  view_.storedPassword = Scrambled("another", 3);
  EXPECT_THROW(Run(), EIdProtocolReplyError);
  EXPECT_FALSE(ftp_.Connected());
}

// The multi-company folder: "Arquivos_dlls" and "NFe" are sized but never
// fetched; the archive is fetched, stamped with the server's time and
// installed (backup, archiver started on the fixed names).
TEST_F(RunLogicTest, MultiCompanyFolderSkipsDllsAndNfeAndInstalls) {
  const std::time_t stamp = test::LocalMinute(3, 10, 15);
  server_.AddSubfolder("grupex", "Arquivos_dlls", stamp);
  server_.AddSubfolder("grupex", "NFe", stamp);
  server_.AddFile("grupex", "Grupex.rar", "new archive", stamp);
  std::ofstream(Work("Grupex.exe")) << "old program";
  view_.green[Index(ProgramKind::kMultiCompany)] = true;
  view_.captions[Index(ProgramKind::kMultiCompany)] = "Grupex.exe - Ser\xE1 atualizado";

  Run();

  const auto* dlls = view_.Find(ProgramKind::kMultiCompany, "Arquivos_dlls");
  const auto* nfe = view_.Find(ProgramKind::kMultiCompany, "NFe");
  const auto* archive = view_.Find(ProgramKind::kMultiCompany, "Grupex.rar");
  ASSERT_TRUE(dlls && nfe && archive);
  EXPECT_EQ(dlls->states, std::vector<int>{kStateCurrent});
  EXPECT_EQ(nfe->states, std::vector<int>{kStateDiffers});
  EXPECT_EQ(archive->states, (std::vector<int>{kStateDiffers, kStateFetching, kStateCurrent}));
  EXPECT_EQ(view_.memos[0].size(), 3u);
  // Three sizes asked: the folders have none.
  std::vector<int> sizes = view_.transferSizes;
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{-1, -1, 11}));

  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.rar")), "new archive");
  EXPECT_EQ(test::ModifiedTime(Work("Grupex.rar")), stamp);
  EXPECT_FALSE(fs::exists(Work("NFe")));
  EXPECT_FALSE(fs::exists(Work("Arquivos_dlls")));
  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.old")), "old program");
  EXPECT_FALSE(fs::exists(Work("Grupex.exe")));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].args, MultiCompanyArchiverCommand("C:\\Program Files").args);
  EXPECT_EQ(view_.lblstatus, kOutcomeSuccess);
  EXPECT_EQ(view_.aguardeShown, 1);
}

// Names that would land outside the working folder are never fetched: the
// item turns red with a message and the update fails, while the plain names
// of the folder are still fetched.
TEST_F(RunLogicTest, EntryNamesOutsideTheWorkingFolderAreRefused) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  const std::vector<std::string> refused = {"..\\evil.exe", "C:evil.exe"};
  for (const std::string& name : refused) server_.AddFile("matriz", name, "payload", stamp);
  server_.AddFile("matriz", "TeceloLoja.rar", "archive", stamp);
  view_.green[Index(ProgramKind::kHeadOffice)] = true;
  view_.captions[Index(ProgramKind::kHeadOffice)] = "C:\\Lumo\\TeceloLoja.exe - Ser\xE1 atualizado";

  Run();

  for (const std::string& name : refused) {
    const auto* item = view_.Find(ProgramKind::kHeadOffice, name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->states, (std::vector<int>{kStateDiffers, kStateFetching, kStateDiffers})) << name;
    EXPECT_NE(std::find(view_.information.begin(), view_.information.end(), RefusedNameMessage(name)),
              view_.information.end())
        << name;
  }
  EXPECT_EQ(view_.information.size(), refused.size());
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), kStateCurrent);
  EXPECT_EQ(test::ReadWholeFile(Work("TeceloLoja.rar")), "archive");
  // Nothing above the working folder nor on drive C:.
  EXPECT_FALSE(fs::exists(root_.path() / "prefix/evil.exe"));
  EXPECT_FALSE(fs::exists(root_.path() / "prefix/drive_c"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Work("")), fs::directory_iterator()), 1);
  // The update failed: nothing installed, no wait window.
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.aguardeShown, 0);
  EXPECT_EQ(view_.lblstatus, kOutcomeRetry);
}

struct NameCase {
  const char* name;
  bool plain;
};

TEST(IsPlainFileNameTest, OnlyNamesOfTheWorkingFolder) {
  const NameCase cases[] = {
      {"Grupex.rar", true},     {"leia me.txt", true}, {".config", true},      {"a..b", true},
      {"", false},              {".", false},          {"..", false},          {"...", false},
      {"../x", false},          {"..\\x", false},      {"dir/x", false},       {"dir\\x", false},
      {"C:x", false},           {"C:\\x", false},      {"x:stream", false},    {"/etc/passwd", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(TargetExeFromCaptionTest, TextBeforeTheMarker) {
  EXPECT_EQ(TargetExeFromCaption("C:\\Lumo\\Tecelo.exe - Ser\xE1 atualizado"), "C:\\Lumo\\Tecelo.exe");
  EXPECT_EQ(TargetExeFromCaption("Tecelo.exe - Ser\xE1"), "Tecelo.exe");
  EXPECT_EQ(TargetExeFromCaption("Tecelo.exe"), "");
}

}  // namespace
}  // namespace vanta
