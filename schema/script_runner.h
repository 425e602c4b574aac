#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "schema/script_splitter.h"

// The runner of schema scripts: it owns the statement splitter
// (script_splitter.h), sends data definition and data manipulation to the
// server one statement at a time, and carries out itself the statements of
// the script language that are not SQL (terminator, commit and rollback,
// savepoints, connection settings, CONNECT, CREATE and DROP DATABASE, batches).
namespace vanta {

class ScriptRunner;

// Called after each statement that was carried out.
using ScriptStatementEvent = std::function<void(ScriptRunner& sender, StatementKind kind, const std::string& sqlText)>;
// A statement the script language rejects; the run stops after it.
using ScriptParseErrorEvent =
    std::function<void(ScriptRunner& sender, const std::string& error, const std::string& sqlText, int lineIndex)>;
// A statement the server (or the connection layer) refused. Setting `ignore`
// goes on with the next statement; otherwise the run stops without raising.
using ExecuteErrorEvent = std::function<void(ScriptRunner& sender, const std::string& error, const std::string& sqlText,
                                             int lineIndex, bool& ignore)>;
// A data statement with parameters (":NAME") is about to run; setting
// `pause` stops the run before it.
using ScriptParamCheckEvent = std::function<void(ScriptRunner& sender, bool& pause)>;
// A statement of work (see ScriptRunner::WorkDone) has just been executed;
// its effect is pending in `transaction`, which is not yet committed. What
// the handler writes in `transaction` is committed or undone with it. An
// error of the handler leaves the run as the statement's own would.
using ScriptWorkEvent = std::function<void(ScriptRunner& sender, FirebirdTransaction& transaction, int workDone)>;

class ScriptRunner {
 public:
  // INPUT statements read their files through `files`, which must outlive
  // the runner.
  explicit ScriptRunner(FileSystem& files);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // On (the default), every DDL statement runs in a transaction of the
  // runner's own and is committed at once; off, it runs in Transaction.
  bool AutoDDL() const { return autoDDL_; }

  // The connection the statements go to. Not owned, unless CONNECT or
  // CREATE DATABASE gave the runner a connection of its own, which it then
  // keeps for every later run. Raises while the runner's DDL transaction is
  // active (it cannot move to another database).
  FirebirdDatabase* Database() const { return database_; }
  void SetDatabase(FirebirdDatabase* database);
  // The transaction of the data statements (and of DDL while AutoDDL is
  // off). Not owned. When unset, data statements use the database's default
  // transaction.
  FirebirdTransaction* Transaction() const { return transaction_; }
  void SetTransaction(FirebirdTransaction* transaction) { transaction_ = transaction; }

  // ";" at creation; SET TERM changes it, and it stays for the next run.
  const std::string& Terminator() const { return parser_.Terminator(); }
  void SetTerminator(const std::string& terminator) { parser_.SetTerminator(terminator); }

  // The script's lines. Setting copies them; the mutable form edits them in
  // place (the failed script is saved from these lines).
  const std::vector<std::string>& Script() const { return parser_.Script(); }
  std::vector<std::string>& Script() { return parser_.Script(); }
  void SetScript(std::vector<std::string> lines) { parser_.SetScript(std::move(lines)); }
  // Reads the script from `reader` as it runs instead of from Script(), so
  // that the runner holds only the statement in hand (a script file run as
  // isql -i runs one). See ScriptSplitter::SetScriptReader.
  void SetScriptReader(ScriptSplitter::LineReader reader, std::size_t expectedBytes = 0) {
    parser_.SetScriptReader(std::move(reader), expectedBytes);
  }

  ScriptStatementEvent OnParse;
  ScriptParseErrorEvent OnParseError;
  ExecuteErrorEvent OnExecuteError;
  ScriptParamCheckEvent OnParamCheck;
  // Statements of work are the DDL and DML statements and the execution of
  // a batch; they are numbered from 1 in every run. When attached, the
  // handler is told of each one executed.
  ScriptWorkEvent OnWorkDone;
  // When attached, the runner tells it before each commit it makes itself:
  // of Transaction before a DDL statement that AutoDDL commits by itself
  // (the data statements pending there are committed first, so that the
  // statements committed are always the first ones of the script), of its
  // DDL transaction with that statement, of Transaction on COMMIT, COMMIT
  // RETAINING and before the connection is closed by SET SQL DIALECT or
  // RECONNECT. `workDone` is the number of statements of work whose effect
  // is committed once that commit is made; what the handler writes in
  // `transaction` is committed with them.
  ScriptWorkEvent OnCommitting;

