#pragma once

#include <ibase.h>

#include <set>
#include <string>
#include <vector>

#include "database/firebird_error.h"

// The connection and transaction objects over the Firebird client library
// (loaded at run time, see firebird_client.h). Everything runs on the calling
// thread and blocks it. Errors are FirebirdError (firebird_error.h): the server's text,
// or the layer's own messages named below.
//
// Ownership: the objects refer to each other by plain pointers and never own
// one another. A transaction or statement registers with its database and
// unregisters when it goes or is given another database; a database that goes
// first closes itself and leaves them without a database.
namespace vanta {

class FirebirdTransaction;
class FirebirdStatement;

enum class TransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };

class FirebirdDatabase {
 public:
  FirebirdDatabase();
  ~FirebirdDatabase();  // closes, ignoring errors
  FirebirdDatabase(const FirebirdDatabase&) = delete;
  FirebirdDatabase& operator=(const FirebirdDatabase&) = delete;

  // The database as the program names it: a Windows local name ("C:\...",
  // ".\...") is mapped to the host file (MapDatabaseName); "host:path" goes to
  // the client library unchanged. Setting another name while connected raises
  // "Cannot perform operation -- DB is currently open"; the same name is a no-op.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);

  // Parameter lines NAME=VALUE, turned into the database parameter block when
  // the connection opens: the name lower-cased, a leading "isc_dpb_" dropped,
  // looked up among the 83 names of the API (1 cdd_pathname .. 83 os_user).
  // Raises at open "DPB Constant (<name>) is unknown" or
  // "DPB Constant (isc_dpb_<name>) is unsupported".
  std::vector<std::string>& Params() { return params_; }
  const std::vector<std::string>& Params() const { return params_; }

  // The client dialect: 3 at creation. Setting a value below 1, or while
  // connected a value above the database's own dialect, raises
  // "SQL Dialect Invalid". Statements are prepared and executed with it.
  int SQLDialect() const { return sqlDialect_; }
  void SetSQLDialect(int dialect);
  // The database's own dialect, read when connected (0 before).
  int DBSQLDialect() const { return dbSqlDialect_; }

  // The transaction a statement adopts when it gets this database and has no
  // transaction yet. Not owned.
  FirebirdTransaction* DefaultTransaction() const { return defaultTransaction_; }
  void SetDefaultTransaction(FirebirdTransaction* transaction);

  // Attaches (nothing when already open). Raises "Database name is missing"
  // for an empty name, the DPB errors above, the library-load error of
  // firebird_client.h, or the server's error (the connection stays closed). After
  // attaching, a client dialect above the database's is lowered to it.
  void Open();
  // Ends every active transaction of this database by its DefaultAction
  // (TACommit and TACommitRetaining commit, the others roll back), releases
  // the statements' server handles, then detaches. Nothing when closed. If
  // ending a transaction fails, the error is raised and the connection stays
  // open.
  void Close();
  bool Connected() const { return handle_ != 0; }

  // Creates the database file DatabaseName (not connected, else "Cannot
  // perform operation -- DB is currently open") by executing
  //   CREATE DATABASE '<name>' <Params lines, each followed by CR LF>
  // with the client dialect, and stays connected to it. The Params here are
  // the clauses of that statement ("USER 'SYSDBA'", "PAGE_SIZE 4096", ...).
  void CreateDatabase();
  // Drops the connected database: its transactions end as in Close, then the
  // file is removed and the connection is closed.
  void DropDatabase();

  // Executes one statement without result rows in `transaction` (started
  // when not active) with the client dialect, by execute-immediate.
  void ExecuteImmediate(const std::string& sql, FirebirdTransaction& transaction);

  // For the layer's objects.
  isc_db_handle* Handle() { return &handle_; }
  void CheckConnected() const;  // raises "Database not open"
  void Attach(FirebirdTransaction* t) { transactions_.insert(t); }
  void Detach(FirebirdTransaction* t) { transactions_.erase(t); }
  void Attach(FirebirdStatement* s) { statements_.insert(s); }
  void Detach(FirebirdStatement* s) { statements_.erase(s); }

