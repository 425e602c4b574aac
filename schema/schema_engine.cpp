#include "schema/schema_engine.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "database/firebird_error.h"
#include "database/firebird_rollback.h"
#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/stop_point.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "schema/stage_tables.h"
#include "schema/script_texts.h"

namespace vanta {
namespace {

// The pending scripts of one key above one version, in version order. The
// key and the version are bound values: the version comes from the company
// database and must never become part of the statement.
constexpr const char* kPendingWhere = " from scripts where programa=? and versao>? and liberado='S' order by versao";

constexpr const char* kVersionWrite = "update versao set versao=?;";

constexpr const char* kVersionTableProbe =
    "SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='VERSAO' AND "
    "RDB$RELATION_NAME='VERSAO'";

void RollbackIfActive(FirebirdTransaction& transaction) {
  if (transaction.InTransaction()) transaction.Rollback();
}

// A named point of the crash tests, numbered by a statement of work.
void NumberedStopPoint(const std::string& name, int number) {
  StopPoint((name + "-" + std::to_string(number)).c_str());
}

}  // namespace

std::string WaitingForDatabaseMessage(const std::string& alias) {
  return "Aguardando outra atualização do banco de dados "_cp1252 + alias + "...";
}

std::string DatabaseWaitExpiredMessage(const std::string& alias, std::chrono::seconds wait) {
  return "Outra atualização do banco de dados "_cp1252 + alias + " não terminou em "_cp1252 +
         std::to_string(wait.count()) + " segundos.";
}

std::string DatabaseInUseMessage(const std::string& alias, const std::string& object, const std::string& version) {
  return "O banco de dados " + alias + " está em uso por outro programa"_cp1252 +
         (object.empty() ? std::string() : " (" + object + ")") + "; o script " + version +
         " continua na próxima atualização."_cp1252;
}

std::string DatabaseConnectionLostMessage(const std::string& alias, const std::string& version) {
  return "A conexão com o banco de dados "_cp1252 + alias + " foi perdida; o script " + version +
         " continua na próxima atualização."_cp1252;
}

std::string DecodeStoredPassword(const std::string& text) {
  if (text.empty()) return {};
  const unsigned char first = static_cast<unsigned char>(text[0]);
  const int k = (first >= '0' && first <= '9') ? first - '0' : 0;
  std::string result;
  result.reserve(text.size() - 1);
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int code = static_cast<unsigned char>(text[i]) - 3 * k;
    result.push_back(static_cast<char>((code % 256 + 256) % 256));
  }
  return result;
}

std::vector<std::string> DatabaseEntries(const std::vector<DatabasePlan>& databases) {
  std::vector<std::string> entries;
  entries.reserve(databases.size());
  for (const DatabasePlan& database : databases) {
    const char* prefix = "F-";
    switch (database.kind) {
      case DatabaseKind::kHeadOffice:
        prefix = "M-";
        break;
      case DatabaseKind::kBranch:
        prefix = "F-";
        break;
      case DatabaseKind::kFactory:
        prefix = "B-";
        break;
      case DatabaseKind::kPayroll:
        prefix = "P-";
        break;
    }
    entries.push_back(prefix + database.alias);
  }
  return entries;
}

std::string CatalogueKey(const std::string& entry) {
  const char letter = entry.empty() ? '\0' : entry[0];
  switch (letter) {
    case 'M':
      return "LUMOMATRIZ";
    case 'B':
      return "LUMOFABRICA";
    case 'P':
      return "LUMOFOLHA";
    default:
      return "LUMOFILIAIS";
  }
}

int ProgressPosition(int pendingCount, int doneCount) {
  if (pendingCount <= 0) return 100;
  // nearbyint rounds in the current mode, which is to nearest, halves even.
  return static_cast<int>(std::nearbyint(100.0 / pendingCount * doneCount));
}

std::vector<std::string> SplitScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

namespace {

// A line the engine blanks before it runs a script: the splitter rejects
// COMMIT WORK, and the engine commits after the script anyway.
bool HoldsCommitWork(const std::string& line) { return UpperCase(line).find("COMMIT WORK") != std::string::npos; }

// Scripts up to this size run from their lines (the runner's Script());
// longer ones are read from their text as they run, so that the stage does
// not hold a long script twice (text and lines) while it runs.
constexpr std::size_t kScriptRunFromLinesUpTo = 4u << 20;

}  // namespace