  // The first `count` statements of work of the next runs are not carried
  // out (a batch skipped so is dropped); every other statement (SET TERM,
  // SET AUTODDL, ...) is, so that the script reads as it did. 0 at creation.
  void SkipWork(int count) { skipWork_ = count; }
  // The statements of work met so far in the current (or last) run,
  // skipped ones included.
  int WorkDone() const { return workIndex_; }
  // The statements of work of the current (or last) run carried out (or
  // skipped) without error, in order: a failed statement and those after it
  // are not counted. A DDL statement that AutoDDL commits counts once
  // committed.
  int WorkCompleted() const { return workCompleted_; }

  // The parameters of the transaction that AutoDDL commits DDL in (see
  // FirebirdTransaction::Params); the client library's default when empty.
  void SetDDLTransactionParams(std::vector<std::string> params) { ddlTransaction_.Params() = std::move(params); }

  // Set by SET SQL DIALECT (3 at creation) and SET NAMES (empty); used when
  // the runner connects or creates a database.
  int ScriptDialect() const { return scriptDialect_; }
  const std::string& CharacterSet() const { return characterSet_; }

  // Where the splitter stands (LineIndex of the statement in hand, ...).
  const ScriptSplitter& Parser() const { return parser_; }

  // Runs the whole script from its first line. An error of a statement
  // (FirebirdError from the server or the layer) leaves Execute as the same object
  // unless OnExecuteError is attached; errors of any other kind (a dialect
  // that is not a number) always leave it. What ran before stays: DDL
  // committed (AutoDDL), DML pending in Transaction for the caller. A parse
  // error raises nothing: the run just ends there (see OnParseError).
  // Raises Error "Script is already executing" when called from a handler of
  // a run.
  void Execute();

 private:
  void HandleStatement(StatementKind kind, const std::string& text);
  bool SkipAsDone(StatementKind kind);
  void RecordWork(FirebirdTransaction& transaction);
  void Committing(FirebirdTransaction& transaction, int workDone);
  // The data statement for `text`: the one in hand when it has that text,
  // else one of this run prepared with that text, else a new one.
  FirebirdStatement& DmlStatementFor(const std::string& text);
  bool Perform(StatementKind kind, const std::string& text);
  void PerformInBatch(StatementKind kind, const std::string& text);
  void ExecuteDDL(const std::string& text);
  bool ExecuteDML(const std::string& text);
  // SET AUTODDL, SQL DIALECT, NAMES and SAVEPOINTS; any other SET (STATISTICS)
  // is accepted and changes nothing.
  void ApplySet();
  void SetDialect(const std::string& value);
  void Connect();
  void CreateDatabase();
  void DropDatabase();
  void EndTransactions(TransactionAction action);
  void Reconnect();
  void UseOwnConnection();
  FirebirdTransaction& RequireTransaction() const;
  FirebirdDatabase& RequireDatabase() const;
  const std::string& Token(std::size_t index) const;

  ScriptSplitter parser_;
  FirebirdDatabase* database_ = nullptr;
  FirebirdTransaction* transaction_ = nullptr;
  // Declared before the objects that refer to them, so that they go last.
  std::unique_ptr<FirebirdDatabase> ownDatabase_;
  std::unique_ptr<FirebirdTransaction> ownTransaction_;
  FirebirdTransaction ddlTransaction_;
  FirebirdStatement ddlStatement_;
  std::unique_ptr<FirebirdStatement> dmlStatement_;
  // Data statements of the run prepared before, by text, so that a script
  // that repeats a statement prepares it once. Emptied by every statement
  // that is not a data statement (DDL may change what they refer to).
  std::vector<std::unique_ptr<FirebirdStatement>> preparedDml_;

  bool autoDDL_ = true;
  int scriptDialect_ = 3;
  std::string characterSet_;
  bool executing_ = false;
  int skipWork_ = 0;
  int workIndex_ = 0;
  int workCompleted_ = 0;
  bool batchMode_ = false;
  std::vector<std::string> batch_;
};

}  // namespace vanta
