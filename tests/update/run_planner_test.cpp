// The plan of a run as the planner makes it over the FTP source, against a
// real FTP server (pyftpdlib) on loopback and the host's working folder; and
// the executor stopping between its steps once the run's token is
// cancelled.
#include "update/run_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"
#include "update/ftp_publication_source.h"
#include "update/update_run.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

using test::kFtpPassword;
using test::kFtpUser;

// An entry of a plan as the tests compare it.
using Decided = std::tuple<std::string, EntryState, bool, std::int64_t>;

std::vector<Decided> Decisions(const FolderPlan& folder) {
  std::vector<Decided> decided;
  for (const PlannedEntry& entry : folder.entries)
    decided.emplace_back(entry.source.name, entry.listedState, entry.fetch, entry.size);
  std::sort(decided.begin(), decided.end());
  return decided;
}

class RunPlannerTest : public ::testing::Test {
 protected:
  RunPlannerTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "prefix/work"), root_.path() / "prefix/work")),
        commandLog_("VANTA_FTP_COMMAND_LOG", (root_.path() / "commands.log").string()),
        ftpServer_(server_.root(), kFtpUser, kFtpPassword) {
    ftp_.Host = ftpServer_.Host();
    ftp_.Port = ftpServer_.Port();
    ftp_.Username = kFtpUser;
    ftp_.Password = kFtpPassword;
    ftp_.ReadTimeout = std::chrono::milliseconds(10000);
  }

  RunPlan Plan(const UpdatePlan& update) {
    FtpPublicationSource source(ftp_, {});
    source.Open();
    RunPlan plan = RunPlanner(source, RealFileSystem(), nullptr, cancel_).Plan(update, std::nullopt);
    source.Close();
    return plan;
  }

  fs::path Work(const std::string& name) const { return root_.path() / "prefix/work" / name; }

  void PutLocal(const std::string& name, const std::string& content, std::time_t modified) {
    std::ofstream(Work(name), std::ios::binary) << content;
    test::SetModifiedTime(Work(name), modified);
  }

  // The commands the server was sent whose verb is `verb`.
  int Sent(const std::string& verb) const {
    std::ifstream in(root_.path() / "commands.log");
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind(verb, 0) == 0 ? 1 : 0;
    return count;
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  test::ScopedEnv commandLog_;
  test::UpdateServerFiles server_;
  test::FtpServer ftpServer_;
  FtpClient ftp_;
  CancelToken cancel_;
};