void RunPendingScript(ScriptRunner& script) {
  for (std::string& line : script.Script()) {
    if (HoldsCommitWork(line)) line = " ";
  }
  // The splitter only pauses on a statement it rejects; left so, the rest of
  // the script would be skipped in silence and the script counted as done.
  std::optional<std::string> rejected;
  const ScriptParseErrorEvent previous = script.OnParseError;
  script.OnParseError = [&](ScriptRunner& sender, const std::string& error, const std::string& sqlText, int lineIndex) {
    if (previous) previous(sender, error, sqlText, lineIndex);
    rejected = Trim(sqlText).empty() ? error : error + "\r\n" + sqlText;
  };
  try {
    script.Execute();
  } catch (...) {
    script.OnParseError = previous;
    throw;
  }
  script.OnParseError = previous;
  if (rejected) throw Error(*rejected);
}

// ------------------------------------------------------------ SchemaEngine

SchemaEngine::SchemaEngine(FileSystem& files)
    : pendingScripts(&catalogue),
      catalogueQuery(&catalogue),
      scriptText(&catalogue),
      files(files),
      scriptRunner(files) {
  const Settings settings = LoadSettings();

  // The catalogue. Absent credentials stay empty: the open then fails with
  // the driver's own message.
  catalogue.SetAliasName("Check");
  catalogue.databaseName = "Sistema_my";
  catalogue.Params().clear();
  catalogue.Params().push_back("USER NAME=" + DecodeStoredPassword(settings.catalogueUser.value_or("")));
  catalogue.Params().push_back("PASSWORD=" + DecodeStoredPassword(settings.cataloguePassword.value_or("")));
  scriptText.tableName = "scripts";
  scriptText.masterFields = "programa;versao";
  scriptText.masterSource = &pendingScripts;

  // The company database in work.
  companyDatabase.Params() = {"user_name=" + settings.firebirdUser, "password=" + settings.firebirdPassword};
  companyDatabase.SetSQLDialect(1);
  companyDatabase.SetDefaultTransaction(&scriptTransaction);
  lockWait = settings.schemaLockWait;
  lockTimeout = settings.databaseLockTimeout;
  machine = MachineName();
  // Every statement of the stage waits a bounded time for a row or an
  // object that another program holds.
  scriptTransaction.Params() = BoundedWaitParams(lockTimeout);
  versionTransaction.Params() = BoundedWaitParams(lockTimeout);
  scriptRunner.SetDDLTransactionParams(BoundedWaitParams(lockTimeout));
  scriptTransaction.SetDefaultDatabase(&companyDatabase);
  versionTransaction.SetDefaultDatabase(&companyDatabase);
  probeTransaction.SetDefaultDatabase(&companyDatabase);
  // Each statement gets its transaction before its database, so that it does
  // not adopt the database's default transaction.
  versionQuery.SetTransaction(&versionTransaction);
  versionQuery.SetDatabase(&companyDatabase);
  versionWrite_.SetTransaction(&scriptTransaction);
  versionWrite_.SetDatabase(&companyDatabase);
  columnProbe.SetTransaction(&probeTransaction);
  columnProbe.SetDatabase(&companyDatabase);
  scriptRunner.SetDatabase(&companyDatabase);
  scriptRunner.SetTransaction(&scriptTransaction);
  scriptRunner.SetTerminator(";");

  currentCatalogueKey.clear();
}

bool SchemaEngine::ColumnExists(const std::string& fieldName, const std::string& tableName) {
  columnProbe.SetSQL("SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='" + UpperCase(fieldName) + "'" +
                     " AND RDB$RELATION_NAME=" + "'" + UpperCase(tableName) + "'");
  std::int64_t count = 0;
  try {
    columnProbe.ExecQuery();
    count = columnProbe.FieldAsInteger("CT");
    columnProbe.Close();
  } catch (...) {
    // Leave no transaction open, even when the probe failed.
    columnProbe.Close();
    if (probeTransaction.InTransaction()) {
      try {
        probeTransaction.Rollback();
      } catch (...) {
      }
    }
    throw;
  }
  probeTransaction.Rollback();
  return count > 0;
}

void SchemaEngine::Run(const std::vector<DatabasePlan>& ticked, const SchemaEngineView& view) {
  const std::vector<std::string> selectedDatabases = DatabaseEntries(ticked);
  try {
    for (const std::string& entry : selectedDatabases) RunDatabase(entry, view);
  } catch (...) {
    AbandonRun();
    throw;
  }
  currentCatalogueKey.clear();
}

std::vector<std::string> SchemaEngine::PendingScripts(const std::string& entry) {
  return ReadDatabaseState(entry, 0).pending;
}