 private:
  void EndTransactionsAndStatements();
  void ReadDatabaseDialect();

  std::string databaseName_;
  std::vector<std::string> params_;
  int sqlDialect_ = 3;
  int dbSqlDialect_ = 0;
  FirebirdTransaction* defaultTransaction_ = nullptr;
  isc_db_handle handle_ = 0;
  std::set<FirebirdTransaction*> transactions_;
  std::set<FirebirdStatement*> statements_;
};

// The database parameter block of `params` (see FirebirdDatabase::Params), user
// name and password included as given. Raises the DPB errors.
std::string BuildDatabaseParameterBlock(const std::vector<std::string>& params);

// A transaction on one database.
class FirebirdTransaction {
 public:
  explicit FirebirdTransaction(FirebirdDatabase* database = nullptr);
  ~FirebirdTransaction();  // an active transaction ends by DefaultAction, errors ignored
  FirebirdTransaction(const FirebirdTransaction&) = delete;
  FirebirdTransaction& operator=(const FirebirdTransaction&) = delete;

  FirebirdDatabase* DefaultDatabase() const { return database_; }
  // Raises "Cannot change database of an active transaction" while active.
  void SetDefaultDatabase(FirebirdDatabase* database);

  // Transaction parameter lines (names of the isc_tpb_ items without the
  // prefix: "read_committed", "rec_version", "nowait", "lock_timeout=5",
  // "lock_read=TABLE", ...). Empty: the client library's default (concurrency,
  // wait, write). "no_savepoint" is accepted and adds nothing: Firebird has
  // no such switch. Another name raises "TPB Constant (<name>) is unknown" at
  // Start.
  std::vector<std::string>& Params() { return params_; }
  const std::vector<std::string>& Params() const { return params_; }

  TransactionAction DefaultAction() const { return defaultAction_; }
  void SetDefaultAction(TransactionAction action) { defaultAction_ = action; }

  // Raises "Transaction is already active" when active, "Database not
  // assigned" / "Database not open" when it has no open database.
  void StartTransaction();
  bool InTransaction() const { return handle_ != 0; }

  // Each raises "Transaction is not active" when not active. Commit and
  // Rollback close the result sets of the statements that use the
  // transaction; the retaining forms keep the transaction (and cursors) open.
  void Commit();
  void Rollback();
  void CommitRetaining();
  void RollbackRetaining();
  // Ends by `action` (see TransactionAction).
  void EndTransaction(TransactionAction action);

  // Savepoints are the SQL statements SAVEPOINT <name>, RELEASE SAVEPOINT
  // <name> and ROLLBACK TO SAVEPOINT <name> run in this transaction; each
  // raises "Transaction is not active" when not active, or the server's error
  // (an unknown savepoint, ...). `name` is sent as written.
  void StartSavepoint(const std::string& name);
  void ReleaseSavepoint(const std::string& name);
  void RollbackSavepoint(const std::string& name);

  // Executes `statements` one by one by execute-immediate in this transaction
  // (started when not active) with the database's client dialect, stopping at
  // the first error, which is raised. The statements before it stay executed.
  void ExecuteBatch(const std::vector<std::string>& statements);

  // For the layer's objects.
  isc_tr_handle* Handle() { return &handle_; }
  void CheckInTransaction() const;  // raises "Transaction is not active"
  void Attach(FirebirdStatement* s) { statements_.insert(s); }
  void Detach(FirebirdStatement* s) { statements_.erase(s); }
  // Called by the database that goes away.
  void DatabaseGone() {
    database_ = nullptr;
    handle_ = 0;
  }

 private:
  void CloseCursors();

  FirebirdDatabase* database_ = nullptr;
  std::vector<std::string> params_;
  TransactionAction defaultAction_ = TransactionAction::TACommit;
  isc_tr_handle handle_ = 0;
  std::set<FirebirdStatement*> statements_;
};

// The transaction parameter block of `params` (see FirebirdTransaction::Params);
// empty for no lines.
std::string BuildTransactionParameterBlock(const std::vector<std::string>& params);

}  // namespace vanta