// Every updated folder is listed and each entry decided, before anything is
// fetched: what differs from its local copy is fetched (a name that is no
// plain file name too: it is refused at its fetch), a patch without a
// publication stays on the server, and a file that an earlier folder fetches
// is current in a later one when that fetch leaves it with the same time.
// Planning writes nothing and fetches nothing.
TEST_F(RunPlannerTest, ThePlanDecidesEveryEntryOfEveryUpdatedFolder) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  const std::time_t older = test::LocalMinute(9, 8, 0);
  server_.AddFile("matriz", "TeceloLoja.rar", "archive", stamp);
  server_.AddFile("matriz", "comum.dll", "shared", stamp);
  server_.AddFile("matriz", "Notas.txt", "notes", stamp);
  server_.AddFile("matriz", "Tecelo.exe.zpatch", "patch", stamp);
  server_.AddFile("filiais", "Tecelo.rar", "branch archive", stamp);
  server_.AddFile("filiais", "comum.dll", "shared", stamp);
  server_.AddFile("filiais", "..\\fora.txt", "outside", stamp);
  server_.AddFile("folha", "Pagora.rar", "payroll", stamp);
  PutLocal("Notas.txt", "notes", stamp);
  PutLocal("comum.dll", "old shared", older);
  UpdatePlan update = test::ReadyPlan();
  test::WillUpdate(update, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");
  test::WillUpdate(update, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");

  const RunPlan plan = Plan(update);

  EXPECT_FALSE(plan.publication.has_value());
  EXPECT_TRUE(plan.Proceeds());
  ASSERT_EQ(plan.folders.size(), 2u);
  EXPECT_EQ(plan.folders[0].info.kind, ProgramKind::kHeadOffice);
  EXPECT_EQ(plan.folders[0].program, "C:\\Lumo\\TeceloLoja.exe");
  EXPECT_EQ(plan.folders[1].info.kind, ProgramKind::kBranches);
  EXPECT_EQ(plan.folders[1].program, "C:\\Loja\\Tecelo.exe");
  const auto differs = EntryState::kDiffers;
  const auto current = EntryState::kCurrent;
  EXPECT_EQ(Decisions(plan.folders[0]), (std::vector<Decided>{{"Notas.txt", current, false, 5},
                                                              {"Tecelo.exe.zpatch", current, false, 5},
                                                              {"TeceloLoja.rar", differs, true, 7},
                                                              {"comum.dll", differs, true, 6}}));
  EXPECT_EQ(Decisions(plan.folders[1]), (std::vector<Decided>{{"..\\fora.txt", differs, true, 7},
                                                              {"Tecelo.rar", differs, true, 14},
                                                              {"comum.dll", current, false, 6}}));
  for (const FolderPlan& folder : plan.folders) {
    EXPECT_EQ(folder.unusable, "");
    EXPECT_TRUE(folder.missing.empty());
    EXPECT_TRUE(folder.FetchesArchive());
    ASSERT_TRUE(folder.ArchiveTime().has_value());
    EXPECT_EQ(ToUnixTime(*folder.ArchiveTime()), stamp);
  }
  // Nothing was fetched or written.
  EXPECT_EQ(Sent("LIST"), 2);
  EXPECT_EQ(Sent("RETR"), 0);
  std::vector<std::string> work;
  for (const auto& entry : fs::directory_iterator(Work(""))) work.push_back(entry.path().filename().string());
  std::sort(work.begin(), work.end());
  EXPECT_EQ(work, (std::vector<std::string>{"Notas.txt", "comum.dll"}));
  EXPECT_EQ(test::ModifiedTime(Work("comum.dll")), older);
}

// A folder whose listing passes a limit is no picture of it: it gets the
// reason and no entries, and the next folder is planned in a session that
// the client kept or opened again.
TEST_F(RunPlannerTest, AFolderThatCannotBePicturedIsTakenWithoutEntries) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  server_.AddFile("matriz", "TeceloLoja.rar", "archive", stamp);
  server_.AddFile("matriz", "Notas.txt", "notes", stamp);
  server_.AddFile("folha", "Pagora.rar", "payroll", stamp);
  ftp_.ListingMaxLines = 1;
  UpdatePlan update = test::ReadyPlan();
  test::WillUpdate(update, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");
  test::WillUpdate(update, ProgramKind::kPayroll, "C:\\Folha\\Pagora.exe");

  const RunPlan plan = Plan(update);

  ASSERT_EQ(plan.folders.size(), 2u);
  EXPECT_EQ(plan.folders[0].unusable, ListingTooLongMessage("matriz", ListingTooLongError(1, ListingUnit::kLines)));
  EXPECT_TRUE(plan.folders[0].entries.empty());
  EXPECT_EQ(plan.folders[1].unusable, "");
  EXPECT_EQ(Decisions(plan.folders[1]), (std::vector<Decided>{{"Pagora.rar", EntryState::kDiffers, true, 7}}));
}

// A folder the server refuses to list ends the plan there with the error,
// which the run raises once it has carried out the folders before it; no
// folder after it is listed.
TEST_F(RunPlannerTest, AFolderThatCannotBeReadEndsThePlanWithItsError) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  server_.AddFile("matriz", "TeceloLoja.rar", "archive", stamp);
  server_.AddFile("folha", "Pagora.rar", "payroll", stamp);
  fs::remove_all(server_.Folder("fabrica"));
  UpdatePlan update = test::ReadyPlan();
  test::WillUpdate(update, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");
  test::WillUpdate(update, ProgramKind::kFactory, "C:\\Fabrica\\Tecelo.exe");
  test::WillUpdate(update, ProgramKind::kPayroll, "C:\\Folha\\Pagora.exe");

  const RunPlan plan = Plan(update);

  ASSERT_EQ(plan.folders.size(), 2u);
  EXPECT_EQ(plan.folders[0].failure, nullptr);
  EXPECT_EQ(Decisions(plan.folders[0]), (std::vector<Decided>{{"TeceloLoja.rar", EntryState::kDiffers, true, 7}}));
  ASSERT_NE(plan.folders[1].failure, nullptr);
  EXPECT_TRUE(plan.folders[1].entries.empty());
  test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { std::rethrow_exception(plan.folders[1].failure); });
  EXPECT_EQ(Sent("LIST"), 2);
}

