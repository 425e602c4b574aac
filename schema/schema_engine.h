#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/alias_database.h"
#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "installation/update_plan.h"
#include "platform/store_identity.h"  // MachineName: the machine a run records
#include "schema/applied_script.h"
#include "schema/schema_lock.h"
#include "schema/script_history.h"
#include "schema/script_publication.h"
#include "schema/script_runner.h"
#include "schema/script_texts.h"

// The schema engine of the wait window, free of window code: the catalogue
// connection, the Firebird connection to the company database in work, the
// statements on its version table, the column test that installation
// discovery uses, and the run that brings every ticked database up to the
// catalogue's current schema. The wait window (app/wait_window.h) owns one and
// gives it a progress bar and the failed-script report.
namespace vanta {

// Unscrambles a stored credential: the first character is a decimal key
// digit k (0 when not a digit); every later character's code is lowered by
// 3*k modulo 256. "" and one-character texts give "".
std::string DecodeStoredPassword(const std::string& text);

// What the run needs from its front end.
struct SchemaEngineView {
  // Sets the progress bar (maximum 100) and repaints it.
  std::function<void(int position)> setProgress = [](int) {};
  // Saves and reports a failed script (header on top of `lines`, the file,
  // the error window, the pause); `entry` is the database's prefixed entry.
  // `lines` are the script's lines as run, nothing else: the database is
  // named by the file's name, the version by the run's log and history.
  // The engine has already noted the failure. May raise when the file cannot
  // be written.
  std::function<void(std::vector<std::string>& lines, const std::string& message, const std::string& entry)>
      saveFailedScript = [](std::vector<std::string>&, const std::string&, const std::string&) {};
  // Told after every script that ran, whole or failed (a failure before it
  // is saved), in the order they ran.
  std::function<void(const AppliedScript& script)> scriptApplied = [](const AppliedScript&) {};
  // Called about once a second while another update of the database of
  // `alias` (on another machine) holds it; `message` says so. A window
  // shows it and keeps painting; the run waits on.
  std::function<void(const std::string& alias, const std::string& message)> waitingForDatabase =
      [](const std::string&, const std::string&) {};
};

// What the stage says while it waits for another update of a database, and
// when that wait or a statement's wait for another program ends it. Texts in
// Windows-1252.
std::string WaitingForDatabaseMessage(const std::string& alias);
std::string DatabaseWaitExpiredMessage(const std::string& alias, std::chrono::seconds wait);
// `object` is what Firebird named ("" when it named nothing).
std::string DatabaseInUseMessage(const std::string& alias, const std::string& object, const std::string& version);
std::string DatabaseConnectionLostMessage(const std::string& alias, const std::string& version);

// The version a company database is taken to be at when it has no version
// table: the run creates the table with this row.
inline constexpr const char* kInitialSchemaVersion = "0";

// The prefixed entry of each of `databases`, in the order given: "M-" +
// alias for a head office, "F-" for a branch, "B-" for a factory, "P-" for a
// payroll database. The entry names the database in a saved failed script's
// file name and gives its catalogue key.
std::vector<std::string> DatabaseEntries(const std::vector<DatabasePlan>& databases);

// The catalogue key (`programa`) of a prefixed entry, by its first letter:
// "M" LUMOMATRIZ, "B" LUMOFABRICA, "P" LUMOFOLHA, anything else LUMOFILIAIS.
std::string CatalogueKey(const std::string& entry);

// The progress bar's position after `doneCount` of `pendingCount` scripts:
// 100 / pendingCount * doneCount, rounded to the nearest integer with halves
// to the even neighbour. A pendingCount of 0 or less (rows released between
// the count and the list) gives 100 instead of a division by zero.
int ProgressPosition(int pendingCount, int doneCount);

// The lines of a script text as a memo without word wrap holds them: split
// at CR LF, a lone CR or a lone LF; a final line break adds no empty line.
std::vector<std::string> SplitScriptLines(const std::string& text);

// Runs the runner's script after replacing every line that contains
// "COMMIT WORK" (letters a-z compared upper-cased) by a line holding one
// space: the splitter rejects COMMIT WORK, and the engine commits after the
// script anyway. The lines stay replaced (a failed script is saved as run).
// Errors of Execute pass to the caller. A statement that the script language
// rejects fails the script just as one the server rejects: nothing after it
// runs, and vanta::Error is raised with the splitter's error followed, on
// the next line, by the statement's text (when it has one). An OnParseError
// handler of the runner is still called.
void RunPendingScript(ScriptRunner& script);

class SchemaEngine {
 public:
  // The connections and statements, wired together: the catalogue on the
  // alias "Check" with the catalogue credentials of the settings
  // (unscrambled); the company database with the Firebird user and password
  // of the settings, SQL dialect 1, the script transaction as its default;
  // the script runner on the company database and the script transaction,
  // with ";"; the version statement and the column probe each on a
  // transaction of its own. Raises what LoadSettings raises.
  // The scripts' INPUT files and the saved failed scripts go through
  // `files`, which must outlive the engine.
  explicit SchemaEngine(FileSystem& files);
  SchemaEngine(const SchemaEngine&) = delete;
  SchemaEngine& operator=(const SchemaEngine&) = delete;

  // The catalogue (alias "Check"): the released scripts pending for the
  // database in work, a query for counts and single values, and the text of
  // the current pending script (a detail of pendingScripts).
  AliasDatabase catalogue;
  AliasQuery pendingScripts;
  AliasQuery catalogueQuery;
  AliasDetailTable scriptText;

