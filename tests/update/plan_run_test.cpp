// The update run driven by a plan built here, with no window at all: a real
// FTP server (pyftpdlib) on loopback, the stand-in archiver started as a
// process, the recording view and a schema stage that records what it is
// given. What a front end without windows relies on: the plan alone decides
// what is fetched and which program is replaced.
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/support/archiver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

using test::kFtpPassword;
using test::kFtpUser;

// Every program kind's folder with its archive and a changed text file.
struct Release {
  const char* folder;
  const char* archive;
  const char* exe;
};
constexpr Release kReleases[] = {
    {"grupex", "Grupex.rar", "Grupex.exe"},  {"matriz", "TeceloLoja.rar", "TeceloLoja.exe"},
    {"filiais", "Tecelo.rar", "Tecelo.exe"}, {"fabrica", "TeceloF.rar", "Tecelo.exe"},
    {"folha", "Pagora.rar", "Pagora.exe"},
};

class PlanRunTest : public ::testing::Test {
 protected:
  PlanRunTest()
      : prefix_("VANTAUPDATE_PREFIX", Prefix().string()),
        cwd_((fs::create_directories(Prefix() / "work"), Prefix() / "work")),
        ftpServer_(server_.root(), kFtpUser, kFtpPassword) {
    test::InstallArchiver(Prefix());
    settings_.updateServer = ftpServer_.Host();
    settings_.updateServerPort = static_cast<std::uint16_t>(ftpServer_.Port());
    settings_.ftpUser = kFtpUser;
    const std::time_t stamp = test::LocalMinute(2, 9, 30);
    for (const Release& release : kReleases) {
      server_.AddRar(release.folder, release.archive, {{release.exe, std::string("new ") + release.exe}}, stamp);
      server_.AddFile(release.folder, std::string("leiame_") + release.folder + ".txt", "notes", stamp);
    }
  }

  fs::path Prefix() const { return root_.path() / "prefix"; }
  fs::path Work(const std::string& name) const { return Prefix() / "work" / name; }
  fs::path DriveC(const std::string& path) const { return Prefix() / "drive_c" / path; }

  void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  std::vector<std::string> WorkNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Work(""))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  UpdateRunServices Services() {
    UpdateRunServices services{[this] { return settings_; }, RealInstallationServices([this](const std::string& text) {
                                 messages_.push_back(text);
                               })};
    return services;
  }

  RunOutcome Run(const UpdatePlan& plan) { return RunUpdate(plan, observer_, schema_, ftp_, Services(), cancel_); }

  // Every text the events carried, for the check that no secret is among
  // them.
  void ExpectNoSecretInEvents() const {
    for (const std::string& line : events_.lines) {
      EXPECT_EQ(line.find(kFtpPassword), std::string::npos) << line;
      EXPECT_EQ(line.find(schema_.storedPassword), std::string::npos) << line;
    }
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  test::UpdateServerFiles server_;
  test::FtpServer ftpServer_;
  Settings settings_;
  FtpClient ftp_;
  CancelToken cancel_;
  test::FakeRunView view_;
  test::FakeSchemaStage schema_;
  std::vector<std::string> messages_;
  test::RecordingRunEvents events_;
  LoggedRunObserver observer_{view_, &events_};
};

