#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "schema/bde_database.h"
#include "schema/ib_database.h"
#include "schema/ib_script.h"
#include "schema/ib_sql.h"

// The schema engine of the wait window, free of window code: the catalogue
// connection, the Firebird connection to the company database in work, the
// statements on its version table, the column test that installation
// discovery uses, and the run that brings every ticked database up to the
// catalogue's current schema. The wait window (u_aguarde.h) owns one and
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
struct AguardeEngineView {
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

class AguardeEngine {
 public:
  // The connections and statements of the wait window, wired as the window
  // has them: Database1 on the catalogue alias "Check" with the catalogue
  // credentials of the settings (unscrambled); IBDatabase1 with the Firebird
  // user and password of the settings, SQL dialect 1, default transaction
  // IBTransaction1; IBScript1 on IBDatabase1/IBTransaction1 with ";"; IBQuery1
  // on IBTransaction2; QUECON2 on IBTransaction3. Raises what LoadSettings
  // raises.
  AguardeEngine();
  AguardeEngine(const AguardeEngine&) = delete;
  AguardeEngine& operator=(const AguardeEngine&) = delete;

  // Catalogue (alias "Check").
  TDatabase Database1;
  TQuery Query2;
  TQuery Query3;
  TDetailTable Table2;

  // The company database in work.
  TIBDatabase IBDatabase1;
  TIBTransaction IBTransaction1;
  TIBTransaction IBTransaction2;
  TIBTransaction IBTransaction3;
  TIBSQL IBQuery1;
  TIBSQL QUECON2;
  TIBScript IBScript1;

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
  // Errors outside the script runs (opening a database, the version table,
  // the catalogue) are raised to the caller; a failing script is reported
  // through the view and the run goes on with the next database.
  void Run(const DatabaseLists& lists, const AguardeEngineView& view);
};

}  // namespace vanta
