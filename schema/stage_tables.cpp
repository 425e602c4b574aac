/*
 * Makes sure the stage's own tables (VERSAO, the history table and the lock table) exist in a form
 * the update can use, and clears up after table creations that were cut short. Inspect judges a
 * table from the system catalogue and a probe query as absent, left by a cut, unusable or usable.
 * EnsureStageTable acts on that verdict in a loop: it creates absent tables, drops cut ones and
 * raises a message for support otherwise. Each check ends by rolling back the caller's transaction
 * and each change commits or rolls it back, so one transaction can serve every call. Lock and
 * lost-connection errors pass through unchanged.
 */
#include "schema/stage_tables.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "database/firebird_error.h"
#include "database/firebird_rollback.h"
#include "database/firebird_statement.h"
#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "schema/schema_lock.h"
#include "schema/script_history.h"

namespace vanta {
namespace {

// Errors that are no verdict on the table: the run cannot go on with the
// database at all, or must try again later.
bool EndsTheRun(const FirebirdError& error) { return IsLockError(error) || IsConnectionLost(error); }

// A server's text on one line: its lines joined by blanks.
std::string OneLine(const std::string& text) {
  // CR is dropped and LF becomes a blank, so a CR LF pair gives one blank: "a\r\nb" gives "a b".
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line.push_back(c == '\n' ? ' ' : c);
  }
  return line;
}

// Inspect's verdict; cause is also filled for a relation without format, but callers read it only
// for kUnusable.
struct Inspection {
  StageTableState state = StageTableState::kAbsent;
  std::string cause;  // why the table is kUnusable
};

// What the system catalogue holds for one relation: whether RDB$FORMAT is set, its comment, and
// its column names as trimmed by the query.
struct CatalogueEntry {
  bool hasFormat = false;
  std::string description;
  std::vector<std::string> fields;
};

std::optional<CatalogueEntry> ReadCatalogueEntry(FirebirdDatabase& database, FirebirdTransaction& transaction,
                                                 const std::string& name) {
  FirebirdStatement relation(&database);
  relation.SetTransaction(&transaction);
  relation.SetSQL("SELECT RDB$FORMAT, RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
  relation.Prepare();
  relation.SetParam(0, name);
  relation.ExecQuery();
  // No row in RDB$RELATIONS means the table does not exist, and the column query is not run.
  if (relation.Eof()) return std::nullopt;
  CatalogueEntry entry;
  entry.hasFormat = !relation.FieldIsNull("RDB$FORMAT");
  entry.description = relation.FieldAsString("RDB$DESCRIPTION");
  // The first statement is closed before the second one opens; both use the caller's transaction.
  relation.Close();
  FirebirdStatement fields(&database);
  fields.SetTransaction(&transaction);
  fields.SetSQL("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?");
  fields.Prepare();
  fields.SetParam(0, name);
  for (fields.ExecQuery(); !fields.Eof(); fields.Next()) entry.fields.push_back(fields.FieldAsString(0));
  fields.Close();
  return entry;
}

// Empty when every column of `table` can be read; the server's error else.
std::string ReadError(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table) {
  // The declared columns are joined with commas: {"ID", "VERSAO"} gives "ID, VERSAO".
  std::string columns;
  for (const std::string& column : table.columns) columns += (columns.empty() ? "" : ", ") + column;
  FirebirdStatement probe(&database);
  probe.SetTransaction(&transaction);
  // WHERE 1 = 0 makes the server resolve every named column without returning a row, so a missing
  // or unreadable column raises and the table's size does not matter.
  probe.SetSQL("SELECT " + columns + " FROM " + table.name + " WHERE 1 = 0");
  try {
    probe.ExecQuery();
    probe.Close();
  } catch (const FirebirdError& error) {
    // Lock and lost-connection errors say nothing about the table, so they leave to the caller
    // instead of becoming a cause.
    if (EndsTheRun(error)) throw;
    return OneLine(error.what());
  }
  return {};
}

Inspection Inspect(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table) {
  Inspection inspection;
  try {
    const std::optional<CatalogueEntry> entry = ReadCatalogueEntry(database, transaction, table.name);
    if (!entry) {
      inspection.state = StageTableState::kAbsent;
    } else if (!entry->hasFormat) {
      // A formatless relation whose columns are all ones the stage defines counts as a creation
      // cut short, and it may be dropped and made again; one with any other column is kUnusable. A
      // relation with no columns also counts as cut.
      const bool ownColumnsOnly = std::all_of(entry->fields.begin(), entry->fields.end(), [&](const std::string& f) {
        return std::find(table.columns.begin(), table.columns.end(), f) != table.columns.end();
      });
      inspection.state = ownColumnsOnly ? StageTableState::kLeftByCut : StageTableState::kUnusable;
      inspection.cause = "sem formato (RDB$FORMAT), com colunas que a atualização não faz"_cp1252;
    } else if (std::string error = ReadError(database, transaction, table); !error.empty()) {
      inspection.state = StageTableState::kUnusable;
      inspection.cause = error;
    } else {
      inspection.state = StageTableState::kUsable;
    }
  } catch (...) {
    // The rollback happens on every path, error or not, so the transaction is idle for the
    // caller's next step.
    RollbackQuietly(transaction);
    throw;
  }
  RollbackQuietly(transaction);
  return inspection;
}

[[noreturn]] void RaiseUnusable(const std::string& alias, const StageTable& table, const std::string& cause) {
  throw Error(ErrorCode::kDatabase, UnusableTableMessage(alias, table.name, cause));
}

// Makes the table with its mark in one transaction. A failed creation
// raises its error unless the table is there after all (made meanwhile by
// another machine).
void Create(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table) {
  try {
    // The table and its comment are committed together, so a successful creation always leaves the
    // mark that MarkedAndEmpty compares.
    database.ExecuteImmediate(table.ddl, transaction);
    if (!table.mark.empty()) {
      database.ExecuteImmediate("COMMENT ON TABLE " + table.name + " IS '" + table.mark + "'", transaction);
    }
    transaction.Commit();
  } catch (const FirebirdError& error) {
    RollbackQuietly(transaction);
    // A failure is ignored only when the table now exists in some form; the caller's next Inspect
    // then judges what is there.
    if (EndsTheRun(error) || Inspect(database, transaction, table).state == StageTableState::kAbsent) throw;
    return;  // made meanwhile by another machine; inspected again by the caller
  }
  StopPoint(("table-made-" + table.name).c_str());
}

void Drop(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table,
          const std::string& alias) {
  try {
    database.ExecuteImmediate("DROP TABLE " + table.name, transaction);
    transaction.Commit();
  } catch (const FirebirdError& error) {
    RollbackQuietly(transaction);
    // After any other failure, the run stops only if the table is still left by a cut, because the
    // drop really did not happen; the server's text becomes the cause.
    if (EndsTheRun(error)) throw;
    // Dropped meanwhile by another machine: made again by the caller.
    if (Inspect(database, transaction, table).state == StageTableState::kLeftByCut) {
      RaiseUnusable(alias, table, OneLine(error.what()));
    }
  }
}

}  // namespace

// Only VERSAO has a mark (its comment); the history and lock tables have an empty one, so Create
// writes no COMMENT for them and MarkedAndEmpty returns false for them.
const StageTable& VersionStageTable() {
  static const StageTable table{"VERSAO", "CREATE TABLE VERSAO (VERSAO VARCHAR(10));", {"VERSAO"},
                                "Versao do banco, feita pelo VantaUpdate"};
  return table;
}

// The stage's tables are made without an index: a process killed while it
// commits the creation of a table with a primary key can leave the engine
// unable to make that index again ("cannot create index RDB$PRIMARY1") on
// every later attempt. The history's index on ID is made apart, once the
// table is there (HistoryIndexDdl).
const StageTable& HistoryStageTable() {
  static const StageTable table{
      kHistoryTable,
      std::string("CREATE TABLE ") + kHistoryTable +
          " (ID INTEGER NOT NULL, VERSAO VARCHAR(10), SHA256 CHAR(64), "
          "INICIO TIMESTAMP, FIM TIMESTAMP, MAQUINA VARCHAR(63), RESULTADO VARCHAR(12), COMANDOS INTEGER)",
      {"ID", "VERSAO", "SHA256", "INICIO", "FIM", "MAQUINA", "RESULTADO", "COMANDOS"},
      ""};
  return table;
}

const StageTable& LockStageTable() {
  static const StageTable table{
      kSchemaLockTable,
      std::string("CREATE TABLE ") + kSchemaLockTable +
          " (ID INTEGER NOT NULL, MAQUINA VARCHAR(63), INICIO TIMESTAMP)",
      {"ID", "MAQUINA", "INICIO"},
      ""};
  return table;
}

StageTableState InspectStageTable(FirebirdDatabase& database, FirebirdTransaction& transaction,
                                  const StageTable& table) {
  return Inspect(database, transaction, table).state;
}

// True only when the table exists, the stage gives it a mark, its trimmed comment equals that mark
// and it has no row, that is a VERSAO made by the update and never filled.
bool MarkedAndEmpty(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table) {
  bool result = false;
  try {
    const std::optional<CatalogueEntry> entry = ReadCatalogueEntry(database, transaction, table.name);
    if (entry && !table.mark.empty() && Trim(entry->description) == table.mark) {
      FirebirdStatement count(&database);
      count.SetTransaction(&transaction);
      count.SetSQL("SELECT COUNT(*) FROM " + table.name);
      count.ExecQuery();
      result = count.FieldAsInteger(0) == 0;
      count.Close();
    }
  } catch (...) {
    RollbackQuietly(transaction);
    throw;
  }
  RollbackQuietly(transaction);
  return result;
}

void EnsureStageTable(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table,
                      const std::string& alias) {
  // At most: dropped, made, found usable.
  for (int step = 0; step < 4; ++step) {
    // Four inspections cover the longest path (dropped, made, found usable) plus one more for a
    // table changed in between; each kAbsent or kLeftByCut step acts and then inspects again.
    const Inspection inspection = Inspect(database, transaction, table);
    switch (inspection.state) {
      case StageTableState::kUsable:
        return;
      case StageTableState::kAbsent:
        Create(database, transaction, table);
        break;
      case StageTableState::kLeftByCut:
        Drop(database, transaction, table, alias);
        break;
      case StageTableState::kUnusable:
        RaiseUnusable(alias, table, inspection.cause);
    }
  }
  // Reached only when four inspections in a row did not find the table usable.
  RaiseUnusable(alias, table, "feita de novo, continua inutilizável"_cp1252);
}

namespace {

// A table that exists only between the create and the drop of one round below; a copy left by an
// interrupted run is dropped first.
constexpr const char* kScratchTable = "VERSAO_REPARO";

// One number: the first column of the first row of `sql`. Rolls back.
std::int64_t CountOf(FirebirdDatabase& database, FirebirdTransaction& transaction, const std::string& sql) {
  std::int64_t count = 0;
  try {
    FirebirdStatement query(&database);
    query.SetTransaction(&transaction);
    query.SetSQL(sql);
    query.ExecQuery();
    count = query.FieldAsInteger(0);
    query.Close();
  } catch (...) {
    RollbackQuietly(transaction);
    throw;
  }
  RollbackQuietly(transaction);
  return count;
}

// Pages of user relations (numbers from 128) that no table has.
bool OrphanPagesExist(FirebirdDatabase& database, FirebirdTransaction& transaction) {
  return CountOf(database, transaction,
                 "SELECT COUNT(*) FROM RDB$PAGES P WHERE P.RDB$RELATION_ID >= 128 AND NOT EXISTS "
                 "(SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID)") > 0;
}

// On failure the rollback happens before the error leaves, so a failed DDL statement is never left
// pending in the shared transaction.
void ExecuteAndCommit(FirebirdDatabase& database, FirebirdTransaction& transaction, const std::string& sql) {
  try {
    database.ExecuteImmediate(sql, transaction);
    transaction.Commit();
  } catch (...) {
    RollbackQuietly(transaction);
    throw;
  }
}

}  // namespace

// First drops a scratch table left by a cut run, then, while RDB$PAGES still lists pages of a
// relation number that no table has, makes and drops the scratch table and checks again. After
// four rounds it stops, and any orphan pages still present are left without an error.
void ClearCutTableCreations(FirebirdDatabase& database, FirebirdTransaction& transaction) {
  const std::string scratchExists =
      std::string("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '") + kScratchTable + "'";
  if (CountOf(database, transaction, scratchExists) > 0) {
    ExecuteAndCommit(database, transaction, std::string("DROP TABLE ") + kScratchTable);
  }
  for (int attempt = 0; attempt < 4 && OrphanPagesExist(database, transaction); ++attempt) {
    ExecuteAndCommit(database, transaction, std::string("CREATE TABLE ") + kScratchTable + " (X INTEGER)");
    StopPoint("scratch-table-made");
    ExecuteAndCommit(database, transaction, std::string("DROP TABLE ") + kScratchTable);
  }
}

// The message for support gives the cause and then what to do: VERSAO holds the database's
// version, so support is told to make it again with a row that has that version; any other table
// is to be dropped, and the next update makes it again.
std::string UnusableTableMessage(const std::string& alias, const std::string& table, const std::string& cause) {
  std::string message = "A tabela " + table + " do banco de dados " + alias +
                        " não pode ser usada pela atualização: "_cp1252 + cause + ". O suporte deve ";
  if (table == "VERSAO") {
    message += "refazer a tabela VERSAO (CREATE TABLE VERSAO (VERSAO VARCHAR(10))) com uma linha que tenha a "
               "versão em que o banco está antes da próxima atualização."_cp1252;
  } else {
    message += "apagar a tabela " + table + " (DROP TABLE " + table + "): a próxima atualização a faz de novo."_cp1252;
  }
  return message;
}

}  // namespace vanta
