/*
 * Turns NAME=VALUE parameter lines into the binary database and transaction parameter blocks of
 * the Firebird client API. It attaches, creates, drops and detaches databases, and starts and ends
 * transactions, through the client loaded at run time by LoadFbClient. Each server call fills a
 * status array that CheckStatus turns into a raised error, and a new handle is stored only after
 * that check passes. Databases and transactions keep sets of the objects registered with them.
 * Closing a database first ends its transactions by their default action and frees its statements'
 * handles, and destructors tell the remaining objects that their partner is gone.
 */
#include "database/firebird_database.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "database/firebird_client.h"
#include "database/firebird_statement.h"
#include "platform/host_path.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// The parameter names of the API, in item-number order (item = index + 1).
constexpr std::array<const char*, 83> kDpbNames = {"cdd_pathname",
                                                   "allocation",
                                                   "journal",
                                                   "page_size",
                                                   "num_buffers",
                                                   "buffer_length",
                                                   "debug",
                                                   "garbage_collect",
                                                   "verify",
                                                   "sweep",
                                                   "enable_journal",
                                                   "disable_journal",
                                                   "dbkey_scope",
                                                   "number_of_users",
                                                   "trace",
                                                   "no_garbage_collect",
                                                   "damaged",
                                                   "license",
                                                   "sys_user_name",
                                                   "encrypt_key",
                                                   "activate_shadow",
                                                   "sweep_interval",
                                                   "delete_shadow",
                                                   "force_write",
                                                   "begin_log",
                                                   "quit_log",
                                                   "no_reserve",
                                                   "user_name",
                                                   "password",
                                                   "password_enc",
                                                   "sys_user_name_enc",
                                                   "interp",
                                                   "online_dump",
                                                   "old_file_size",
                                                   "old_num_files",
                                                   "old_file",
                                                   "old_start_page",
                                                   "old_start_seqno",
                                                   "old_start_file",
                                                   "drop_walfile",
                                                   "old_dump_id",
                                                   "wal_backup_dir",
                                                   "wal_chkptlen",
                                                   "wal_numbufs",
                                                   "wal_bufsize",
                                                   "wal_grp_cmt_wait",
                                                   "lc_messages",
                                                   "lc_ctype",
                                                   "cache_manager",
                                                   "shutdown",
                                                   "online",
                                                   "shutdown_delay",
                                                   "reserved",
                                                   "overwrite",
                                                   "sec_attach",
                                                   "disable_wal",
                                                   "connect_timeout",
                                                   "dummy_packet_interval",
                                                   "gbak_attach",
                                                   "sql_role_name",
                                                   "set_page_buffers",
                                                   "working_directory",
                                                   "sql_dialect",
                                                   "set_db_readonly",
                                                   "set_db_sql_dialect",
                                                   "gfix_attach",
                                                   "gstat_attach",
                                                   "set_db_charset",
                                                   "gsec_attach",
                                                   "address_path",
                                                   "process_id",
                                                   "no_db_triggers",
                                                   "trusted_auth",
                                                   "process_name",
                                                   "trusted_role",
                                                   "org_filename",
                                                   "utf8_filename",
                                                   "ext_call_depth",
                                                   "auth_block",
                                                   "client_version",
                                                   "remote_protocol",
                                                   "host_name",
                                                   "os_user"};

// Decides how a DPB item's value is encoded: Text as a length byte plus the raw bytes, Number as
// length 4 plus a little-endian 32-bit integer; Unsupported items make the build raise.
enum class ItemKind { Unsupported, Text, Number };