TEST_F(RunPlannerTest, ACancelledRunListsNoFolder) {
  UpdatePlan update = test::ReadyPlan();
  test::WillUpdate(update, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");
  cancel_.Cancel();
  test::ExpectError<Error>(ErrorCode::kCancelled, [&] { Plan(update); });
  EXPECT_EQ(Sent("LIST"), 0);
}

// ---------------------------------------------------------------- executor

// Cancels the run's token when the `at`-th file has been fetched, as the
// window's "Sair" does while a run works.
class CancelAtFetch final : public RunEvents {
 public:
  CancelAtFetch(CancelToken& token, int at) : token_(token), at_(at) {}
  void FileFetched(const FetchedFile&) override {
    if (++fetched_ == at_) token_.Cancel();
  }

 private:
  CancelToken& token_;
  int at_;
  int fetched_ = 0;
};

struct CancelCase {
  const char* name;
  int cancelAtFetch;
  std::size_t filesInWork;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class RunCancelTest : public RunPlannerTest, public ::testing::WithParamInterface<CancelCase> {};

// A cancelled run stops before its next step: no further fetch, no
// installation, no schema stage, no outcome; what was fetched before is
// whole and nothing is half-done (no partial file, the archive fetched does
// not carry the server's time, so the next run installs it).
TEST_P(RunCancelTest, StopsBeforeItsNextStep) {
  const CancelCase& c = GetParam();
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  server_.AddFile("filiais", "Tecelo.rar", "branch archive", stamp);
  server_.AddFile("filiais", "leiame.txt", "notes", stamp);
  UpdatePlan update = test::ReadyPlan();
  test::WillUpdate(update, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");
  Settings settings;
  settings.updateServer = ftpServer_.Host();
  settings.updateServerPort = static_cast<std::uint16_t>(ftpServer_.Port());
  settings.ftpUser = kFtpUser;
  int archiverStarts = 0;
  InstallationServices installation{
      RealFileSystem(), [](std::chrono::milliseconds) {}, [](const std::string&) {},
      [&](const fs::path&, const std::vector<std::string>&, std::chrono::seconds) {
        ++archiverStarts;
        return ProcessOutcome::Exited(0);
      }};
  const UpdateRunServices services{[&] { return settings; }, installation};
  test::FakeRunView view;
  test::FakeSchemaStage schema;
  CancelAtFetch cancelling(cancel_, c.cancelAtFetch);
  LoggedRunObserver observer(view, &cancelling);

  test::ExpectError<Error>(ErrorCode::kCancelled, [&] { RunUpdate(update, observer, schema, ftp_, services, cancel_); });

  std::vector<std::string> work;
  for (const auto& entry : fs::directory_iterator(Work(""))) work.push_back(entry.path().filename().string());
  EXPECT_EQ(work.size(), c.filesInWork);
  for (const std::string& name : work) EXPECT_EQ(name.find(".baixando"), std::string::npos) << name;
  if (fs::exists(Work("Tecelo.rar"))) {
    EXPECT_NE(test::ModifiedTime(Work("Tecelo.rar")), stamp);
  }
  EXPECT_EQ(archiverStarts, 0);
  EXPECT_EQ(schema.runs, 0);
  EXPECT_EQ(view.sentence, "");
  DisconnectObserved(ftp_, view);
}

INSTANTIATE_TEST_SUITE_P(Points, RunCancelTest,
                         ::testing::Values(CancelCase{"AfterTheFirstFetch", 1, 1},
                                           CancelCase{"AfterTheLastFetch", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
