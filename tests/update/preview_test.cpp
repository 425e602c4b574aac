// The preview of an update (dry run) on real parts: a single-store
// installation found by discovery, its company databases on embedded
// Firebird, the script catalogue on MariaDB with pending scripts, the update
// server on pyftpdlib with changed files and the stand-in archiver
// installed. Everything the run could write is taken down before and after
// the preview and must be the same: every file under the prefix and the
// working folder (content and time; no file more, no file less), the
// company databases' contents and the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/installation_discovery.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"
#include "tests/discovery/discovery_fake_view.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"
#include "update/engine_schema_stage.h"
#include "update/update_run.h"

namespace vanta::test {
namespace {

namespace fs = std::filesystem;

// A file as the preview must leave it.
struct FileState {
  std::string content;
  fs::file_time_type modified;
  friend bool operator==(const FileState&, const FileState&) = default;
};

// Every file under `root`, by its path relative to `root`. A database file's
// content and time are left out (the database server may touch its header on
// every attach; its data are compared apart), but it must still be there.
std::map<std::string, FileState> FilesUnder(const fs::path& root) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.path().extension() == ".fdb") {
      files[relative] = {};
      continue;
    }
    files[relative] = {ReadWholeFile(entry.path()), entry.last_write_time()};
  }
  return files;
}

// The data of a company database: its tables and every row of the tables
// the scripts would touch.
std::string CompanyData(const fs::path& file) {
  return RunIsql(file,
                 "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1;\n"
                 "SELECT N FROM LOG ORDER BY N;\n"
                 "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'VERSAO';\n");
}

std::string VersionRows(const fs::path& file) { return RunIsql(file, "SELECT VERSAO FROM VERSAO;\n"); }

// The files that are new, gone or changed between two takes, one per line
// ("+ name", "- name", "* name").
std::string Differences(const std::map<std::string, FileState>& before, const std::map<std::string, FileState>& after) {
  std::string text;
  for (const auto& [name, state] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      text += "- " + name + "\n";
    } else if (!(found->second == state)) {
      text += "* " + name + "\n";
    }
  }
  for (const auto& [name, state] : after) {
    if (!before.contains(name)) text += "+ " + name + "\n";
  }
  return text;
}

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    const std::time_t old = LocalMinute(30, 10, 0);
    const std::time_t release = LocalMinute(2, 9, 30);
    // The store: its program, its INI naming the database LOJA1 (a branch
    // database without a version table), and an older copy of the notes.
    inst_.WriteFile("Tecelo.exe", "old Tecelo.exe");
    inst_.WriteFile("Tecelo.INI", "BancoDeDados1=LOJA1\r\n");
    SetModifiedTime(inst_.WriteFile("leiame.txt", "old notes"), old);
    SetModifiedTime(inst_.WriteFile("igual.txt", "same"), release);
    loja_ = inst_.AddCompanyDatabase("LOJA1", "CREATE TABLE LOG (N VARCHAR(20));\n");
    matriz_ = inst_.AddCompanyDatabase("MATRIZ",
                                       "CREATE TABLE LOG (N VARCHAR(20));\n"
                                       "CREATE TABLE TOTAL_FAT (MES INTEGER);\n"
                                       "CREATE TABLE VERSAO (VERSAO VARCHAR(10));\n"
                                       "INSERT INTO VERSAO VALUES ('105');\n");

    // The release: a new archive, new notes, a file already current.
    inst_.server().AddRar("filiais", "Tecelo.rar", {{"Tecelo.exe", "new Tecelo.exe"}}, release);
    inst_.server().AddFile("filiais", "leiame.txt", "new notes, longer", release);
    inst_.server().AddFile("filiais", "igual.txt", "same", release);
    inst_.server().AddRar("matriz", "TeceloLoja.rar", {{"TeceloLoja.exe", "new"}}, release);

    // The catalogue: scripts that would write if they ran.
    for (const char* version : {"104", "105", "106"}) {
      inst_.AddScript("LUMOFILIAIS", version, std::string("INSERT INTO LOG VALUES ('F") + version + "');\n");
      inst_.AddScript("LUMOMATRIZ", version, std::string("INSERT INTO LOG VALUES ('M") + version + "');\n");
    }
    inst_.AddScript("LUMOFILIAIS", "107", "INSERT INTO LOG VALUES ('not released');\n", "N");
    inst_.AddScript("LUMOMATRIZ", "107", "INSERT INTO LOG VALUES ('M107');\n");
  }

  // Discovery as the front end runs it, then the plan with the head office
  // database added by hand (a single store lists only its own database).
  UpdatePlan Discover() {
    const Settings settings = LoadSettings();
    databases_ = std::make_unique<DiscoveryDatabases>(settings);
    UpdatePlan plan = DiscoverInstallation(discoveryView_, *databases_, settings, UpdateInstallation::kWinrarRoot,
                                           RealFileSystem());
    plan.databases.push_back({"MATRIZ", "C:\\Dados\\MATRIZ.fdb", DatabaseKind::kHeadOffice, true});
    return plan;
  }

  // Everything a run could change.
  struct Snapshot {
    std::map<std::string, FileState> prefix, work;
    std::string loja, matriz, matrizVersion, catalogue;
  };
  Snapshot Take() const {
    return {FilesUnder(inst_.prefix()),
            FilesUnder(inst_.workingFolder()),
            CompanyData(loja_),
            CompanyData(matriz_),
            VersionRows(matriz_),
            RunMariadbSql("SELECT programa, versao, liberado, texto FROM scripts ORDER BY programa, versao;"
                          " SELECT * FROM principal;",
                          inst_.catalogue())};
  }

  UpdateInstallation inst_;
  fs::path loja_, matriz_;
  FakeDiscoveryView discoveryView_;
  std::unique_ptr<DiscoveryDatabases> databases_;
};