// Items in the name table but in neither list here, such as cdd_pathname or trace, fall to
// Unsupported, so they are known names that still raise at open.
ItemKind KindOf(int item) {
  switch (item) {
    case isc_dpb_license:
    case isc_dpb_sys_user_name:
    case isc_dpb_encrypt_key:
    case isc_dpb_user_name:
    case isc_dpb_password:
    case isc_dpb_password_enc:
    case isc_dpb_sys_user_name_enc:
    case isc_dpb_lc_messages:
    case isc_dpb_lc_ctype:
    case isc_dpb_sql_role_name:
    case isc_dpb_working_directory:
    case isc_dpb_set_db_charset:
    case isc_dpb_process_name:
    case isc_dpb_trusted_role:
    case isc_dpb_org_filename:
    case isc_dpb_host_name:
    case isc_dpb_os_user:
      return ItemKind::Text;
    case isc_dpb_page_size:
    case isc_dpb_num_buffers:
    case isc_dpb_verify:
    case isc_dpb_dbkey_scope:
    case isc_dpb_damaged:
    case isc_dpb_sweep_interval:
    case isc_dpb_force_write:
    case isc_dpb_no_reserve:
    case isc_dpb_shutdown:
    case isc_dpb_online:
    case isc_dpb_shutdown_delay:
    case isc_dpb_connect_timeout:
    case isc_dpb_dummy_packet_interval:
    case isc_dpb_set_page_buffers:
    case isc_dpb_sql_dialect:
    case isc_dpb_set_db_readonly:
    case isc_dpb_set_db_sql_dialect:
    case isc_dpb_process_id:
    case isc_dpb_no_db_triggers:
    case isc_dpb_ext_call_depth:
      return ItemKind::Number;
    default:
      return ItemKind::Unsupported;
  }
}

// Writes the value least significant byte first, the byte order the parameter blocks use; 4096
// (0x1000) becomes 00 10 00 00, and -1 becomes four FF bytes.
void AppendInt32(std::string& block, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Parses after trimming but reports the untrimmed text; an empty value, trailing characters such
// as "12ms", a leading "+" (which from_chars rejects) or a value outside the 32-bit range all
// raise with `what` as the subject.
std::int32_t ParseInt32(std::string_view text, const std::string& what) {
  std::string trimmed = Trim(text);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size()) {
    throw FirebirdClientError(what + " needs a numeric value, not '" + std::string(text) + "'");
  }
  return value;
}

