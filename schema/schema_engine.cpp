#include "schema/schema_engine.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// The pending scripts of one key above one version, in version order. The
// key and the version are bound values: the version comes from the company
// database and must never become part of the statement.
constexpr const char* kPendingWhere =
    " from scripts where programa=? and versao>? and liberado='S' order by versao";

constexpr const char* kVersionTableProbe =
    "SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='VERSAO' AND "
    "RDB$RELATION_NAME='VERSAO'";

void RollbackIfActive(FirebirdTransaction& transaction) {
  if (transaction.InTransaction()) transaction.Rollback();
}

}  // namespace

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
      case DatabaseKind::kHeadOffice: prefix = "M-"; break;
      case DatabaseKind::kBranch: prefix = "F-"; break;
      case DatabaseKind::kFactory: prefix = "B-"; break;
      case DatabaseKind::kPayroll: prefix = "P-"; break;
    }
    entries.push_back(prefix + database.alias);
  }
  return entries;
}

std::string CatalogueKey(const std::string& entry) {
  const char letter = entry.empty() ? '\0' : entry[0];
  switch (letter) {
    case 'M': return "LUMOMATRIZ";
    case 'B': return "LUMOFABRICA";
    case 'P': return "LUMOFOLHA";
    default: return "LUMOFILIAIS";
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

void RunPendingScript(ScriptRunner& script) {
  for (std::string& line : script.Script()) {
    if (UpperCase(line).find("COMMIT WORK") != std::string::npos) line = " ";
  }
  // The splitter only pauses on a statement it rejects; left so, the rest of
  // the script would be skipped in silence and the script counted as done.
  std::optional<std::string> rejected;
  const ScriptParseErrorEvent previous = script.OnParseError;
  script.OnParseError = [&](ScriptRunner& sender, const std::string& error, const std::string& sqlText,
                            int lineIndex) {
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

SchemaEngine::SchemaEngine()
    : pendingScripts(&catalogue), catalogueQuery(&catalogue), scriptText(&catalogue) {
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
  scriptTransaction.SetDefaultDatabase(&companyDatabase);
  versionTransaction.SetDefaultDatabase(&companyDatabase);
  probeTransaction.SetDefaultDatabase(&companyDatabase);
  // Each statement gets its transaction before its database, so that it does
  // not adopt the database's default transaction.
  versionQuery.SetTransaction(&versionTransaction);
  versionQuery.SetDatabase(&companyDatabase);
  columnProbe.SetTransaction(&probeTransaction);
  columnProbe.SetDatabase(&companyDatabase);
  scriptRunner.SetDatabase(&companyDatabase);
  scriptRunner.SetTransaction(&scriptTransaction);
  scriptRunner.SetTerminator(";");

  currentCatalogueKey.clear();
}

bool SchemaEngine::ColumnExists(const std::string& fieldName, const std::string& tableName) {
  columnProbe.SetSQL("SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='" + UpperCase(fieldName) +
                 "'" + " AND RDB$RELATION_NAME=" + "'" + UpperCase(tableName) + "'");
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
  std::vector<std::string> versions;
  try {
    OpenCompanyDatabase(entry);
    const std::string currentVersion = VersionTableExists() ? ReadCurrentVersion() : kInitialSchemaVersion;
    OpenPendingScripts(currentVersion);
    for (; !pendingScripts.Eof(); pendingScripts.Next()) versions.push_back(pendingScripts.FieldAsString("versao"));
    pendingScripts.Close();
    companyDatabase.Close();
  } catch (...) {
    AbandonRun();
    throw;
  }
  currentCatalogueKey.clear();
  return versions;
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
  EnsureVersionTable();
  const std::string currentVersion = ReadCurrentVersion();
  const int pendingCount = CountPendingScripts(currentVersion);
  OpenPendingScripts(currentVersion);

  int doneCount = 0;
  bool failed = false;
  bool scriptRan = false;
  // The version of the current pending script; it stays that of the last
  // script when the query steps past its end.
  std::string reachedVersion;
  while (!pendingScripts.Eof() && !failed) {
    reachedVersion = pendingScripts.FieldAsString("versao");
    scriptText.Open();
    scriptRan = true;
    scriptRunner.SetScript(SplitScriptLines(scriptText.FieldAsString("texto")));
    scriptText.Close();

    std::string failure;
    const auto started = std::chrono::steady_clock::now();
    try {
      RunPendingScript(scriptRunner);
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    }
    view.scriptApplied({entry, Copy(entry, 3, 100), reachedVersion,
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started),
                        !failed, failure});
    // Reported outside the handler above: an error of the report itself (the
    // file cannot be written) ends the run.
    if (failed) {
      scriptFailed = true;
      view.saveFailedScript(scriptRunner.Script(), failure, entry);
    }

    // Keeps the data statements of the script, those before a failure too. A
    // script of DDL alone never started the transaction: that error is moot.
    try {
      scriptTransaction.Commit();
    } catch (const std::exception&) {
    }

    ++doneCount;
    view.setProgress(ProgressPosition(pendingCount, doneCount));
    if (!failed) pendingScripts.Next();
  }
  view.setProgress(100);

  // A failed script counts as applied: it is not run again.
  if (scriptRan) WriteVersion(reachedVersion);
  pendingScripts.Close();
  companyDatabase.Close();
}

bool SchemaEngine::VersionTableExists() {
  versionQuery.SetSQL(kVersionTableProbe);
  versionQuery.ExecQuery();
  const bool exists = versionQuery.FieldAsInteger("CT") != 0;
  versionQuery.Close();
  RollbackIfActive(versionTransaction);
  return exists;
}

void SchemaEngine::EnsureVersionTable() {
  if (VersionTableExists()) return;
  versionQuery.SetSQL("CREATE TABLE VERSAO (VERSAO VARCHAR(10));");
  versionQuery.ExecQuery();
  versionTransaction.Commit();
  versionQuery.SetSQL(std::string("insert into versao (versao) values ('") + kInitialSchemaVersion + "');");
  versionQuery.ExecQuery();
  versionTransaction.Commit();
  versionQuery.Close();
  RollbackIfActive(versionTransaction);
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
  pendingScripts.SetSQL(std::string("select programa,versao") + kPendingWhere);
  pendingScripts.Params() = {currentCatalogueKey, currentVersion};
  pendingScripts.Open();
}

void SchemaEngine::WriteVersion(const std::string& version) {
  versionQuery.SetSQL("update versao set versao=?;");
  versionQuery.SetParam(0, version);
  versionQuery.ExecQuery();
  versionTransaction.Commit();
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
  quietly([this] { pendingScripts.Close(); });
  quietly([this] { catalogueQuery.Close(); });
  quietly([this] { companyDatabase.Close(); });
  currentCatalogueKey.clear();
}

}  // namespace vanta