TEST_F(PreviewTest, NothingChangesAndThePreviewSaysWhatTheRunWouldDo) {
  const UpdatePlan plan = Discover();
  ASSERT_TRUE(plan.ready) << (discoveryView_.events.empty() ? "" : discoveryView_.events.back());
  ASSERT_TRUE(plan.program(ProgramKind::kBranches).update);
  ASSERT_NE(discoveryView_.engine, nullptr);
  const Snapshot before = Take();

  FakeRunView view;
  std::vector<std::string> errors;
  EngineSchemaStage::Callbacks callbacks;
  callbacks.stageError = [&](const std::string& message) { errors.push_back(message); };
  callbacks.scriptSaved = [&](const std::string& fileName, const std::string&) { errors.push_back(fileName); };
  EngineSchemaStage stage(*discoveryView_.engine, callbacks);
  std::vector<std::string> messages;
  const UpdateRunServices services{
      LoadSettings, RealInstallationServices([&](const std::string& text) { messages.push_back(text); })};
  FtpClient ftp;
  const CancelToken cancel;
  const RunPreview preview = PreviewUpdate(plan, view, stage, ftp, services, cancel);

  const Snapshot after = Take();
  EXPECT_EQ(Differences(before.prefix, after.prefix), "");
  EXPECT_EQ(Differences(before.work, after.work), "");
  EXPECT_EQ(after.loja, before.loja);
  EXPECT_EQ(after.matriz, before.matriz);
  EXPECT_EQ(after.matrizVersion, before.matrizVersion);
  EXPECT_EQ(after.catalogue, before.catalogue);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(view.information.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(view.sentence, kPreviewDoneSentence);
  EXPECT_FALSE(ftp.Connected());

  // The branch folder is marked as a run marks it: what differs red.
  ASSERT_NE(view.Find(ProgramKind::kBranches, "Tecelo.rar"), nullptr);
  EXPECT_EQ(view.Find(ProgramKind::kBranches, "Tecelo.rar")->states, States{EntryState::kDiffers});
  EXPECT_EQ(view.Find(ProgramKind::kBranches, "leiame.txt")->states, States{EntryState::kDiffers});
  EXPECT_EQ(view.Find(ProgramKind::kBranches, "igual.txt")->states, States{EntryState::kCurrent});
  EXPECT_TRUE(view.trees[Index(ProgramKind::kHeadOffice)].empty());  // not in the plan

  ASSERT_EQ(preview.kinds.size(), 1u);
  const KindPreview& branches = preview.kinds[0];
  EXPECT_EQ(branches.kind, ProgramKind::kBranches);
  EXPECT_EQ(branches.program, "Tecelo.exe");
  EXPECT_TRUE(branches.reinstall);
  std::vector<PreviewFile> files = branches.files;
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Tecelo.rar");
  EXPECT_FALSE(files[0].localTime.has_value());
  EXPECT_EQ(files[0].size, static_cast<std::int64_t>(fs::file_size(inst_.server().Folder("filiais") / "Tecelo.rar")));
  EXPECT_EQ(files[1].name, "leiame.txt");
  ASSERT_TRUE(files[1].localTime.has_value());
  EXPECT_EQ(ToUnixTime(*files[1].localTime), LocalMinute(30, 10, 0));
  EXPECT_EQ(ToUnixTime(files[1].serverTime), LocalMinute(2, 9, 30));
  EXPECT_EQ(files[1].size, 17);
  for (const PreviewFile& file : files) EXPECT_FALSE(file.refused);

  // The branch database has no version table: every released script of its
  // key; the head office database is at 105.
  ASSERT_EQ(preview.databases.size(), 2u);
  EXPECT_EQ(preview.databases[0].entry, "M-MATRIZ");
  EXPECT_EQ(preview.databases[0].scripts, (std::vector<std::string>{"106", "107"}));
  EXPECT_EQ(preview.databases[1].entry, "F-LOJA1");
  EXPECT_EQ(preview.databases[1].alias, "LOJA1");
  EXPECT_EQ(preview.databases[1].scripts, (std::vector<std::string>{"104", "105", "106"}));

  const std::vector<std::string> lines = PreviewLines(preview);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Filiais: o programa Tecelo.exe seria reinstalado"), lines.end());
  // Neither database has a history yet (and the preview made none).
  EXPECT_EQ(preview.databases[0].currentVersion, std::optional<std::string>("105"));
  EXPECT_FALSE(preview.databases[1].currentVersion.has_value());
  for (const DatabasePreview& database : preview.databases) EXPECT_TRUE(database.recentRuns.empty());
  // Each database by its alias, then the conclusion with the totals.
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 5, lines.end() - 1),
      (std::vector<std::string>{"Banco MATRIZ: versão atual 105 (VERSAO)"_cp1252, "Banco MATRIZ: scripts 106, 107",
                                "Banco LOJA1: sem tabela VERSAO, seria criada na versão 0"_cp1252,
                                "Banco LOJA1: scripts 104, 105, 106"}));
  EXPECT_TRUE(lines.back().ends_with(" e aplicaria 5 scripts em 2 bancos.")) << lines.back();

  // The real run afterwards does what the preview said, and reports it.
  RecordingRunEvents events;
  LoggedRunObserver reporting(view, &events);
  EXPECT_EQ(RunUpdate(plan, reporting, stage, ftp, services, cancel), RunOutcome::kSuccess)
      << (messages.empty() ? "" : messages[0]);
  std::vector<std::string> fetched;
  for (const FetchedFile& file : events.fetched) fetched.push_back(file.name);
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"Tecelo.rar", "leiame.txt"}));
  ASSERT_EQ(events.installed.size(), 1u);
  EXPECT_EQ(events.installed[0].program, "Tecelo.exe");
  EXPECT_EQ(events.installed[0].backup, "Tecelo.old");
  std::vector<std::string> applied;
  for (const AppliedScript& script : events.scripts) {
    applied.push_back(script.entry + " " + script.version);
    EXPECT_TRUE(script.ok) << script.error;
  }
  EXPECT_EQ(applied,
            (std::vector<std::string>{"M-MATRIZ 106", "M-MATRIZ 107", "F-LOJA1 104", "F-LOJA1 105", "F-LOJA1 106"}));
  EXPECT_EQ(events.stageResults, std::vector<SchemaStageResult>{SchemaStageResult::kDone});
  EXPECT_TRUE(WaitForContent(inst_.Host("Tecelo.exe"), "new Tecelo.exe"));
  EXPECT_EQ(ReadWholeFile(inst_.Host("leiame.txt")), "new notes, longer");
  EXPECT_NE(CompanyData(loja_).find("F106"), std::string::npos);
  EXPECT_NE(VersionRows(matriz_).find("107"), std::string::npos);

  // A preview after the run shows each database's version and its last
  // three runs, newest first, and still writes nothing.
  const std::string lojaAfterRun = CompanyData(loja_);
  const std::string historyAfterRun = RunIsql(loja_, "SELECT ID, VERSAO, FIM, RESULTADO FROM VERSAO_HISTORICO;\n");
  const RunPreview later = PreviewUpdate(plan, view, stage, ftp, services, cancel);
  EXPECT_EQ(CompanyData(loja_), lojaAfterRun);
  EXPECT_EQ(RunIsql(loja_, "SELECT ID, VERSAO, FIM, RESULTADO FROM VERSAO_HISTORICO;\n"), historyAfterRun);
  ASSERT_EQ(later.databases.size(), 2u);
  const DatabasePreview& loja = later.databases[1];
  EXPECT_EQ(loja.currentVersion, std::optional<std::string>("106"));
  ASSERT_EQ(loja.recentRuns.size(), 3u);
  EXPECT_EQ(loja.recentRuns[0].version, "106");
  EXPECT_EQ(loja.recentRuns[2].version, "104");
  EXPECT_EQ(later.databases[0].recentRuns.size(), 2u);
  const std::vector<std::string> laterLines = PreviewLines(later);
  const std::vector<std::string> lojaLines(laterLines.end() - 6, laterLines.end() - 1);
  EXPECT_EQ(lojaLines[0], "Banco LOJA1: versão atual 106 (VERSAO)"_cp1252);
  for (std::size_t i = 0; i < 3; ++i) {
    const ScriptRunRecord& run = loja.recentRuns[i];
    EXPECT_EQ(run.outcome, kRunSucceeded);
    EXPECT_FALSE(run.ended.empty());
    EXPECT_EQ(lojaLines[1 + i], "Banco LOJA1: script " + run.version + " terminado em " + run.ended +
                                    " na máquina "_cp1252 + MachineName() + ": SUCESSO");
  }
  EXPECT_EQ(lojaLines[4], "Banco LOJA1: nenhum script pendente");
}

}  // namespace
}  // namespace vanta::test