// Splits "NAME=VALUE": the name lower-cased and trimmed; the value everything
// after the first "=" (empty without "=").
void SplitParam(const std::string& line, std::string& name, std::string& value) {
  auto eq = line.find('=');
  name = LowerCase(Trim(line.substr(0, eq)));
  // Only the name is trimmed; the value keeps its spaces, so "user_name = SYSDBA" gives the value
  // " SYSDBA" with its leading blank.
  value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string DropPrefix(const std::string& name, std::string_view prefix) {
  // rfind starting at position 0 can only match at the start, so this is a starts-with test; since
  // names arrive lower-cased, "ISC_DPB_PAGE_SIZE" loses its prefix too.
  return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// True for the two commit actions; callers that end a transaction on their own commit for these
// and roll back for every other action.
bool SafeAction(TransactionAction action) {
  return action == TransactionAction::TACommit || action == TransactionAction::TACommitRetaining;
}

}  // namespace

// Starts with the version byte and appends one entry per line in line order, writing duplicates
// twice. Example: {"page_size=4096", "user_name=SYSDBA"} gives version, 4, 4, 00 10 00 00, then
// 28, 6, "SYSDBA".
std::string BuildDatabaseParameterBlock(const std::vector<std::string>& params) {
  std::string block(1, static_cast<char>(isc_dpb_version1));
  for (const std::string& line : params) {
    std::string name, value;
    SplitParam(line, name, value);
    // Blank lines, or lines starting with "=", are skipped rather than rejected.
    if (name.empty()) continue;
    name = DropPrefix(name, "isc_dpb_");
    int item = 0;
    // There is no break, but the names in the table are distinct, so at most one entry matches.
    for (std::size_t i = 0; i < kDpbNames.size(); ++i) {
      if (name == kDpbNames[i]) item = static_cast<int>(i) + 1;
    }
    if (item == 0) throw FirebirdClientError("DPB Constant (" + name + ") is unknown");
    // Errors from here on name the item with its full prefix, whichever form the line used.
    const std::string qualified = "DPB Constant (isc_dpb_" + name + ")";
    switch (KindOf(item)) {
      case ItemKind::Text:
        // The length is a single byte, so 255 is the longest text value that fits.
        if (value.size() > 255) throw FirebirdClientError(qualified + " value is too long");
        block += static_cast<char>(item);
        block += static_cast<char>(value.size());
        block += value;
        break;
      case ItemKind::Number:
        block += static_cast<char>(item);
        block += static_cast<char>(4);
        AppendInt32(block, ParseInt32(value, qualified));
        break;
      case ItemKind::Unsupported:
        throw FirebirdClientError(qualified + " is unsupported");
    }
  }
  return block;
}

// ---------------------------------------------------------------- database

FirebirdDatabase::FirebirdDatabase() = default;

FirebirdDatabase::~FirebirdDatabase() {
  // Close raises when ending a transaction fails, and the connection is then still open; the
  // handler detaches directly so the attachment does not outlive this object.
  try {
    Close();
  } catch (const std::exception&) {
    // A transaction could not be ended: drop the attachment anyway.
    if (handle_ != 0) {
      ISC_STATUS_ARRAY status{};
      LoadFbClient().detach_database(status, &handle_);
      handle_ = 0;
    }
  }
  // Iterates over copies of the sets so the loops stay valid if a callee changes registration;
  // each remaining transaction is left with no database and a zero handle, and each statement gets
  // DatabaseGone.
  for (FirebirdTransaction* t : std::set<FirebirdTransaction*>(transactions_)) t->DatabaseGone();
  for (FirebirdStatement* s : std::set<FirebirdStatement*>(statements_)) s->DatabaseGone();
}

void FirebirdDatabase::SetDatabaseName(const std::string& name) {
  // An unchanged name returns before the connected check, so setting the current name again never
  // raises.
  if (name == databaseName_) return;
  if (Connected()) throw FirebirdClientError("Cannot perform operation -- DB is currently open");
  databaseName_ = name;
}

void FirebirdDatabase::SetSQLDialect(int dialect) {
  // While closed, any value from 1 up is taken; the cap by the database's own dialect is applied
  // at connect time by ReadDatabaseDialect.
  if (dialect < 1 || (Connected() && dialect > dbSqlDialect_)) {
    throw FirebirdClientError("SQL Dialect Invalid");
  }
  sqlDialect_ = dialect;
}

void FirebirdDatabase::SetDefaultTransaction(FirebirdTransaction* transaction) {
  defaultTransaction_ = transaction;
  // A transaction that already belongs to a database keeps it; passing nullptr just clears the
  // default.
  if (transaction && transaction->DefaultDatabase() == nullptr) transaction->SetDefaultDatabase(this);
}

void FirebirdDatabase::CheckConnected() const {
  if (!Connected()) throw FirebirdClientError("Database not open");
}

void FirebirdDatabase::Open() {
  if (Connected()) return;
  if (databaseName_.empty()) throw FirebirdClientError("Database name is missing");
  // The DPB is built before the library is loaded or the server is contacted, so a bad parameter
  // line raises without any attach attempt.
  std::string dpb = BuildDatabaseParameterBlock(params_);
  const FirebirdClient& fb = LoadFbClient();
  std::string hostName = MapDatabaseName(databaseName_);
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  fb.attach_database(status, 0, hostName.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
  CheckStatus(status);
  // The handle is stored only after CheckStatus passes; after a failed attach Connected stays
  // false.
  handle_ = handle;
  ReadDatabaseDialect();
}

void FirebirdDatabase::ReadDatabaseDialect() {
  const FirebirdClient& fb = LoadFbClient();
  // Asks for the single dialect item; the reply is the item byte, a two-byte length, then the
  // value.
  const char items[] = {isc_info_db_sql_dialect, isc_info_end};
  char buffer[64] = {};
  ISC_STATUS_ARRAY status{};
  fb.database_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
  CheckStatus(status);
  dbSqlDialect_ = 1;  // databases older than dialects answer nothing
  // Example: a reply of the dialect item, length bytes 01 00 and value 03 gives length 1 and
  // dbSqlDialect_ 3; vax_integer reads these little-endian integers.
  if (static_cast<unsigned char>(buffer[0]) == isc_info_db_sql_dialect) {
    short length = static_cast<short>(fb.vax_integer(buffer + 1, 2));
    dbSqlDialect_ = static_cast<int>(fb.vax_integer(buffer + 3, length));
  }
  // Connecting with client dialect 3 to a dialect-1 database lowers sqlDialect_ to 1, and it stays
  // 1 after Close.
  if (sqlDialect_ > dbSqlDialect_) sqlDialect_ = dbSqlDialect_;
}

void FirebirdDatabase::EndTransactionsAndStatements() {
  for (FirebirdTransaction* t : std::set<FirebirdTransaction*>(transactions_)) {
    // If ending one transaction raises, the loop stops there: later transactions stay active, no
    // statement handle is freed, and the caller does not detach.
    if (t->InTransaction()) {
      t->EndTransaction(SafeAction(t->DefaultAction()) ? TransactionAction::TACommit : TransactionAction::TARollback);
    }
  }
  // Runs only after every transaction has ended, freeing each registered statement's server handle
  // before the attachment goes away.
  for (FirebirdStatement* s : std::set<FirebirdStatement*>(statements_)) s->FreeHandle();
}

void FirebirdDatabase::Close() {
  if (!Connected()) return;
  EndTransactionsAndStatements();
  ISC_STATUS_ARRAY status{};
  LoadFbClient().detach_database(status, &handle_);
  // Detaching fails only when the connection is already broken: the handle
  // is gone either way.
  handle_ = 0;
  // The dialect is reset along with the handle before CheckStatus, so a failed detach still leaves
  // the object closed with dialect 0, and then the server's error is raised.
  dbSqlDialect_ = 0;
  CheckStatus(status);
}

void FirebirdDatabase::CreateDatabase() {
  if (Connected()) throw FirebirdClientError("Cannot perform operation -- DB is currently open");
  if (databaseName_.empty()) throw FirebirdClientError("Database name is missing");
  const FirebirdClient& fb = LoadFbClient();
  // Single quotes in the mapped name are doubled for the SQL literal, so a file O'Brien.fdb
  // becomes 'O''Brien.fdb'. The Params lines are then appended unchecked as clauses of the
  // statement, not parsed as DPB lines.
  std::string sql = "CREATE DATABASE '" + ReplaceAll(MapDatabaseName(databaseName_), "'", "''") + "' ";
  for (const std::string& line : params_) sql += line + "\r\n";
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  // Both handles start at zero; the client library fills the database handle when the CREATE
  // DATABASE statement attaches to the new file.
  isc_tr_handle transaction = 0;
  fb.dsql_execute_immediate(status, &handle, &transaction, 0, sql.c_str(), static_cast<unsigned short>(sqlDialect_),
                            nullptr);
  CheckStatus(status);
  handle_ = handle;
  ReadDatabaseDialect();
}

void FirebirdDatabase::DropDatabase() {
  CheckConnected();
  EndTransactionsAndStatements();
  ISC_STATUS_ARRAY status{};
  LoadFbClient().drop_database(status, &handle_);
  // handle_ is cleared only on success, so a failed drop leaves the object connected, though its
  // transactions have already ended.
  CheckStatus(status);
  handle_ = 0;
  dbSqlDialect_ = 0;
}

void FirebirdDatabase::ExecuteImmediate(const std::string& sql, FirebirdTransaction& transaction) {
  CheckConnected();
  // A transaction started here stays active afterwards; the caller still has to commit or roll it
  // back.
  if (!transaction.InTransaction()) transaction.StartTransaction();
  ISC_STATUS_ARRAY status{};
  LoadFbClient().dsql_execute_immediate(status, &handle_, transaction.Handle(), 0, sql.c_str(),
                                        static_cast<unsigned short>(sqlDialect_), nullptr);
  CheckStatus(status);
}

// ------------------------------------------------------------- transaction

namespace {

// Describes one TPB name: Flag writes only the item byte and ignores any value, Number adds length
// 4 and a 32-bit integer, and Table adds a length byte and the table name.
struct TpbName {
  const char* name;
  int item;
  enum { Flag, Number, Table } kind;
};

constexpr TpbName kTpbNames[] = {
    {"consistency", isc_tpb_consistency, TpbName::Flag},
    {"concurrency", isc_tpb_concurrency, TpbName::Flag},
    {"shared", isc_tpb_shared, TpbName::Flag},
    {"protected", isc_tpb_protected, TpbName::Flag},
    {"exclusive", isc_tpb_exclusive, TpbName::Flag},
    {"wait", isc_tpb_wait, TpbName::Flag},
    {"nowait", isc_tpb_nowait, TpbName::Flag},
    {"read", isc_tpb_read, TpbName::Flag},
    {"write", isc_tpb_write, TpbName::Flag},
    {"lock_read", isc_tpb_lock_read, TpbName::Table},
    {"lock_write", isc_tpb_lock_write, TpbName::Table},
    {"verb_time", isc_tpb_verb_time, TpbName::Flag},
    {"commit_time", isc_tpb_commit_time, TpbName::Flag},
    {"ignore_limbo", isc_tpb_ignore_limbo, TpbName::Flag},
    {"read_committed", isc_tpb_read_committed, TpbName::Flag},
    {"autocommit", isc_tpb_autocommit, TpbName::Flag},
    {"rec_version", isc_tpb_rec_version, TpbName::Flag},
    {"no_rec_version", isc_tpb_no_rec_version, TpbName::Flag},
    {"restart_requests", isc_tpb_restart_requests, TpbName::Flag},
    {"no_auto_undo", isc_tpb_no_auto_undo, TpbName::Flag},
    {"lock_timeout", isc_tpb_lock_timeout, TpbName::Number},
};

}  // namespace

// The version byte is added only with the first real item, so no lines, blank lines or only
// "no_savepoint" give an empty block, which StartTransaction passes as a null pointer. Example:
// {"read_committed", "lock_timeout=5"} gives version, read_committed, lock_timeout, 4, 05 00 00
// 00.
std::string BuildTransactionParameterBlock(const std::vector<std::string>& params) {
  std::string block;
  for (const std::string& line : params) {
    std::string name, value;
    SplitParam(line, name, value);
    if (name.empty()) continue;
    name = DropPrefix(name, "isc_tpb_");
    if (name == "no_savepoint") continue;  // Firebird has no such switch
    const TpbName* found = nullptr;
    for (const TpbName& candidate : kTpbNames) {
      if (name == candidate.name) found = &candidate;
    }
    if (!found) throw FirebirdClientError("TPB Constant (" + name + ") is unknown");
    if (block.empty()) block += static_cast<char>(isc_tpb_version3);
    block += static_cast<char>(found->item);
    if (found->kind == TpbName::Number) {
      block += static_cast<char>(4);
      AppendInt32(block, ParseInt32(value, "TPB Constant (isc_tpb_" + name + ")"));
    } else if (found->kind == TpbName::Table) {
      // The table name is written as given, spaces included; an empty name, or one over the 255
      // bytes a length byte can hold, raises.
      if (value.empty() || value.size() > 255) {
        throw FirebirdClientError("TPB Constant (isc_tpb_" + name + ") needs a table name");
      }
      block += static_cast<char>(value.size());
      block += value;
    }
  }
  return block;
}

// Registers with the database through SetDefaultDatabase, so a null database leaves the
// transaction unregistered.
FirebirdTransaction::FirebirdTransaction(FirebirdDatabase* database) { SetDefaultDatabase(database); }

FirebirdTransaction::~FirebirdTransaction() {
  if (InTransaction()) {
    try {
      // Ends by the default action, so a transaction going out of scope commits unless its default
      // action is one of the rollback forms.
      EndTransaction(SafeAction(defaultAction_) ? TransactionAction::TACommit : TransactionAction::TARollback);
    } catch (const std::exception&) {
      // Nothing sensible is left to do while going away.
    }
  }
  // Statements that use this transaction are left without one, and then the database's set forgets
  // this transaction.
  for (FirebirdStatement* s : std::set<FirebirdStatement*>(statements_)) s->SetTransaction(nullptr);
  if (database_) database_->Detach(this);
}

void FirebirdTransaction::SetDefaultDatabase(FirebirdDatabase* database) {
  if (database == database_) return;
  // The active handle belongs to the current attachment, hence the check; otherwise registration
  // moves from the old database's set to the new one's.
  if (InTransaction()) throw FirebirdClientError("Cannot change database of an active transaction");
  if (database_) database_->Detach(this);
  database_ = database;
  if (database_) database_->Attach(this);
}

void FirebirdTransaction::CheckInTransaction() const {
  if (!InTransaction()) throw FirebirdClientError("Transaction is not active");
}

void FirebirdTransaction::StartTransaction() {
  if (InTransaction()) throw FirebirdClientError("Transaction is already active");
  if (!database_) throw FirebirdClientError("Database not assigned");
  database_->CheckConnected();
  std::string tpb = BuildTransactionParameterBlock(params_);
  // One entry of the array that start_multiple takes, one per database; this layer starts on
  // exactly one database, hence the count 1 below.
  struct Teb {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
  } teb{};
  teb.database = database_->Handle();
  teb.tpbLength = static_cast<int>(tpb.size());
  // An empty TPB goes out as a null pointer with length 0, so the library applies its defaults.
  teb.tpb = tpb.empty() ? nullptr : tpb.data();
  ISC_STATUS_ARRAY status{};
  isc_tr_handle handle = 0;
  LoadFbClient().start_multiple(status, &handle, 1, &teb);
  CheckStatus(status);
  // Stored only after success, so a failed start leaves InTransaction false.
  handle_ = handle;
}

void FirebirdTransaction::CloseCursors() {
  // Tells every statement that uses this transaction that its result set ends; EndTransaction
  // calls this only for a full commit or rollback.
  for (FirebirdStatement* s : std::set<FirebirdStatement*>(statements_)) s->TransactionEnded();
}

void FirebirdTransaction::EndTransaction(TransactionAction action) {
  CheckInTransaction();
  const FirebirdClient& fb = LoadFbClient();
  ISC_STATUS_ARRAY status{};
  // Cursors close before the server call, so they are closed even when the commit or rollback then
  // fails. On success the client library zeroes handle_ for commit and rollback, which makes
  // InTransaction false; the retaining forms leave it set.
  switch (action) {
    case TransactionAction::TACommit:
      CloseCursors();
      fb.commit_transaction(status, &handle_);
      break;
    case TransactionAction::TARollback:
      CloseCursors();
      fb.rollback_transaction(status, &handle_);
      break;
    case TransactionAction::TACommitRetaining:
      fb.commit_retaining(status, &handle_);
      break;
    case TransactionAction::TARollbackRetaining:
      fb.rollback_retaining(status, &handle_);
      break;
  }
  CheckStatus(status);
}

void FirebirdTransaction::Commit() { EndTransaction(TransactionAction::TACommit); }
void FirebirdTransaction::Rollback() { EndTransaction(TransactionAction::TARollback); }
void FirebirdTransaction::CommitRetaining() { EndTransaction(TransactionAction::TACommitRetaining); }
void FirebirdTransaction::RollbackRetaining() { EndTransaction(TransactionAction::TARollbackRetaining); }

void FirebirdTransaction::StartSavepoint(const std::string& name) {
  CheckInTransaction();
  // The name is concatenated into the statement unquoted and unescaped.
  database_->ExecuteImmediate("SAVEPOINT " + name, *this);
}

void FirebirdTransaction::ReleaseSavepoint(const std::string& name) {
  CheckInTransaction();
  database_->ExecuteImmediate("RELEASE SAVEPOINT " + name, *this);
}

void FirebirdTransaction::RollbackSavepoint(const std::string& name) {
  CheckInTransaction();
  database_->ExecuteImmediate("ROLLBACK TO SAVEPOINT " + name, *this);
}

void FirebirdTransaction::ExecuteBatch(const std::vector<std::string>& statements) {
  if (!database_) throw FirebirdClientError("Database not assigned");
  // An empty list does nothing and does not check the connection; otherwise the first statement
  // starts the transaction if needed, and the transaction stays active afterwards.
  for (const std::string& sql : statements) database_->ExecuteImmediate(sql, *this);
}

}  // namespace vanta