SchemaEngine::DatabaseState SchemaEngine::ReadDatabaseState(const std::string& entry, int recentCount) {
  DatabaseState state;
  try {
    OpenCompanyDatabase(entry);
    state.currentVersion = PresentVersion();
    if (recentCount > 0) state.recentRuns = history_.LastIfAny(recentCount);
    OpenPendingScripts(state.currentVersion.value_or(kInitialSchemaVersion));
    for (; !pendingScripts.Eof(); pendingScripts.Next()) {
      state.pending.push_back(pendingScripts.FieldAsString("versao"));
      if (state.refusal.empty()) state.refusal = PublicationRefusal(entry);
    }
    pendingScripts.Close();
    companyDatabase.Close();
  } catch (...) {
    AbandonRun();
    throw;
  }
  currentCatalogueKey.clear();
  return state;
}

void SchemaEngine::OpenCompanyDatabase(const std::string& entry) {
  const std::string alias = Copy(entry, 3, 100);
  companyDatabase.SetDatabaseName(AliasDatabasePath(alias));
  currentCatalogueKey = CatalogueKey(entry);
  // The catalogue was opened at discovery, possibly long ago (a long
  // download): make sure it still answers before the database is touched.
  catalogue.CheckConnection();
  companyDatabase.Open();
}

void SchemaEngine::RunDatabase(const std::string& entry, const SchemaEngineView& view) {
  OpenCompanyDatabase(entry);
  const std::string alias = Copy(entry, 3, 100);
  lock_.Acquire(
      alias, machine, lockWait, lockTimeout,
      [&] { view.waitingForDatabase(alias, WaitingForDatabaseMessage(alias)); },
      DatabaseWaitExpiredMessage(alias, lockWait));
  RequirePublishedScripts(entry);
  ClearCutTableCreations(companyDatabase, versionTransaction);
  EnsureVersionTable(alias);
  history_.EnsureTable(alias);
  history_.Load();
  const std::string currentVersion = ReadCurrentVersion();
  const int pendingCount = CountPendingScripts(currentVersion);
  OpenPendingScripts(currentVersion);
  StartPendingTexts();

  int doneCount = 0;
  bool failed = false;
  std::size_t index = 0;
  while (!pendingScripts.Eof() && !failed) {
    const std::string version = pendingScripts.FieldAsString("versao");
    failed = !RunScript(entry, version, index, view);
    ++doneCount;
    view.setProgress(ProgressPosition(pendingCount, doneCount));
    if (!failed) {
      pendingScripts.Next();
      ++index;
    }
  }
  view.setProgress(100);

  texts_.Clear();
  pendingScripts.Close();
  lock_.Release();
  companyDatabase.Close();
}

// The texts of the pending scripts on pendingScripts, for RunScript.
void SchemaEngine::StartPendingTexts() {
  std::vector<PendingScriptTexts::Pending> pending;
  for (; !pendingScripts.Eof(); pendingScripts.Next()) {
    const std::int64_t size = pendingScripts.FieldAsInteger("tamanho");
    pending.push_back({pendingScripts.FieldAsString("versao"), size > 0 ? static_cast<std::size_t>(size) : 0});
  }
  pendingScripts.First();
  texts_.Start(currentCatalogueKey, std::move(pending));
}

