#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "platform/sha256.h"  // Sha256Hex of a script's text

// The history of the schema scripts run on a company database: the table
// VERSAO_HISTORICO, one row per run of a script (version, SHA-256 of its
// text, start and end, machine, outcome, statements applied). The row of a
// run also tells how far the script got: COMANDOS is the number of its
// statements of work (ScriptRunner::WorkDone) known to be committed, written
// in each transaction that commits some of them (the script's own commit,
// each DDL statement's, each COMMIT of the script), so that a run cut by a
// crash, a lost connection or a lock conflict resumes after them. A run cut
// before its first commit leaves no row: nothing of it is committed.
namespace vanta {

inline constexpr const char* kHistoryTable = "VERSAO_HISTORICO";

// Outcomes of a row. A row left "ANDAMENTO" belongs to a run that was cut
// (the stage holds the database's lock, so no other run is in progress).
inline constexpr const char* kRunInProgress = "ANDAMENTO";
inline constexpr const char* kRunSucceeded = "SUCESSO";
inline constexpr const char* kRunFailed = "FALHA";
inline constexpr const char* kRunInterrupted = "INTERROMPIDO";

// One row, as read back.
struct ScriptRunRecord {
  std::int64_t id = 0;
  std::string version;
  std::string sha256;
  std::string started;  // as the database gives a timestamp
  std::string ended;    // "" while in progress
  std::string machine;
  std::string outcome;
  int statements = 0;
};

// The statements on the table, on the stage's connection. Transactions are
// the caller's; every function but Start and Record ends the transaction it
// used (commit after writing, rollback after reading). Errors are the
// database layer's.
class ScriptHistory {
 public:
  ScriptHistory(FirebirdDatabase& database, FirebirdTransaction& transaction)
      : database_(database), transaction_(transaction) {}

  // Creates the table when the database has none, or makes it again when a
  // cut left it unusable (stage_tables.h); a table it cannot use raises
  // vanta::Error naming `alias`.
  void EnsureTable(const std::string& alias);

  // Reads what the history says of cut runs, once per database, under its
  // lock and after EnsureTable: the last row of each version when that row
  // is in progress or interrupted, and the next row id. Rolls back.
  void Load();

  // The run of one script, recorded as it goes.
  struct Run {
    std::int64_t id = 0;
    std::string version;
    std::string sha256;
    std::string machine;
    std::string started;  // the server's time at the start, as text
    // Statements of work committed by an earlier run of the same text that
    // did not end: this run starts after them.
    int resumedAt = 0;
    // A row left in progress by a cut run of the script, marked interrupted
    // with each record of this run; 0 when none.
    std::int64_t cutRow = 0;
    // True once Record has written the row (in a transaction that may not
    // have committed): later records update it by its ID.
    bool rowWritten = false;
  };

  // Starts the run of the script `version` with text hash `sha256`, reading
  // the start time in `transaction` (started when needed, left active).
  // Writes nothing: the run's row is written by Record in the transactions
  // that commit its work.
  Run Start(FirebirdTransaction& transaction, const std::string& version, const std::string& sha256,
            const std::string& machine);
  // Writes the run's row in `transaction`, inserted or updated, with
  // `statements` committed and `outcome` (kRunInProgress while it runs; any
  // other gets the end time), without ending it: the row is committed with
  // the work it counts.
  void Record(FirebirdTransaction& transaction, Run& run, int statements, const std::string& outcome);
  // Ends the run's row as it stands committed with `outcome` and the end
  // time, in the history's transaction, committed: a run none of whose
  // records was committed gets its row with the statements an earlier run
  // committed.
  void Close(Run& run, const std::string& outcome);

  // The last `count` rows, newest first; every row when count is 0.
  std::vector<ScriptRunRecord> Last(int count);

  // Reading without writing, for a preview or a report: nothing is created,
  // and a database without the table has no rows.
  // True when the table is there (one that a cut left unfinished, without
  // rows, is not).
  bool TableExists();
  // Last(count), or no rows when the table is missing.
  std::vector<ScriptRunRecord> LastIfAny(int count);
  // The newest row of the script `version`; of any version whose outcome is
  // kRunFailed when `version` is "". None when there is no such row or no
  // table.
  std::optional<ScriptRunRecord> LastRunOf(const std::string& version);

 private:
  // The rows of "SELECT <first>... <where>ORDER BY ID DESC", with `value`
  // bound to the one parameter of `where` when given; the transaction is
  // rolled back afterwards.
  std::vector<ScriptRunRecord> Select(const std::string& first, const std::string& where,
                                      const std::optional<std::string>& value);

  // The statement of `sql` prepared on `transaction` (kept for the
  // database in work; Load starts afresh).
  FirebirdStatement& PreparedOn(FirebirdTransaction& transaction, const std::string& sql);

  FirebirdDatabase& database_;
  FirebirdTransaction& transaction_;
  // Of the database in work (Load).
  std::map<std::string, ScriptRunRecord> unfinished_;  // by version
  std::int64_t nextId_ = 1;
  std::vector<std::unique_ptr<FirebirdStatement>> prepared_;
};

}  // namespace vanta
