/*
 * Runs an SQL script through a parser that calls HandleStatement for each statement it splits.
 * Each statement is skipped as already done, queued in a batch, or carried out on the current
 * database and transactions. Statements of work (DDL, DML, or a whole batch) are numbered in
 * workIndex_, and the first skipWork_ of them are dropped so that a cut run can resume. OnWorkDone
 * reports progress in the transaction that did the work, and OnCommitting reports it before each
 * commit the script causes. The database is either borrowed or made by the runner on CONNECT or
 * CREATE.
 */
#include "schema/script_runner.h"

#include <algorithm>
#include <charconv>

#include "database/firebird_client.h"
#include "database/firebird_error.h"
#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/strings.h"

namespace vanta {

namespace {

// Surrounding quotes (single or double) removed.
std::string Unquote(const std::string& value) {
  // Only a matching pair is stripped, so a value opening with one kind of quote and closing with
  // the other is returned unchanged.
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The whole text must parse: "3x" stops short of the end and "" fails outright, and both raise an
// error naming the text.
int ParseInteger(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) throw Error("'" + text + "' is not a valid integer value");
  return value;
}

// Rolls back a transaction after a failure, keeping the failure's error.
void RollbackQuietly(FirebirdTransaction& transaction) {
  // Rollback errors are swallowed, so the caller's rethrow reports the original failure.
  if (!transaction.InTransaction()) return;
  try {
    transaction.Rollback();
  } catch (const FirebirdError&) {
  }
}

}  // namespace

// --- Runner -----------------------------------------------------------------

ScriptRunner::ScriptRunner(FileSystem& files) : parser_(files) {
  ddlStatement_.SetParamCheck(false);  // ":I" in a trigger body goes to the server as written
  ddlStatement_.SetTransaction(&ddlTransaction_);
  // The parser's callbacks send every statement to HandleStatement, and forward parse errors to
  // OnParseError when it is set.
  parser_.OnParse = [this](ScriptSplitter&, StatementKind kind, const std::string& text) {
    HandleStatement(kind, text);
  };
  parser_.OnError = [this](ScriptSplitter&, const std::string& error, const std::string& text, int line) {
    if (OnParseError) OnParseError(*this, error, text, line);
  };
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::SetDatabase(FirebirdDatabase* database) {
  if (database == database_) return;
  ddlTransaction_.SetDefaultDatabase(database);
  ddlStatement_.SetDatabase(database);
  if (dmlStatement_) dmlStatement_->SetDatabase(database);
  database_ = database;
}

void ScriptRunner::Execute() {
  // The guard clears executing_ and drops the DML statements however parser_.Execute ends,
  // exceptions included, so a later Execute can start.
  if (executing_) throw Error("Script is already executing");
  struct Run {
    ScriptRunner& script;
    explicit Run(ScriptRunner& s) : script(s) { script.executing_ = true; }
    ~Run() {
      script.executing_ = false;
      script.preparedDml_.clear();
      script.dmlStatement_.reset();
    }
  } run(*this);
  // Counters and batch state are reset for each run, while skipWork_ keeps whatever value it was
  // given.
  batchMode_ = false;
  batch_.clear();
  workIndex_ = 0;
  workCompleted_ = 0;
  dmlStatement_ = std::make_unique<FirebirdStatement>(database_);
  if (transaction_) dmlStatement_->SetTransaction(transaction_);
  parser_.Execute();
}

// Counts a statement of work; true when it is one of those to skip, which
// is then dropped (a skipped batch leaves batch mode without running).
bool ScriptRunner::SkipAsDone(StatementKind kind) {
  // Inside a batch only the closing BatchExecute counts, so a whole batch is one unit of work.
  // E.g. with skipWork_ 2, the first two DDL or DML statements are dropped (workIndex_ 1 and 2)
  // and the third runs.
  const bool work = batchMode_ ? kind == stmtBatchExecute : (kind == stmtDDL || kind == stmtDML);
  if (!work) return false;
  ++workIndex_;
  if (workIndex_ > skipWork_) return false;
  // A skipped item counts as completed, so the next reported commit includes it.
  workCompleted_ = workIndex_;
  if (batchMode_) {
    batch_.clear();
    batchMode_ = false;
  }
  return true;
}

void ScriptRunner::RecordWork(FirebirdTransaction& transaction) {
  if (OnWorkDone) OnWorkDone(*this, transaction, workIndex_);
}

void ScriptRunner::Committing(FirebirdTransaction& transaction, int workDone) {
  if (OnCommitting) OnCommitting(*this, transaction, workDone);
}

void ScriptRunner::HandleStatement(StatementKind kind, const std::string& text) {
  if (SkipAsDone(kind)) return;
  // The prepared DML cache lives only across consecutive DML statements: any other kind of
  // statement empties it.
  if (kind != stmtDML) preparedDml_.clear();
  try {
    if (batchMode_) {
      PerformInBatch(kind, text);
    } else if (!Perform(kind, text)) {
      return;
    }
  } catch (const FirebirdError& error) {
    // The parser is paused first. OnExecuteError may set ignore to go on with the next statement;
    // otherwise the run stays paused. Without a handler the error propagates, and OnParse is never
    // called for a failed statement.
    parser_.SetPaused(true);
    if (!OnExecuteError) throw;
    bool ignore = false;
    OnExecuteError(*this, error.Message(), text, parser_.LineIndex(), ignore);
    if (ignore) parser_.SetPaused(false);
    return;
  }
  if (OnParse) OnParse(*this, kind, text);
}

void ScriptRunner::PerformInBatch(StatementKind kind, const std::string& text) {
  switch (kind) {
    case stmtDDL:
    case stmtDML:
      batch_.push_back(text);
      return;
    case stmtTERM:
      SetTerminator(Trim(text));
      return;
    case stmtBatchExecute: {
      std::vector<std::string> batch;
      batch.swap(batch_);
      batchMode_ = false;
      // The batch is taken out and batch mode is left before executing, so a failing ExecuteBatch
      // leaves nothing queued.
      FirebirdTransaction& transaction = RequireTransaction();
      if (!transaction.InTransaction()) transaction.StartTransaction();
      transaction.ExecuteBatch(batch);
      workCompleted_ = workIndex_;
      RecordWork(transaction);
      return;
    }
    default:
      // A SELECT, SET or any other kind inside a batch raises a client error.
      throw FirebirdClientError("Only DDL and DML (excluding Select statements) allowed within a Batch block");
  }
}

// Carries out one statement; false when OnParamCheck paused the run before it.
bool ScriptRunner::Perform(StatementKind kind, const std::string& text) {
  switch (kind) {
    case stmtDDL:
      ExecuteDDL(text);
      break;
    case stmtDML:
      return ExecuteDML(text);
    case stmtSET:
      ApplySet();
      break;
    case stmtCONNECT:
      Connect();
      break;
    case stmtCREATE:
      CreateDatabase();
      break;
    case stmtDrop:
      DropDatabase();
      break;
    case stmtTERM:
      SetTerminator(Trim(text));
      break;
    case stmtCOMMIT:
      EndTransactions(TransactionAction::TACommit);
      break;
    case stmtROLLBACK:
      EndTransactions(TransactionAction::TARollback);
      break;
    case stmtCOMMITRetaining:
      EndTransactions(TransactionAction::TACommitRetaining);
      break;
    case stmtROLLBACKRetaining:
      EndTransactions(TransactionAction::TARollbackRetaining);
      break;
    case stmtReconnect:
      Reconnect();
      break;
    case stmtRollbackSavePoint: {
      const auto& tokens = parser_.Tokens();
      auto at =
          std::find_if(tokens.begin(), tokens.end(), [](const std::string& t) { return SameText(t, "SAVEPOINT"); });
      // The name is the token after the word SAVEPOINT, wherever that word falls. Without the
      // word, the index runs past the end and Token gives an empty name.
      RequireTransaction().RollbackSavepoint(Token(static_cast<std::size_t>(at - tokens.begin()) + 1));
      break;
    }
    case stmtReleaseSavePoint:
      RequireTransaction().ReleaseSavepoint(Token(2));
      break;
    case stmtStartSavepoint:
      RequireTransaction().StartSavepoint(Token(1));
      break;
    case stmtBatchStart:
      batchMode_ = true;
      batch_.clear();
      break;
    case stmtINPUT:
    case stmtEMPTY:
    case stmtERR:
    case stmtUNK:
    case stmtBatchExecute:
      break;
  }
  return true;
}

void ScriptRunner::ExecuteDDL(const std::string& text) {
  // With AUTODDL on, DDL runs and commits in its own transaction. With it off, DDL joins the
  // script's transaction and commits with the DML.
  FirebirdTransaction* transaction = autoDDL_ ? &ddlTransaction_ : transaction_;
  // With progress recorded, data statements before this DDL must not stay
  // pending while the DDL commits: the committed ones stay the first ones.
  if (autoDDL_ && (OnWorkDone || OnCommitting) && transaction_ && transaction_->InTransaction()) {
    // Reports workCompleted_, which counts only the work before this DDL, since workIndex_ already
    // includes it.
    Committing(*transaction_, workCompleted_);
    transaction_->Commit();
  }
  ddlStatement_.SetTransaction(transaction);
  try {
    if (transaction && !transaction->InTransaction()) transaction->StartTransaction();
    ddlStatement_.SetSQL(text);
    ddlStatement_.ExecQuery();
    if (transaction) RecordWork(*transaction);
    if (autoDDL_) {
      Committing(ddlTransaction_, workIndex_);
      ddlTransaction_.Commit();
      StopPoint(("ddl-committed-" + std::to_string(workIndex_)).c_str());
    }
    // Advances only after success. With AUTODDL off, the DDL counts as completed though not yet
    // committed, and the next Committing reports it.
    workCompleted_ = workIndex_;
  } catch (const FirebirdError&) {
    // Only the DDL's own transaction is rolled back; with AUTODDL off, the script's transaction is
    // left to the error handling.
    if (autoDDL_) RollbackQuietly(ddlTransaction_);
    throw;
  }
}

FirebirdStatement& ScriptRunner::DmlStatementFor(const std::string& text) {
  // The current statement is closed before it is reused, and an identical prepared statement is
  // returned as is.
  if (dmlStatement_->Open()) dmlStatement_->Close();
  if (dmlStatement_->SQL() == text && dmlStatement_->Prepared()) return *dmlStatement_;
  constexpr std::size_t kPreparedKept = 8;
  auto same = std::find_if(preparedDml_.begin(), preparedDml_.end(),
                           [&](const auto& statement) { return statement->SQL() == text; });
  // A cached statement with the same text is swapped in, and the current one takes its place in
  // the cache.
  if (same != preparedDml_.end()) {
    std::swap(*same, dmlStatement_);
    return *dmlStatement_;
  }
  // A prepared current statement is kept in the cache, dropping the oldest once eight are held. A
  // fresh statement bound to the script's transaction then takes the new text.
  if (dmlStatement_->Prepared()) {
    if (preparedDml_.size() == kPreparedKept) preparedDml_.erase(preparedDml_.begin());
    preparedDml_.push_back(std::move(dmlStatement_));
    dmlStatement_ = std::make_unique<FirebirdStatement>(database_);
    if (transaction_) dmlStatement_->SetTransaction(transaction_);
  }
  dmlStatement_->SetSQL(text);
  return *dmlStatement_;
}

bool ScriptRunner::ExecuteDML(const std::string& text) {
  FirebirdStatement& statement = DmlStatementFor(text);
  FirebirdTransaction* transaction = statement.Transaction();
  if (transaction && !transaction->InTransaction()) transaction->StartTransaction();
  statement.Prepare();
  // Only statements with parameters are offered to OnParamCheck. A pause leaves the statement
  // prepared but not executed, and returns false so OnParse is skipped.
  if (statement.ParamCount() > 0 && OnParamCheck) {
    bool pause = false;
    OnParamCheck(*this, pause);
    if (pause) {
      parser_.SetPaused(true);
      return false;
    }
  }
  statement.ExecQuery();  // a select's rows are not read
  // DML counts as completed once executed, before any commit; OnWorkDone gets the running index in
  // that same transaction.
  workCompleted_ = workIndex_;
  if (transaction) RecordWork(*transaction);
  return true;
}

void ScriptRunner::ApplySet() {
  const std::string option = UpperCase(Token(1));
  if (option == "AUTODDL") {
    autoDDL_ = SameText(Token(2), "ON");
  } else if (option == "SQL") {
    // In SET SQL DIALECT n, the number is the fourth token, index 3.
    SetDialect(Token(3));
  } else if (option == "NAMES") {
    characterSet_ = Token(2);
  } else if (option == "SAVEPOINTS" && transaction_) {
    std::vector<std::string>& params = transaction_->Params();
    // Any earlier no_savepoint is removed first, so repeated SET SAVEPOINTS leaves at most one.
    std::erase(params, std::string("no_savepoint"));
    if (SameText(Token(2), "OFF")) params.push_back("no_savepoint");
  }
}

void ScriptRunner::SetDialect(const std::string& value) {
  scriptDialect_ = ParseInteger(value);
  // A different dialect on an open connection means reconnecting. The closing connection ends the
  // script's transaction, so OnCommitting hears about its work first.
  if (!database_ || database_->SQLDialect() == scriptDialect_) return;
  const bool connected = database_->Connected();
  if (connected && transaction_ && transaction_->InTransaction()) Committing(*transaction_, workCompleted_);
  if (connected) database_->Close();  // active transactions end by their default action
  database_->SetSQLDialect(scriptDialect_);
  if (connected) database_->Open();
}

void ScriptRunner::Connect() {
  // CONNECT never reuses a borrowed database: the runner first switches to a connection of its
  // own.
  if (!ownDatabase_ || database_ != ownDatabase_.get()) UseOwnConnection();
  FirebirdDatabase& database = *database_;
  database.Close();
  database.SetSQLDialect(scriptDialect_);
  database.Params().clear();
  database.SetDatabaseName(Unquote(Token(1)));
  const std::size_t count = parser_.Tokens().size();
  // Tokens after the name are read in pairs: CONNECT 'db' USER 'a' PASSWORD 'b' gives user_name=a
  // and password=b. Unknown names are ignored, and a trailing unpaired token is dropped.
  for (std::size_t i = 2; i + 1 < count; i += 2) {
    const std::string name = UpperCase(Token(i));
    const std::string value = Unquote(Token(i + 1));
    if (name == "USER") database.Params().push_back("user_name=" + value);
    if (name == "PASSWORD") database.Params().push_back("password=" + value);
    if (name == "ROLE") database.Params().push_back("sql_role_name=" + value);
  }
  // The character set comes from an earlier SET NAMES.
  if (!characterSet_.empty()) database.Params().push_back("lc_ctype=" + characterSet_);
  database.Open();
}

void ScriptRunner::CreateDatabase() {
  UseOwnConnection();
  FirebirdDatabase& database = *database_;
  database.SetDatabaseName(Unquote(Token(2)));
  const std::size_t count = parser_.Tokens().size();
  // Options from the fourth token on are passed as "name value" pairs, without checking them.
  for (std::size_t i = 3; i + 1 < count; i += 2) database.Params().push_back(Token(i) + " " + Token(i + 1));
  database.SetSQLDialect(scriptDialect_);
  database.CreateDatabase();
}

void ScriptRunner::DropDatabase() {
  FirebirdDatabase& database = RequireDatabase();
  database.CheckConnected();
  database.DropDatabase();  // its transactions and statements are told first
}

void ScriptRunner::EndTransactions(TransactionAction action) {
  // Only the script's transaction is reported to OnCommitting, and only for commits. The DDL
  // transaction ends with the same action, without a report.
  if (transaction_ && transaction_->InTransaction()) {
    if (action == TransactionAction::TACommit || action == TransactionAction::TACommitRetaining) {
      Committing(*transaction_, workCompleted_);
    }
    transaction_->EndTransaction(action);
  }
  if (ddlTransaction_.InTransaction()) ddlTransaction_.EndTransaction(action);
}

void ScriptRunner::Reconnect() {
  if (!database_) return;
  // As with a dialect change, the close ends the script's transaction, so its work is reported
  // first.
  if (transaction_ && transaction_->InTransaction()) Committing(*transaction_, workCompleted_);
  database_->Close();  // active transactions end by their default action
  database_->Open();
}

void ScriptRunner::UseOwnConnection() {
  // The new pair is bound to the runner before the old owned objects are replaced, so the runner
  // never points to a connection being destroyed.
  auto database = std::make_unique<FirebirdDatabase>();
  auto transaction = std::make_unique<FirebirdTransaction>(database.get());
  database->SetDefaultTransaction(transaction.get());
  SetDatabase(database.get());
  if (dmlStatement_) dmlStatement_->SetTransaction(transaction.get());
  transaction_ = transaction.get();
  // The previous connection of the runner's own (if any) goes now; its
  // active transaction ends by its default action.
  ownTransaction_ = std::move(transaction);
  ownDatabase_ = std::move(database);
}

FirebirdTransaction& ScriptRunner::RequireTransaction() const {
  if (!transaction_) throw FirebirdClientError("Transaction not assigned");
  return *transaction_;
}

FirebirdDatabase& ScriptRunner::RequireDatabase() const {
  if (!database_) throw FirebirdClientError("Database not assigned");
  return *database_;
}

// The statement's token at `index`; empty when it has fewer tokens.
const std::string& ScriptRunner::Token(std::size_t index) const {
  // The static empty string lets the returned reference outlive the call for any out-of-range
  // index.
  static const std::string none;
  const auto& tokens = parser_.Tokens();
  return index < tokens.size() ? tokens[index] : none;
}

}  // namespace vanta