bool SchemaEngine::RunScript(const std::string& entry, const std::string& version, std::size_t index,
                             const SchemaEngineView& view) {
  std::string failure;
  std::chrono::steady_clock::time_point started;
  ScriptHistory::Run run;
  // A long text runs from where the catalogue's client holds it, line by
  // line: the stage holds it once, whatever its size.
  texts_.With(index, [&](ScriptText& text) {
    const std::string sha256 = text.Sha256();
    // The text that runs is checked again: the catalogue may have changed
    // since the database's scripts were checked.
    if (publication) {
      const std::string refusal = ScriptPublicationRefusal(*publication, currentCatalogueKey, version, sha256, entry);
      if (!refusal.empty()) throw Error(refusal);
    }
    const bool fromText = text.Size() > kScriptRunFromLinesUpTo;
    if (fromText) {
      scriptRunner.SetScript({});
      scriptRunner.SetScriptReader(
          [&text](std::string& line) {
            if (!text.NextLine(line)) return false;
            if (HoldsCommitWork(line)) line = " ";
            return true;
          },
          text.Size());
    } else {
      scriptRunner.SetScript(text.Lines());
    }

    // Resumes after the statements an earlier, cut run committed. The run's
    // history row is written only with the commits of its work.
    run = history_.Start(scriptTransaction, version, sha256, machine);
    scriptRunner.SkipWork(run.resumedAt);
    scriptRunner.OnWorkDone = [](ScriptRunner&, FirebirdTransaction&, int workDone) {
      NumberedStopPoint("statement-executed", workDone);
    };
    scriptRunner.OnCommitting = [this, &run](ScriptRunner&, FirebirdTransaction& transaction, int workDone) {
      history_.Record(transaction, run, workDone, kRunInProgress);
    };

    started = std::chrono::steady_clock::now();
    try {
      RunPendingScript(scriptRunner);
    } catch (const FirebirdError& e) {
      if (IsLockError(e) || IsConnectionLost(e)) Interrupt(entry, version, e, run);
      failure = e.what();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    DetachRunner();
    if (fromText) {
      // Back to lines: a failed script is saved from them, as run.
      scriptRunner.SetScript(failure.empty() ? std::vector<std::string>() : text.Lines());
      for (std::string& line : scriptRunner.Script()) {
        if (HoldsCommitWork(line)) line = " ";
      }
    }
  });
  const bool ok = failure.empty();
  view.scriptApplied({entry, Copy(entry, 3, 100), version,
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started),
                      ok, failure});
  // Reported outside the run above: an error of the report itself (the file
  // cannot be written) ends the run.
  if (!ok) {
    scriptFailed = true;
    view.saveFailedScript(scriptRunner.Script(), failure, entry);
  }
  FinishScript(entry, version, run, ok);
  return ok;
}

// One commit ends the script: its data statements (those before a failure
// too), its history row and VERSAO. A failed script counts as applied: it is
// not run again.
void SchemaEngine::FinishScript(const std::string& entry, const std::string& version, ScriptHistory::Run& run,
                                bool ok) {
  const std::string outcome = ok ? kRunSucceeded : kRunFailed;
  try {
    history_.Record(scriptTransaction, run, scriptRunner.WorkCompleted(), outcome);
    WriteVersion(versionWrite_, version);
    scriptTransaction.Commit();
  } catch (const FirebirdError& e) {
    if (IsLockError(e) || IsConnectionLost(e)) Interrupt(entry, version, e, run);
    // The database refused to commit what the script left pending (a DDL
    // statement run with AUTODDL OFF): that is dropped, as an error of the
    // commit after a script is ignored, and the row and the version are
    // written on their own.
    RollbackQuietly(scriptTransaction);
    try {
      history_.Close(run, outcome);
      WriteVersion(versionQuery, version);
      versionTransaction.Commit();
    } catch (const FirebirdError& again) {
      if (IsLockError(again) || IsConnectionLost(again)) Interrupt(entry, version, again, run);
      throw;
    }
  }
  StopPoint("script-committed");
  StopPoint("script-ended");
}

void SchemaEngine::DetachRunner() noexcept {
  scriptRunner.OnWorkDone = nullptr;
  scriptRunner.OnCommitting = nullptr;
  scriptRunner.SkipWork(0);
  scriptRunner.SetScriptReader(nullptr);  // it may read a text that goes with the script
}

void SchemaEngine::Interrupt(const std::string& entry, const std::string& version, const FirebirdError& error,
                             ScriptHistory::Run& run) {
  const std::string alias = Copy(entry, 3, 100);
  DetachRunner();
  // What is not committed of the script goes; what is stays recorded.
  RollbackQuietly(scriptTransaction);
  RollbackQuietly(versionTransaction);
  if (IsConnectionLost(error)) {
    throw Error(ErrorCode::kConnectionLost, DatabaseConnectionLostMessage(alias, version));
  }
  try {
    history_.Close(run, kRunInterrupted);
  } catch (const std::exception&) {
    RollbackQuietly(versionTransaction);  // the next run marks the row itself
  }
  throw Error(ErrorCode::kLockConflict, DatabaseInUseMessage(alias, error.ObjectInUse(), version));
}

bool SchemaEngine::VersionTableExists() {
  versionQuery.SetSQL(kVersionTableProbe);
  versionQuery.ExecQuery();
  const bool exists = versionQuery.FieldAsInteger("CT") != 0;
  versionQuery.Close();
  RollbackIfActive(versionTransaction);
  return exists;
}

