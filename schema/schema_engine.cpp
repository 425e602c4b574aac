#include "schema/schema_engine.h"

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

std::vector<std::string> SelectedDatabaseEntries(const DatabaseLists& lists) {
  static constexpr const char* kPrefixes[4] = {"M-", "F-", "B-", "P-"};
  std::vector<std::string> entries;
  for (std::size_t list = 0; list < lists.size(); ++list) {
    for (const auto& [alias, ticked] : lists[list]) {
      if (ticked) entries.push_back(kPrefixes[list] + alias);
    }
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
    : Query2(&Database1), Query3(&Database1), Table2(&Database1) {
  const Settings settings = LoadSettings();

  // The catalogue. Absent credentials stay empty: the open then fails with
  // the driver's own message.
  Database1.SetAliasName("Check");
  Database1.databaseName = "Sistema_my";
  Database1.Params().clear();
  Database1.Params().push_back("USER NAME=" + DecodeStoredPassword(settings.catalogueUser.value_or("")));
  Database1.Params().push_back("PASSWORD=" + DecodeStoredPassword(settings.cataloguePassword.value_or("")));
  Table2.tableName = "scripts";
  Table2.masterFields = "programa;versao";
  Table2.masterSource = &Query2;

  // The company database in work.
  IBDatabase1.Params() = {"user_name=" + settings.firebirdUser, "password=" + settings.firebirdPassword};
  IBDatabase1.SetSQLDialect(1);
  IBDatabase1.SetDefaultTransaction(&IBTransaction1);
  IBTransaction1.SetDefaultDatabase(&IBDatabase1);
  IBTransaction2.SetDefaultDatabase(&IBDatabase1);
  IBTransaction3.SetDefaultDatabase(&IBDatabase1);
  // Each statement gets its transaction before its database, so that it does
  // not adopt the database's default transaction.
  IBQuery1.SetTransaction(&IBTransaction2);
  IBQuery1.SetDatabase(&IBDatabase1);
  QUECON2.SetTransaction(&IBTransaction3);
  QUECON2.SetDatabase(&IBDatabase1);
  IBScript1.SetDatabase(&IBDatabase1);
  IBScript1.SetTransaction(&IBTransaction1);
  IBScript1.SetTerminator(";");

  CurrentProgram.clear();
}

bool SchemaEngine::ColumnExists(const std::string& fieldName, const std::string& tableName) {
  QUECON2.SetSQL("SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='" + UpperCase(fieldName) +
                 "'" + " AND RDB$RELATION_NAME=" + "'" + UpperCase(tableName) + "'");
  std::int64_t count = 0;
  try {
    QUECON2.ExecQuery();
    count = QUECON2.FieldAsInteger("CT");
    QUECON2.Close();
  } catch (...) {
    // Leave no transaction open, even when the probe failed.
    QUECON2.Close();
    if (IBTransaction3.InTransaction()) {
      try {
        IBTransaction3.Rollback();
      } catch (...) {
      }
    }
    throw;
  }
  IBTransaction3.Rollback();
  return count > 0;
}

void SchemaEngine::Run(const DatabaseLists& lists, const SchemaEngineView& view) {
  const std::vector<std::string> selectedDatabases = SelectedDatabaseEntries(lists);
  try {
    for (const std::string& entry : selectedDatabases) RunDatabase(entry, view);
  } catch (...) {
    AbandonRun();
    throw;
  }
  CurrentProgram.clear();
}

void SchemaEngine::RunDatabase(const std::string& entry, const SchemaEngineView& view) {
  const std::string alias = Copy(entry, 3, 100);
  IBDatabase1.SetDatabaseName(AliasDatabasePath(alias));
  CurrentProgram = CatalogueKey(entry);
  // The catalogue was opened at discovery, possibly long ago (a long
  // download): make sure it still answers before the database is touched.
  Database1.CheckConnection();
  IBDatabase1.Open();

  EnsureVersionTable();
  const std::string currentVersion = ReadCurrentVersion();
  const int pendingCount = CountPendingScripts(currentVersion);
  OpenPendingScripts(currentVersion);

  int doneCount = 0;
  bool scriptFailed = false;
  bool scriptRan = false;
  // The version of Query2's current row; it stays that of the last script
  // when the query steps past its end.
  std::string reachedVersion;
  while (!Query2.Eof() && !scriptFailed) {
    reachedVersion = Query2.FieldAsString("versao");
    Table2.Open();
    scriptRan = true;
    IBScript1.SetScript(SplitScriptLines(Table2.FieldAsString("texto")));
    Table2.Close();

    std::string failure;
    try {
      RunPendingScript(IBScript1);
    } catch (const std::exception& e) {
      scriptFailed = true;
      failure = e.what();
    }
    // Reported outside the handler above: an error of the report itself (the
    // file cannot be written) ends the run.
    if (scriptFailed) view.saveFailedScript(Tag, IBScript1.Script(), failure, entry);

    // Keeps the data statements of the script, those before a failure too. A
    // script of DDL alone never started the transaction: that error is moot.
    try {
      IBTransaction1.Commit();
    } catch (const std::exception&) {
    }

    ++doneCount;
    view.setProgress(ProgressPosition(pendingCount, doneCount));
    if (!scriptFailed) Query2.Next();
  }
  view.setProgress(100);

  // A failed script counts as applied: it is not run again.
  if (scriptRan) WriteVersion(reachedVersion);
  Query2.Close();
  IBDatabase1.Close();
}

void SchemaEngine::EnsureVersionTable() {
  IBQuery1.SetSQL(kVersionTableProbe);
  IBQuery1.ExecQuery();
  if (IBQuery1.FieldAsInteger("CT") == 0) {
    IBTransaction2.Rollback();
    IBQuery1.SetSQL("CREATE TABLE VERSAO (VERSAO VARCHAR(10));");
    IBQuery1.ExecQuery();
    IBTransaction2.Commit();
    IBQuery1.SetSQL("insert into versao (versao) values ('0');");
    IBQuery1.ExecQuery();
    IBTransaction2.Commit();
  }
  IBQuery1.Close();
  RollbackIfActive(IBTransaction2);
}

std::string SchemaEngine::ReadCurrentVersion() {
  IBQuery1.SetSQL("select versao from versao");
  IBQuery1.ExecQuery();
  std::string version = IBQuery1.FieldAsString("versao");  // "" when the table has no row
  IBQuery1.Close();
  IBTransaction2.Rollback();
  return version;
}

int SchemaEngine::CountPendingScripts(const std::string& currentVersion) {
  Query3.SetSQL(std::string("select count(*) ct") + kPendingWhere);
  Query3.Params() = {CurrentProgram, currentVersion};
  Query3.Open();
  const auto count = static_cast<int>(Query3.FieldAsInteger("ct"));
  Query3.Close();
  return count;
}

void SchemaEngine::OpenPendingScripts(const std::string& currentVersion) {
  Query2.SetSQL(std::string("select programa,versao") + kPendingWhere);
  Query2.Params() = {CurrentProgram, currentVersion};
  Query2.Open();
}

void SchemaEngine::WriteVersion(const std::string& version) {
  IBQuery1.SetSQL("update versao set versao=?;");
  IBQuery1.SetParam(0, version);
  IBQuery1.ExecQuery();
  IBTransaction2.Commit();
}

void SchemaEngine::AbandonRun() noexcept {
  auto quietly = [](auto&& action) {
    try {
      action();
    } catch (...) {
    }
  };
  quietly([this] { IBQuery1.Close(); });
  quietly([this] { RollbackIfActive(IBTransaction2); });
  quietly([this] { RollbackIfActive(IBTransaction3); });
  quietly([this] { Query2.Close(); });
  quietly([this] { Query3.Close(); });
  quietly([this] { IBDatabase1.Close(); });
  CurrentProgram.clear();
}

}  // namespace vanta