  // The company database in work: the transaction the scripts run in, the
  // version table's statement and transaction, and the column probe of
  // discovery with its transaction.
  FirebirdDatabase companyDatabase;
  FirebirdTransaction scriptTransaction;
  FirebirdTransaction versionTransaction;
  FirebirdTransaction probeTransaction;
  FirebirdStatement versionQuery;
  FirebirdStatement columnProbe;
  FileSystem& files;
  ScriptRunner scriptRunner;

  // True once a script has failed; never reset.
  bool scriptFailed = false;
  // The limits of the settings SchemaLockWaitSeconds and
  // DatabaseLockTimeoutSeconds, and this machine's name for the history.
  std::chrono::seconds lockWait{600};
  std::chrono::seconds lockTimeout{30};
  std::string machine;
  // Catalogue key of the database in work; empty between runs.
  std::string currentCatalogueKey;
  // The signed publication the pending scripts must belong to; none when
  // releases are not signed. With one, Run reads the text of every pending
  // script of a database before it runs anything on it (after taking its
  // lock, before the version table is made): a script not listed, or listed
  // with another hash, raises vanta::Error with ScriptPublicationRefusal,
  // nothing having run on the database, after the clean-up described at Run.
  std::optional<ScriptPublication> publication;

  // True when the open company database has column `fieldName` in
  // table `tableName` (letters a-z upper-cased); leaves no transaction open.
  // Raises the database layer's errors.
  bool ColumnExists(const std::string& fieldName, const std::string& tableName);

  // The engine: every database of `ticked`, in the order given (the plan's
  // TickedDatabases: head offices first, then branches, factories and
  // payroll databases, each kind in discovery order).
  // Before each database the catalogue connection is checked and, when the
  // server has dropped it, opened again once (AliasDatabase::CheckConnection), so
  // that a refused catalogue fails before the company database is touched.
  // Errors outside the script runs (the catalogue, opening a database, the
  // version table) are raised to the caller; a failing script is reported
  // through the view and the run goes on with the next database.
  // Before it reads a database's version, the run takes the database's lock
  // (schema_lock.h), waiting up to lockWait for another update of it;
  // every statement waits at most lockTimeout for what another
  // program holds. Each script that ran is recorded in the history
  // (script_history.h) and VERSAO is written after each one. A script cut
  // by a lock conflict or a lost connection is not failed: its uncommitted
  // work is undone, the version stays before it, and vanta::Error with
  // DatabaseInUseMessage or DatabaseConnectionLostMessage is raised; the next
  // run continues it after its statements known to be committed.
  // On such an error the engine rolls back its own version-table and column
  // test transactions, closes the pending-scripts query and the company
  // database (errors of that clean-up are ignored) and clears
  // currentCatalogueKey before passing the error on, so that a later run starts
  // from a closed connection.
  void Run(const std::vector<DatabasePlan>& ticked, const SchemaEngineView& view);

  // The versions of the scripts that Run would apply to the database of
  // `entry` (a prefixed entry, see DatabaseEntries), in the order it would
  // apply them, read with the same catalogue query. Writes nothing: a
  // database without a version table is taken to be at
  // kInitialSchemaVersion (the table is not created), one with an empty
  // table at "" (every released script). The catalogue connection is
  // checked first as in Run. Raises the database layer's errors, after the
  // same clean-up as Run; the company database is closed when it returns.
  std::vector<std::string> PendingScripts(const std::string& entry);

  // What a preview shows of a database: its version (none when it has no
  // version table), its last `recentCount` script runs from the history
  // (newest first; none when it has no history table), and the pending
  // scripts as PendingScripts gives them. Writes nothing and creates no
  // table; errors and clean-up as PendingScripts.
  struct DatabaseState {
    std::optional<std::string> currentVersion;
    std::vector<ScriptRunRecord> recentRuns;
    std::vector<std::string> pending;
    // With a publication: why Run would refuse the database (the first
    // pending script it would refuse); empty otherwise.
    std::string refusal;
  };
  DatabaseState ReadDatabaseState(const std::string& entry, int recentCount);

 private:
  void RunDatabase(const std::string& entry, const SchemaEngineView& view);
  // Runs the current pending script; false when it failed (saved and
  // reported). Raises on a lock conflict or a lost connection.
  // `index` is the script's place among the pending scripts.
  bool RunScript(const std::string& entry, const std::string& version, std::size_t index,
                 const SchemaEngineView& view);
  void StartPendingTexts();
  [[noreturn]] void Interrupt(const std::string& entry, const std::string& version, const FirebirdError& error,
                              ScriptHistory::Run& run);
  void FinishScript(const std::string& entry, const std::string& version, ScriptHistory::Run& run, bool ok);
  void DetachRunner() noexcept;
  void OpenCompanyDatabase(const std::string& entry);
  bool VersionTableExists();
  void EnsureVersionTable(const std::string& alias);
  std::optional<std::string> PresentVersion();
  std::string ReadCurrentVersion();
  int CountPendingScripts(const std::string& currentVersion);
  void OpenPendingScripts(const std::string& currentVersion);
  // Why the pending script on the current row of pendingScripts would be
  // refused by the publication; empty when it would not.
  std::string PublicationRefusal(const std::string& entry);
  void RequirePublishedScripts(const std::string& entry);
  void WriteVersion(FirebirdStatement& statement, const std::string& version);
  void AbandonRun() noexcept;

  SchemaLock lock_{companyDatabase};
  // VERSAO written in the transaction that commits a script, prepared once
  // per database.
  FirebirdStatement versionWrite_;
  ScriptHistory history_{companyDatabase, versionTransaction};
  PendingScriptTexts texts_{catalogue};
};

}  // namespace vanta