// Under the database's lock. The table is made with its mark in one
// transaction and gets its row in the next: a cut between them leaves a
// marked, empty table, which gets its row now. An empty table without the
// mark is another program's and is used as it is.
void SchemaEngine::EnsureVersionTable(const std::string& alias) {
  EnsureStageTable(companyDatabase, versionTransaction, VersionStageTable(), alias);
  if (!MarkedAndEmpty(companyDatabase, versionTransaction, VersionStageTable())) return;
  versionQuery.SetSQL(std::string("insert into versao (versao) values ('") + kInitialSchemaVersion + "');");
  versionQuery.ExecQuery();
  versionTransaction.Commit();
  versionQuery.Close();
  RollbackIfActive(versionTransaction);
  StopPoint("table-filled-VERSAO");
}

// The version a run would start from, read without writing: none when the
// table is absent or a cut left it to be made again, kInitialSchemaVersion
// when a cut left it made without its row.
std::optional<std::string> SchemaEngine::PresentVersion() {
  switch (InspectStageTable(companyDatabase, versionTransaction, VersionStageTable())) {
    case StageTableState::kAbsent:
    case StageTableState::kLeftByCut:
      return std::nullopt;
    case StageTableState::kUsable:
      if (MarkedAndEmpty(companyDatabase, versionTransaction, VersionStageTable())) return kInitialSchemaVersion;
      return ReadCurrentVersion();
    case StageTableState::kUnusable:
      break;
  }
  if (!VersionTableExists()) return std::nullopt;
  return ReadCurrentVersion();  // raises what the table's reading raises
}

std::string SchemaEngine::ReadCurrentVersion() {
  versionQuery.SetSQL("select versao from versao");
  versionQuery.ExecQuery();
  std::string version = versionQuery.FieldAsString("versao");  // "" when the table has no row
  versionQuery.Close();
  versionTransaction.Rollback();
  return version;
}

int SchemaEngine::CountPendingScripts(const std::string& currentVersion) {
  catalogueQuery.SetSQL(std::string("select count(*) ct") + kPendingWhere);
  catalogueQuery.Params() = {currentCatalogueKey, currentVersion};
  catalogueQuery.Open();
  const auto count = static_cast<int>(catalogueQuery.FieldAsInteger("ct"));
  catalogueQuery.Close();
  return count;
}

void SchemaEngine::OpenPendingScripts(const std::string& currentVersion) {
  // With each text's size, by which the texts are read in batches.
  pendingScripts.SetSQL(std::string("select programa,versao,length(texto) tamanho") + kPendingWhere);
  pendingScripts.Params() = {currentCatalogueKey, currentVersion};
  pendingScripts.Open();
}

std::string SchemaEngine::PublicationRefusal(const std::string& entry) {
  if (!publication) return {};
  scriptText.Open();
  const std::string text = scriptText.FieldAsString("texto");
  scriptText.Close();
  return ScriptPublicationRefusal(*publication, currentCatalogueKey, pendingScripts.FieldAsString("versao"),
                                  Sha256Hex(text),
                                  entry);
}

// Every pending script is checked before the first one runs: a publication
// that does not cover them all runs none of them.
void SchemaEngine::RequirePublishedScripts(const std::string& entry) {
  if (!publication) return;
  OpenPendingScripts(PresentVersion().value_or(kInitialSchemaVersion));
  for (; !pendingScripts.Eof(); pendingScripts.Next()) {
    const std::string refusal = PublicationRefusal(entry);
    if (!refusal.empty()) throw Error(refusal);
  }
  pendingScripts.Close();
}

// Writes VERSAO in the transaction of `statement`, without committing.
void SchemaEngine::WriteVersion(FirebirdStatement& statement, const std::string& version) {
  if (statement.SQL() != kVersionWrite) statement.SetSQL(kVersionWrite);
  statement.SetParam(0, version);
  statement.ExecQuery();
  StopPoint("version-written");
}

void SchemaEngine::AbandonRun() noexcept {
  auto quietly = [](auto&& action) {
    try {
      action();
    } catch (...) {
    }
  };
  quietly([this] { versionQuery.Close(); });
  quietly([this] { RollbackIfActive(versionTransaction); });
  quietly([this] { RollbackIfActive(probeTransaction); });
  // Undone, not committed by the close: a script cut here resumes.
  quietly([this] { RollbackIfActive(scriptTransaction); });
  DetachRunner();
  lock_.Release();
  texts_.Clear();
  quietly([this] { pendingScripts.Close(); });
  quietly([this] { catalogueQuery.Close(); });
  quietly([this] { companyDatabase.Close(); });
  currentCatalogueKey.clear();
}

}  // namespace vanta