// Only the branches are updated, their program at the plan's path: the
// branch folder is fetched and its program replaced with a backup beside it;
// no other folder is even listed; the schema stage gets the ticked databases
// in its order.
TEST_F(PlanRunTest, OnlyTheBranchesOfThePlanAreFetchedAndInstalled) {
  WriteText(DriveC("Loja/Tecelo.exe"), "old Tecelo.exe");
  UpdatePlan plan = test::ReadyPlan();
  test::WillUpdate(plan, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");
  plan.databases = {{"FABRICA", "C:\\Dados\\FABRICA.FDB", DatabaseKind::kFactory, true},
                    {"LOJA1", "C:\\Dados\\LOJA1.FDB", DatabaseKind::kBranch, true},
                    {"MATRIZ", "C:\\Dados\\MATRIZ.FDB", DatabaseKind::kHeadOffice, false},
                    {"LOJA2", "C:\\Dados\\LOJA2.FDB", DatabaseKind::kBranch, true}};

  EXPECT_EQ(Run(plan), RunOutcome::kSuccess);

  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(view_.information.empty());
  EXPECT_EQ(test::ReadWholeFile(DriveC("Loja/Tecelo.exe")), "new Tecelo.exe");
  EXPECT_EQ(test::ReadWholeFile(DriveC("Loja/Tecelo.old")), "old Tecelo.exe");
  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Tecelo.rar", "leiame_filiais.txt"}));
  for (ProgramKind kind :
       {ProgramKind::kMultiCompany, ProgramKind::kHeadOffice, ProgramKind::kFactory, ProgramKind::kPayroll}) {
    EXPECT_TRUE(view_.trees[test::Index(kind)].empty()) << test::Index(kind);
  }
  EXPECT_EQ(view_.trees[test::Index(ProgramKind::kBranches)].size(), 2u);
  ASSERT_EQ(schema_.runs, 1);
  std::vector<std::string> handed;
  for (const DatabasePlan& database : schema_.ticked) handed.push_back(database.alias);
  EXPECT_EQ(handed, (std::vector<std::string>{"LOJA1", "LOJA2", "FABRICA"}));
  EXPECT_FALSE(ftp_.Connected());

  // What the run reported: both files with their sizes and the server's
  // time, the installation with its backup and the archiver's status, the
  // stage's result; no message.
  ASSERT_EQ(events_.fetched.size(), 2u);
  for (const FetchedFile& file : events_.fetched) {
    EXPECT_EQ(file.kind, ProgramKind::kBranches);
    EXPECT_EQ(file.size, static_cast<std::int64_t>(fs::file_size(Work(file.name)))) << file.name;
    EXPECT_EQ(ToUnixTime(file.serverTime), test::LocalMinute(2, 9, 30)) << file.name;
  }
  std::vector<std::string> names = {events_.fetched[0].name, events_.fetched[1].name};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tecelo.rar", "leiame_filiais.txt"}));
  ASSERT_EQ(events_.installed.size(), 1u);
  const InstalledProgram& installed = events_.installed[0];
  EXPECT_EQ(installed.kind, ProgramKind::kBranches);
  EXPECT_EQ(installed.program, "C:\\Loja\\Tecelo.exe");
  EXPECT_EQ(installed.backup, "C:\\Loja\\Tecelo.old");
  EXPECT_EQ(installed.archiverOutcome, "o programa de extração terminou com o código 0"_cp1252);
  EXPECT_TRUE(installed.installed);
  EXPECT_EQ(installed.reason, "");
  EXPECT_TRUE(events_.failedFetches.empty());
  EXPECT_TRUE(events_.failedInstallations.empty());
  EXPECT_TRUE(events_.messages.empty());
  EXPECT_EQ(events_.stageResults, std::vector<SchemaStageResult>{SchemaStageResult::kDone});
  ExpectNoSecretInEvents();
}

// The failures a run meets are reported with their reasons: a refused name,
// a damaged archive (the archiver's status; no backup without a previous
// program), each message the user was shown; the scripts the stage ran and
// its result pass through.
TEST_F(PlanRunTest, FailuresAndMessagesAreReportedWithTheirReasons) {
  server_.AddFile("filiais", "..\\fora.txt", "outside", test::LocalMinute(2, 9, 30));
  server_.AddFile("matriz", "TeceloLoja.rar", "not an archive", test::LocalMinute(2, 9, 30));
  UpdatePlan plan = test::ReadyPlan();
  test::WillUpdate(plan, ProgramKind::kHeadOffice, "C:\\Matriz\\TeceloLoja.exe");
  test::WillUpdate(plan, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");

  EXPECT_EQ(Run(plan), RunOutcome::kRetry);

  ASSERT_EQ(events_.failedInstallations.size(), 1u);
  const InstalledProgram& failed = events_.failedInstallations[0];
  EXPECT_EQ(failed.kind, ProgramKind::kHeadOffice);
  EXPECT_EQ(failed.program, "C:\\Matriz\\TeceloLoja.exe");
  EXPECT_EQ(failed.backup, "");  // there was no previous program
  EXPECT_EQ(failed.archiverOutcome.rfind("o programa de extração terminou com o código "_cp1252, 0), 0u)
      << failed.archiverOutcome;
  EXPECT_NE(failed.archiverOutcome, "o programa de extração terminou com o código 0"_cp1252);
  EXPECT_FALSE(failed.installed);
  EXPECT_NE(failed.reason.find(failed.archiverOutcome), std::string::npos) << failed.reason;
  EXPECT_TRUE(events_.installed.empty());

  ASSERT_EQ(events_.failedFetches.size(), 1u);
  EXPECT_EQ(events_.failedFetches[0].kind, ProgramKind::kBranches);
  EXPECT_EQ(events_.failedFetches[0].name, "..\\fora.txt");
  EXPECT_EQ(events_.failedFetches[0].reason, RefusedNameMessage("..\\fora.txt"));

  // Every message box of the run, in order: the installation's, the fetch's.
  EXPECT_EQ(events_.messages, (std::vector<std::string>{failed.reason, events_.failedFetches[0].reason}));
  EXPECT_EQ(messages_, std::vector<std::string>{failed.reason});
  EXPECT_EQ(view_.information, std::vector<std::string>{events_.failedFetches[0].reason});
  // The stage did not run after a failure: no result to report.
  EXPECT_TRUE(events_.stageResults.empty());
  ExpectNoSecretInEvents();
}

TEST_F(PlanRunTest, TheStagesScriptsAndResultAreReported) {
  schema_.result = SchemaStageResult::kScriptFailed;
  schema_.scriptsToReport = {{"F-LOJA1", "LOJA1", "105", std::chrono::milliseconds(12), true, ""},
                             {"F-LOJA1", "LOJA1", "106", std::chrono::milliseconds(3), false, "Table unknown"}};
  EXPECT_EQ(Run(test::ReadyPlan()), RunOutcome::kContact);
  ASSERT_EQ(events_.scripts.size(), 2u);
  EXPECT_EQ(events_.scripts[1].version, "106");
  EXPECT_FALSE(events_.scripts[1].ok);
  EXPECT_EQ(events_.stageResults, std::vector<SchemaStageResult>{SchemaStageResult::kScriptFailed});
}

// A plan that updates no kind (discovery found no program, or the front end
// took every kind out): nothing is fetched and nothing installed, whatever
// the server holds; the schema stage still runs.
TEST_F(PlanRunTest, AKindOutsideThePlanIsNeverFetched) {
  WriteText(Work("Grupex.exe"), "old Grupex.exe");
  WriteText(DriveC("Loja/Tecelo.exe"), "old Tecelo.exe");
  UpdatePlan plan = test::ReadyPlan();
  // Discovery's single-store rows: only the branches name a program, and the
  // front end leaves them out of this run.
  plan.program(ProgramKind::kBranches).program = "C:\\Loja\\Tecelo.exe";

  EXPECT_EQ(Run(plan), RunOutcome::kSuccess);

  EXPECT_EQ(WorkNames(), (std::vector<std::string>{"Grupex.exe"}));
  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.exe")), "old Grupex.exe");
  EXPECT_EQ(test::ReadWholeFile(DriveC("Loja/Tecelo.exe")), "old Tecelo.exe");
  EXPECT_FALSE(fs::exists(DriveC("Loja/Tecelo.old")));
  for (const auto& tree : view_.trees) EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(view_.transferSizes.empty());
  EXPECT_EQ(schema_.runs, 1);
  EXPECT_TRUE(schema_.ticked.empty());
}

// ------------------------------------------------------------------ preview

// The preview decides as the run would, without fetching: what differs is
// listed (a refused name as refused), the program is reinstalled when
// something changed and the archive would be at hand (fetched now, or left in
// the working folder by an earlier run) and nothing failed before; the schema
// stage is asked for its pending scripts instead of running.
TEST_F(PlanRunTest, ThePreviewDecidesAsTheRunWouldWithoutFetching) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  struct Case {
    const char* what;
    bool archiveLocal;  // a current Tecelo.rar is in the working folder
    bool notesLocal;    // a current leiame_filiais.txt is in the working folder
    bool refusedEntry;  // the server lists a name that is no plain file name
    std::vector<std::string> listed;
    bool reinstall;
  } cases[] = {
      {"everything new", false, false, false, {"Tecelo.rar", "leiame_filiais.txt"}, true},
      {"only the notes, archive at hand", true, false, false, {"leiame_filiais.txt"}, true},
      {"nothing changed", true, true, false, {}, false},
      {"a refused name fails the run", false, false, true, {"..\\fora.txt", "Tecelo.rar", "leiame_filiais.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(Work(""))) fs::remove(entry.path());
    fs::remove(server_.Folder("filiais") / "..\\fora.txt");
    if (c.archiveLocal) {
      fs::copy_file(server_.Folder("filiais") / "Tecelo.rar", Work("Tecelo.rar"));
      test::SetModifiedTime(Work("Tecelo.rar"), stamp);
    }
    if (c.notesLocal) {
      WriteText(Work("leiame_filiais.txt"), "notes");
      test::SetModifiedTime(Work("leiame_filiais.txt"), stamp);
    }
    if (c.refusedEntry) server_.AddFile("filiais", "..\\fora.txt", "outside", stamp);
    const std::vector<std::string> before = WorkNames();
    WriteText(DriveC("Loja/Tecelo.exe"), "old Tecelo.exe");
    UpdatePlan plan = test::ReadyPlan();
    test::WillUpdate(plan, ProgramKind::kBranches, "C:\\Loja\\Tecelo.exe");
    plan.databases = {{"LOJA1", "C:\\Dados\\LOJA1.FDB", DatabaseKind::kBranch, true},
                      {"LOJA2", "C:\\Dados\\LOJA2.FDB", DatabaseKind::kBranch, false}};
    schema_ = {};
    schema_.previews = {{"LOJA1", DatabaseKind::kBranch, "F-LOJA1", {"105", "106"}, "0104", {}}};
    view_ = {};
    events_ = {};

    const RunPreview preview = PreviewUpdate(plan, observer_, schema_, ftp_, Services(), cancel_);

    EXPECT_EQ(WorkNames(), before);
    EXPECT_EQ(test::ReadWholeFile(DriveC("Loja/Tecelo.exe")), "old Tecelo.exe");
    EXPECT_FALSE(fs::exists(DriveC("Loja/Tecelo.old")));
    EXPECT_TRUE(view_.information.empty());
    EXPECT_TRUE(events_.lines.empty());
    EXPECT_EQ(view_.sentence, kPreviewDoneSentence);
    ASSERT_EQ(preview.kinds.size(), 1u);
    std::vector<std::string> listed;
    for (const PreviewFile& file : preview.kinds[0].files) {
      listed.push_back(file.name);
      EXPECT_EQ(file.refused, file.name == "..\\fora.txt") << file.name;
      EXPECT_EQ(ToUnixTime(file.serverTime), stamp) << file.name;
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(preview.kinds[0].reinstall, c.reinstall);
    EXPECT_EQ(preview.kinds[0].program, "C:\\Loja\\Tecelo.exe");
    // The items are marked as a run marks them before it fetches.
    for (const auto& item : view_.trees[test::Index(ProgramKind::kBranches)]) {
      const bool differs = std::any_of(c.listed.begin(), c.listed.end(), [&](const std::string& name) {
        return item.text.size() >= name.size() &&
               item.text.compare(item.text.size() - name.size(), name.size(), name) == 0;
      });
      EXPECT_EQ(item.states, test::States{differs ? EntryState::kDiffers : EntryState::kCurrent}) << item.text;
    }
    EXPECT_EQ(schema_.runs, 0);
    EXPECT_EQ(schema_.previewCalls, 1);
    ASSERT_EQ(schema_.ticked.size(), 1u);
    EXPECT_EQ(schema_.ticked[0].alias, "LOJA1");
    ASSERT_EQ(preview.databases.size(), 1u);
    EXPECT_EQ(preview.databases[0].scripts, (std::vector<std::string>{"105", "106"}));
    EXPECT_FALSE(ftp_.Connected());
  }
}

TEST(PreviewLinesTest, OneLinePerFileReinstallAndDatabase) {
  const DateTime local = EncodeDateTime({2026, 12, 1, 10, 0, 0, 0});
  const DateTime server = EncodeDateTime({2026, 12, 12, 9, 30, 0, 0});
  RunPreview preview;
  preview.kinds = {
      {ProgramKind::kBranches,
       "C:\\Loja\\Tecelo.exe",
       {{"Tecelo.rar", local, server, 1234, false},
        {"LEIAME.TXT", std::nullopt, server, 1234567, false},
        {"sem_tamanho.txt", std::nullopt, server, -1, false},
        {"..\\x", std::nullopt, server, 0, true}},
       true},
      {ProgramKind::kFactory, "C:\\Fab\\Tecelo.exe", {}, false},
  };
  // A run without an end (cut, or in progress on another machine) is shown
  // by its start.
  const std::vector<ScriptRunRecord> runs = {
      {2, "0104", "", "13/12/2026 10:00:00", "", "CAIXA1", kRunInProgress, 1},
      {1, "0103", "", "12/12/2026 09:00:00", "12/12/2026 09:00:05", "CAIXA2", kRunFailed, 0}};
  preview.databases = {{"LOJA1", DatabaseKind::kBranch, "F-LOJA1", {"105", "106"}, "0104", runs},
                       {"FAB", DatabaseKind::kFactory, "B-FAB", {"7"}, std::nullopt, {}},
                       {"FOLHA", DatabaseKind::kPayroll, "P-FOLHA", {}, "", {}}};
  EXPECT_EQ(
      PreviewLines(preview),
      (std::vector<std::string>{
          "Filiais: Tecelo.rar (local 01/12/2026 10:00:00, servidor 12/12/2026 09:30:00, 1.234 bytes)",
          "Filiais: LEIAME.TXT (sem cópia local, servidor 12/12/2026 09:30:00, 1.234.567 bytes)"_cp1252,
          "Filiais: sem_tamanho.txt (sem cópia local, servidor 12/12/2026 09:30:00, tamanho desconhecido)"_cp1252,
          "Filiais: ..\\x (sem cópia local, servidor 12/12/2026 09:30:00, 0 bytes) - nome recusado, não "
          "seria baixado"_cp1252,
          "Filiais: o programa C:\\Loja\\Tecelo.exe seria reinstalado",
          "Fábrica: nenhum arquivo a baixar"_cp1252,
          "Banco LOJA1: versão atual 0104 (VERSAO)"_cp1252,
          "Banco LOJA1: script 0104 iniciado em 13/12/2026 10:00:00 na máquina CAIXA1: ANDAMENTO"_cp1252,
          "Banco LOJA1: script 0103 terminado em 12/12/2026 09:00:05 na máquina CAIXA2: FALHA"_cp1252,
          "Banco LOJA1: scripts 105, 106",
          "Banco FAB: sem tabela VERSAO, seria criada na versão 0"_cp1252,
          "Banco FAB: script 7",
          "Banco FOLHA: tabela VERSAO vazia",
          "Banco FOLHA: nenhum script pendente",
          // The refused file and the unknown size are not counted.
          "Prévia concluída: nada foi alterado. A atualização baixaria 3 arquivos (1.235.801 bytes), reinstalaria 1 "
          "programa e aplicaria 3 scripts em 2 bancos."_cp1252,
      }));
  EXPECT_EQ(PreviewLines(RunPreview{}),
            (std::vector<std::string>{"Nada seria alterado: nenhum programa a atualizar e nenhum banco marcado.",
                                      "Prévia concluída: nada foi alterado. Nada a atualizar."_cp1252}));
}

}  // namespace
}  // namespace vanta
