#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/firebird_database.h"
#include "platform/sha256.h"  // Sha256Hex of a script's text

// The history of the schema scripts run on a company database: the table
// VERSAO_HISTORICO, one row per run of a script (version, SHA-256 of its
// text, start and end, machine, outcome, statements applied). The row of a
// run in progress also tells how far the script got: COMANDOS is the number
// of its statements of work (ScriptRunner::WorkDone) known to be committed,
// written in the same transaction as each statement's work, so that a run
// cut by a crash, a lost connection or a lock conflict resumes after them.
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
// the caller's; every function but RecordProgress ends the transaction it
// used (commit after writing, rollback after reading). Errors are the
// database layer's.
class ScriptHistory {
 public:
  ScriptHistory(FirebirdDatabase& database, FirebirdTransaction& transaction)
      : database_(database), transaction_(transaction) {}

  // Creates the table when the database has none.
  void EnsureTable();

  // The statements of work of the script `version` with text hash `sha256`
  // already committed by an earlier run that did not end (its last row is in
  // progress or interrupted, with the same hash); 0 otherwise. A row left in
  // progress is marked interrupted.
  int CommittedStatements(const std::string& version, const std::string& sha256);

  // Adds the row of a run that starts with `statements` already committed;
  // returns its id. Committed at once.
  std::int64_t Begin(const std::string& version, const std::string& sha256, const std::string& machine, int statements);
  // Sets the row's statement count in `transaction` (the one that holds the
  // statement's work), without ending it.
  void RecordProgress(FirebirdTransaction& transaction, std::int64_t id, int statements);
  // Sets the row's outcome and end time in the history's transaction,
  // without committing (the caller commits it with the version).
  void Finish(std::int64_t id, const std::string& outcome);

  // The last `count` rows, newest first; every row when count is 0.
  std::vector<ScriptRunRecord> Last(int count);

  // Reading without writing, for a preview or a report: nothing is created,
  // and a database without the table has no rows.
  // True when the table is there.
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

  FirebirdDatabase& database_;
  FirebirdTransaction& transaction_;
};

}  // namespace vanta
