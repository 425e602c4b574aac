/*
 * Keeps the run history of schema scripts in one table on the stage's connection. Load scans the
 * rows once per database to find, for each version, a last row still in progress or interrupted,
 * and to pick the next ID. Start builds a Run from that map without writing anything. Record
 * inserts or rewrites the row inside whatever transaction commits the run's work, and Close ends
 * the row in the history's own transaction. Statements are cached per transaction and SQL text in
 * prepared_, and the read-only queries go through Select, which rolls back after reading.
 */
#include "schema/script_history.h"

#include <algorithm>

#include "database/firebird_error.h"
#include "database/firebird_statement.h"
#include "schema/schema_lock.h"
#include "schema/stage_tables.h"

namespace vanta {
namespace {

// Rollback is attempted only when a transaction is active, so the read paths can end the shared
// transaction whether or not the query got far enough to start it.
void RollbackIfActive(FirebirdTransaction& transaction) {
  if (transaction.InTransaction()) transaction.Rollback();
}

}  // namespace

void ScriptHistory::EnsureTable(const std::string& alias) {
  // No index: each run adds its row with one INSERT, and an index would be
  // one more page to write with every script's commit. The rows are read
  // once per database (Load) and looked up by ID only when a script's run
  // writes its row again (a DDL statement's commit, a cut run's row).
  EnsureStageTable(database_, transaction_, HistoryStageTable(), alias);
}

namespace {

// The insert and update variants differ only in FIM: NULL while the run goes on, the server's
// current time once it has ended. Each distinct text becomes its own cached statement in
// PreparedOn.
constexpr const char* kInsertInProgress =
    " (ID, VERSAO, SHA256, INICIO, FIM, MAQUINA, RESULTADO, COMANDOS) VALUES (?, ?, ?, ?, NULL, ?, ?, ?)";
constexpr const char* kInsertEnded =
    " (ID, VERSAO, SHA256, INICIO, FIM, MAQUINA, RESULTADO, COMANDOS) VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP, ?, ?, ?)";
constexpr const char* kUpdateInProgress = " SET FIM = NULL, RESULTADO = ?, COMANDOS = ? WHERE ID = ?";
constexpr const char* kUpdateEnded = " SET FIM = CURRENT_TIMESTAMP, RESULTADO = ?, COMANDOS = ? WHERE ID = ?";

}  // namespace

// Linear search by transaction pointer and SQL text, reusing a match only while it still has a
// database. References handed out stay valid as the vector grows, since each element is a
// unique_ptr, until Load clears the cache.
FirebirdStatement& ScriptHistory::PreparedOn(FirebirdTransaction& transaction, const std::string& sql) {
  for (const auto& statement : prepared_) {
    if (statement->Transaction() == &transaction && statement->SQL() == sql && statement->Database()) {
      return *statement;
    }
  }
  auto statement = std::make_unique<FirebirdStatement>(&database_);
  statement->SetTransaction(&transaction);
  statement->SetSQL(sql);
  prepared_.push_back(std::move(statement));
  return *prepared_.back();
}

void ScriptHistory::Load() {
  prepared_.clear();
  unfinished_.clear();
  nextId_ = 1;
  FirebirdStatement query(&database_);
  query.SetTransaction(&transaction_);
  query.SetSQL(std::string("SELECT ID, VERSAO, SHA256, RESULTADO, COMANDOS FROM ") + kHistoryTable + " ORDER BY ID");
  try {
    for (query.ExecQuery(); !query.Eof(); query.Next()) {
      ScriptRunRecord row;
      row.id = query.FieldAsInteger("ID");
      row.version = query.FieldAsString("VERSAO");
      row.sha256 = query.FieldAsString("SHA256");
      row.outcome = query.FieldAsString("RESULTADO");
      row.statements = static_cast<int>(query.FieldAsInteger("COMANDOS"));
      // IDs may have gaps: nextId_ ends one past the highest seen, e.g. rows 1, 2 and 7 give 8.
      nextId_ = std::max(nextId_, row.id + 1);
      // Rows come in ascending ID order, so a version's later finished row removes an earlier
      // unfinished one. E.g. ANDAMENTO at id 3 then SUCESSO at id 5 for 0105 leaves no entry.
      if (row.outcome == kRunInProgress || row.outcome == kRunInterrupted) {
        unfinished_[row.version] = std::move(row);
      } else {
        unfinished_.erase(row.version);
      }
    }
    query.Close();
  } catch (...) {
    query.Close();
    RollbackIfActive(transaction_);
    throw;
  }
  RollbackIfActive(transaction_);
}

ScriptHistory::Run ScriptHistory::Start(FirebirdTransaction& transaction, const std::string& version,
                                        const std::string& sha256, const std::string& machine) {
  Run run;
  // The ID is taken at once, though nothing is written yet, so two runs started in one session
  // never share an ID.
  run.id = nextId_++;
  run.version = version;
  run.sha256 = sha256;
  run.machine = machine.substr(0, 63);
  // The earlier count is resumed only when the text hash matches. Only an ANDAMENTO row is
  // remembered for marking, since an INTERROMPIDO one is already marked. Erasing the entry makes a
  // second Start of the same version begin at zero.
  const auto cut = unfinished_.find(version);
  if (cut != unfinished_.end()) {
    if (cut->second.sha256 == sha256) run.resumedAt = cut->second.statements;
    if (cut->second.outcome == kRunInProgress) run.cutRow = cut->second.id;
    unfinished_.erase(cut);
  }
  // The start time is the server's, the same clock CURRENT_TIMESTAMP writes into FIM. The
  // transaction is left open for the caller.
  FirebirdStatement& now = PreparedOn(transaction, "SELECT CAST(CURRENT_TIMESTAMP AS VARCHAR(24)) FROM RDB$DATABASE");
  now.ExecQuery();
  run.started = now.FieldAsString(0);
  now.Close();
  return run;
}

void ScriptHistory::Record(FirebirdTransaction& transaction, Run& run, int statements, const std::string& outcome) {
  // The mark is repeated with every record because an earlier record's transaction may not have
  // committed; it then commits with whichever record does.
  if (run.cutRow != 0) {
    FirebirdStatement& mark =
        PreparedOn(transaction, std::string("UPDATE ") + kHistoryTable + " SET RESULTADO = ? WHERE ID = ?");
    mark.SetParam(0, std::string(kRunInterrupted));
    mark.SetParam(1, std::to_string(run.cutRow));
    mark.ExecQuery();
  }
  const bool ended = outcome != kRunInProgress;
  if (run.rowWritten) {
    // Written before by this run: in a transaction since committed, unless
    // that commit failed, and then the row is added now.
    FirebirdStatement& update =
        PreparedOn(transaction, std::string("UPDATE ") + kHistoryTable + (ended ? kUpdateEnded : kUpdateInProgress));
    update.SetParam(0, outcome);
    update.SetParam(1, std::to_string(statements));
    update.SetParam(2, std::to_string(run.id));
    update.ExecQuery();
    // Zero rows updated means the earlier insert never committed, so the row is inserted again
    // with the same ID.
    if (update.RowsAffected() > 0) return;
  }
  FirebirdStatement& insert =
      PreparedOn(transaction, std::string("INSERT INTO ") + kHistoryTable + (ended ? kInsertEnded : kInsertInProgress));
  insert.SetParam(0, std::to_string(run.id));
  insert.SetParam(1, run.version);
  insert.SetParam(2, run.sha256);
  insert.SetParam(3, run.started);
  insert.SetParam(4, run.machine);
  insert.SetParam(5, outcome);
  insert.SetParam(6, std::to_string(statements));
  insert.ExecQuery();
  // Set only after the insert succeeds, so a failed insert is tried as an insert again next time.
  run.rowWritten = true;
}

void ScriptHistory::Close(Run& run, const std::string& outcome) {
  try {
    FirebirdStatement end(&database_);
    end.SetTransaction(&transaction_);
    end.SetSQL(std::string("UPDATE ") + kHistoryTable + " SET RESULTADO = ?, FIM = CURRENT_TIMESTAMP WHERE ID = ?");
    end.Prepare();
    end.SetParam(0, outcome);
    end.SetParam(1, std::to_string(run.id));
    end.ExecQuery();
    // No row means no record of this run committed. Record then inserts it with resumedAt, the
    // count an earlier run committed: e.g. a run resumed at 12 that stops before its first commit
    // keeps 12.
    if (end.RowsAffected() == 0) Record(transaction_, run, run.resumedAt, outcome);
    transaction_.Commit();
  } catch (...) {
    RollbackIfActive(transaction_);
    throw;
  }
}

std::vector<ScriptRunRecord> ScriptHistory::Last(int count) {
  // A count of 0 or less adds no FIRST clause, so every row is returned.
  const std::string first = count > 0 ? "FIRST " + std::to_string(count) + " " : "";
  return Select(first, "", {});
}

bool ScriptHistory::TableExists() {
  const StageTableState state = InspectStageTable(database_, transaction_, HistoryStageTable());
  // A table left half-made by a cut counts as absent, so the readers return no rows instead of
  // querying it.
  return state != StageTableState::kAbsent && state != StageTableState::kLeftByCut;
}

std::vector<ScriptRunRecord> ScriptHistory::LastIfAny(int count) {
  if (!TableExists()) return {};
  return Last(count);
}

std::optional<ScriptRunRecord> ScriptHistory::LastRunOf(const std::string& version) {
  if (!TableExists()) return std::nullopt;
  const std::vector<ScriptRunRecord> rows = version.empty()
                                                ? Select("FIRST 1 ", "WHERE RESULTADO = ? ", std::string(kRunFailed))
                                                : Select("FIRST 1 ", "WHERE VERSAO = ? ", version);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::vector<ScriptRunRecord> ScriptHistory::Select(const std::string& first, const std::string& where,
                                                   const std::optional<std::string>& value) {
  FirebirdStatement query(&database_);
  query.SetTransaction(&transaction_);
  // `first` and `where` must end with a space, as every caller passes them, because they are
  // joined directly to the column list and to ORDER BY.
  query.SetSQL("SELECT " + first + "ID, VERSAO, SHA256, INICIO, FIM, MAQUINA, RESULTADO, COMANDOS FROM " +
               kHistoryTable + " " + where + "ORDER BY ID DESC");
  if (value) {
    query.Prepare();
    query.SetParam(0, *value);
  }
  std::vector<ScriptRunRecord> rows;
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    rows.push_back({query.FieldAsInteger("ID"), query.FieldAsString("VERSAO"), query.FieldAsString("SHA256"),
                    query.FieldAsString("INICIO"), query.FieldAsString("FIM"), query.FieldAsString("MAQUINA"),
                    query.FieldAsString("RESULTADO"), static_cast<int>(query.FieldAsInteger("COMANDOS"))});
  }
  query.Close();
  RollbackIfActive(transaction_);
  return rows;
}

}  // namespace vanta
