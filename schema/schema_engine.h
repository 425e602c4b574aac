#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/alias_database.h"
#include "database/firebird_database.h"
#include "schema/script_runner.h"
#include "database/firebird_statement.h"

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

// The items of the four database lists of the main window, in list order:
// [0] head office (CheckListBox1), [1] branches (CheckListBox2), [2] factory
// (CheckListBox3), [3] payroll (CheckListBox4); each item is (alias, ticked).
using DatabaseLists = std::array<std::vector<std::pair<std::string, bool>>, 4>;

// What the run needs from its window.
struct SchemaEngineView {
  // Sets the progress bar (maximum 100) and repaints it.
  std::function<void(int position)> setProgress = [](int) {};
  // Saves and reports a failed script (header on top of `lines`, the file,
  // the error window, the pause); sets the engine's Tag to 1 through `tag`.
  // May raise when the file cannot be written.
  std::function<void(int& tag, std::vector<std::string>& lines, const std::string& message,
                     const std::string& entry)>
      saveFailedScript = [](int& tag, std::vector<std::string>&, const std::string&, const std::string&) {
        tag = 1;
      };
};

// The prefixed entries of the ticked items of `lists`: "M-" + alias for the
// head offices, then "F-" branches, "B-" factories, "P-" payroll databases,
// each group in list order.
std::vector<std::string> SelectedDatabaseEntries(const DatabaseLists& lists);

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
  // The connections and statements of the wait window, wired as the window
  // has them: Database1 on the catalogue alias "Check" with the catalogue
  // credentials of the settings (unscrambled); IBDatabase1 with the Firebird
  // user and password of the settings, SQL dialect 1, default transaction
  // IBTransaction1; IBScript1 on IBDatabase1/IBTransaction1 with ";"; IBQuery1
  // on IBTransaction2; QUECON2 on IBTransaction3. Raises what LoadSettings
  // raises.
  SchemaEngine();
  SchemaEngine(const SchemaEngine&) = delete;
  SchemaEngine& operator=(const SchemaEngine&) = delete;

  // Catalogue (alias "Check").
  AliasDatabase Database1;
  AliasQuery Query2;
  AliasQuery Query3;
  AliasDetailTable Table2;

  // The company database in work.
  FirebirdDatabase IBDatabase1;
  FirebirdTransaction IBTransaction1;
  FirebirdTransaction IBTransaction2;
  FirebirdTransaction IBTransaction3;
  FirebirdStatement IBQuery1;
  FirebirdStatement QUECON2;
  ScriptRunner IBScript1;

  // 1 once a script has failed; never reset.
  int Tag = 0;
  // Catalogue key of the database in work; empty between runs.
  std::string CurrentProgram;

  // True when the database IBDatabase1 has open has column `fieldName` in
  // table `tableName` (letters a-z upper-cased); leaves no transaction open.
  // Raises the database layer's errors.
  bool ColumnExists(const std::string& fieldName, const std::string& tableName);

  // The engine: every ticked database of `lists`, head offices first, then
  // branches, factories and payroll databases, each group in list order.
  // Before each database the catalogue connection is checked and, when the
  // server has dropped it, opened again once (AliasDatabase::CheckConnection), so
  // that a refused catalogue fails before the company database is touched.
  // Errors outside the script runs (the catalogue, opening a database, the
  // version table) are raised to the caller; a failing script is reported
  // through the view and the run goes on with the next database.
  // On such an error the engine rolls back its own version-table and column
  // test transactions, closes the pending-scripts query and the company
  // database (errors of that clean-up are ignored) and clears
  // CurrentProgram before passing the error on, so that a later run starts
  // from a closed connection.
  void Run(const DatabaseLists& lists, const SchemaEngineView& view);

 private:
  void RunDatabase(const std::string& entry, const SchemaEngineView& view);
  void EnsureVersionTable();
  std::string ReadCurrentVersion();
  int CountPendingScripts(const std::string& currentVersion);
  void OpenPendingScripts(const std::string& currentVersion);
  void WriteVersion(const std::string& version);
  void AbandonRun() noexcept;
};

}  // namespace vanta
