#include "schema/script_history.h"

#include "database/firebird_statement.h"
#include "schema/schema_lock.h"

namespace vanta {
namespace {

void RollbackIfActive(FirebirdTransaction& transaction) {
  if (transaction.InTransaction()) transaction.Rollback();
}

}  // namespace

void ScriptHistory::EnsureTable() {
  CreateTableOnce(database_, transaction_,
                  std::string("CREATE TABLE ") + kHistoryTable +
                      " (ID INTEGER NOT NULL PRIMARY KEY, VERSAO VARCHAR(10), SHA256 CHAR(64), "
                      "INICIO TIMESTAMP, FIM TIMESTAMP, MAQUINA VARCHAR(63), RESULTADO VARCHAR(12), "
                      "COMANDOS INTEGER)",
                  [this] { return vanta::TableExists(database_, transaction_, kHistoryTable); });
}

int ScriptHistory::CommittedStatements(const std::string& version, const std::string& sha256) {
  FirebirdStatement query(&database_);
  query.SetTransaction(&transaction_);
  query.SetSQL(std::string("SELECT FIRST 1 ID, SHA256, RESULTADO, COMANDOS FROM ") + kHistoryTable +
               " WHERE VERSAO = ? ORDER BY ID DESC");
  query.Prepare();
  query.SetParam(0, version);
  query.ExecQuery();
  int statements = 0;
  if (!query.Eof()) {
    const std::string outcome = query.FieldAsString("RESULTADO");
    const bool unfinished = outcome == kRunInProgress || outcome == kRunInterrupted;
    if (unfinished && query.FieldAsString("SHA256") == sha256) {
      statements = static_cast<int>(query.FieldAsInteger("COMANDOS"));
    }
    if (outcome == kRunInProgress) {
      const std::string id = query.FieldAsString("ID");
      query.Close();
      FirebirdStatement mark(&database_);
      mark.SetTransaction(&transaction_);
      mark.SetSQL(std::string("UPDATE ") + kHistoryTable + " SET RESULTADO = ? WHERE ID = ?");
      mark.Prepare();
      mark.SetParam(0, std::string(kRunInterrupted));
      mark.SetParam(1, id);
      mark.ExecQuery();
      transaction_.Commit();
      return statements;
    }
  }
  query.Close();
  RollbackIfActive(transaction_);
  return statements;
}

std::int64_t ScriptHistory::Begin(const std::string& version, const std::string& sha256, const std::string& machine,
                                  int statements) {
  FirebirdStatement next(&database_);
  next.SetTransaction(&transaction_);
  // The stage holds the database's lock: no other run adds rows meanwhile.
  next.SetSQL(std::string("SELECT COALESCE(MAX(ID), 0) + 1 FROM ") + kHistoryTable);
  next.ExecQuery();
  const std::int64_t id = next.FieldAsInteger(0);
  next.Close();
  FirebirdStatement insert(&database_);
  insert.SetTransaction(&transaction_);
  insert.SetSQL(std::string("INSERT INTO ") + kHistoryTable +
                " (ID, VERSAO, SHA256, INICIO, MAQUINA, RESULTADO, COMANDOS) "
                "VALUES (?, ?, ?, CURRENT_TIMESTAMP, ?, ?, ?)");
  insert.Prepare();
  insert.SetParam(0, std::to_string(id));
  insert.SetParam(1, version);
  insert.SetParam(2, sha256);
  insert.SetParam(3, machine.substr(0, 63));
  insert.SetParam(4, std::string(kRunInProgress));
  insert.SetParam(5, std::to_string(statements));
  insert.ExecQuery();
  transaction_.Commit();
  return id;
}

void ScriptHistory::RecordProgress(FirebirdTransaction& transaction, std::int64_t id, int statements) {
  FirebirdStatement update(&database_);
  update.SetTransaction(&transaction);
  update.SetSQL(std::string("UPDATE ") + kHistoryTable + " SET COMANDOS = ? WHERE ID = ?");
  update.Prepare();
  update.SetParam(0, std::to_string(statements));
  update.SetParam(1, std::to_string(id));
  update.ExecQuery();
}

void ScriptHistory::Finish(std::int64_t id, const std::string& outcome) {
  FirebirdStatement update(&database_);
  update.SetTransaction(&transaction_);
  update.SetSQL(std::string("UPDATE ") + kHistoryTable + " SET RESULTADO = ?, FIM = CURRENT_TIMESTAMP WHERE ID = ?");
  update.Prepare();
  update.SetParam(0, outcome);
  update.SetParam(1, std::to_string(id));
  update.ExecQuery();
}

std::vector<ScriptRunRecord> ScriptHistory::Last(int count) {
  const std::string first = count > 0 ? "FIRST " + std::to_string(count) + " " : "";
  return Select(first, "", {});
}

bool ScriptHistory::TableExists() { return vanta::TableExists(database_, transaction_, kHistoryTable); }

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
