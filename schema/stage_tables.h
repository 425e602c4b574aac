#pragma once

#include <string>
#include <vector>

#include "database/firebird_database.h"

// The tables the schema stage makes in a company database (VERSAO_BLOQUEIO,
// VERSAO, VERSAO_HISTORICO), made so that a cut at any moment leaves each
// absent or usable, and recognised by a later run when a cut left one
// unusable anyway: a power cut can put a creation's pages on the disk out of
// order, leaving the table in the catalogue with its columns but without a
// format, so that every statement on it fails ("Column unknown").
namespace vanta {

struct StageTable {
  std::string name;                  // upper case
  std::string ddl;                   // the CREATE TABLE statement
  std::vector<std::string> columns;  // every column `ddl` makes, upper case
  // A comment written on the table in the transaction that makes it, so
  // that a later run knows the stage made it; "" for none.
  std::string mark;
};

// The stage's tables. VERSAO is made as other programs expect it (one
// column VERSAO VARCHAR(10)) and marked; the others are the stage's alone.
const StageTable& VersionStageTable();
const StageTable& HistoryStageTable();
const StageTable& LockStageTable();

// What a company database holds under a stage table's name.
enum class StageTableState {
  kAbsent,
  // Every column of the table can be read.
  kUsable,
  // In the catalogue without a format and without a column the stage does
  // not make: a creation a cut left unfinished. It holds no row (a row is
  // stored in a format).
  kLeftByCut,
  // Anything else that cannot be read as the table (other columns, a table
  // of another program, a damaged one with rows): only support can tell what
  // to keep.
  kUnusable,
};

// Reads the state of `table` in the open `database` through `transaction`,
// which is rolled back afterwards. Raises the database layer's errors of
// reading the system tables.
StageTableState InspectStageTable(FirebirdDatabase& database, FirebirdTransaction& transaction,
                                  const StageTable& table);

// True when `table` holds `mark` as its comment and has no row; the state
// must be kUsable. Rolls `transaction` back.
bool MarkedAndEmpty(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table);

// Leaves `table` usable in the database of `alias`: made when absent (its
// DDL and its mark in one transaction), dropped and made again when a cut
// left it unfinished. A creator on another machine that wins a race is no
// error. Raises vanta::Error (kDatabase) with UnusableTableMessage when the
// table is unusable or cannot be made again; other database errors as they
// come. `transaction` ends rolled back or committed.
void EnsureStageTable(FirebirdDatabase& database, FirebirdTransaction& transaction, const StageTable& table,
                      const std::string& alias);

// A cut while a table's creation commits (the stage's or a script's) can
// leave the table's first pages listed in RDB$PAGES under a relation number
// that no table has; the engine gives that number to the next table made,
// which is then left without a format, unusable (every statement on it
// fails). Under the database's lock, before any table is made: while such
// pages are there, makes and drops the scratch table VERSAO_REPARO, which
// takes the number and, dropped, frees its pages (a few times at most). A
// VERSAO_REPARO that a cut left behind is dropped. Raises the database
// layer's errors; `transaction` ends committed or rolled back.
void ClearCutTableCreations(FirebirdDatabase& database, FirebirdTransaction& transaction);

// What support is told about a stage table that the run cannot use or make
// again (Windows-1252): the database (its alias), the table, why, and what
// support must do.
std::string UnusableTableMessage(const std::string& alias, const std::string& table, const std::string& cause);

}  // namespace vanta
