/*
 * Wraps one DSQL statement of the Firebird client API: it rewrites ":NAME" parameters into "?"
 * placeholders, prepares the text on the database's attachment within the attached transaction,
 * and describes the output columns and input parameters into XSQLDA byte buffers. ExecQuery runs
 * Close, then starts the transaction when needed, then Prepare (which ends in Describe), then
 * BindInput, and then executes; Fetch and ReadRow turn each row into text and integer values that
 * the FieldAs readers return. Changing the text, database, transaction or parameter check frees
 * the server handle, so the next use prepares again. TransactionEnded and DatabaseGone are the
 * layer's hooks for a transaction that ends and an attachment that goes away.
 */
#include "database/firebird_statement.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "database/firebird_client.h"
#include "platform/date_time.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// The output descriptor starts with this many column slots; Describe builds a larger one when the
// server reports more columns (sqld > sqln).
constexpr short kInitialColumns = 20;
// FromIscDate subtracts this, so ISC day 15018 becomes DateTime 0.0 and day 15019 becomes 1.0.
constexpr int kIscDayOfDateTimeZero = 15018;  // 1899-12-30 counted from 1858-11-17, as ISC_DATE counts

// The pointer aims into the vector's storage, so it stops being valid once that vector is
// reassigned or cleared.
XSQLDA* Da(std::vector<char>& bytes) { return reinterpret_cast<XSQLDA*>(bytes.data()); }

// XSQLDA_LENGTH(n) is the header plus n XSQLVAR slots, zero-filled. sqln tells the client how many
// slots exist, and the server fills sqld with the count it needs.
std::vector<char> NewDa(short columns) {
  std::vector<char> bytes(XSQLDA_LENGTH(columns), 0);
  Da(bytes)->version = SQLDA_VERSION1;
  Da(bytes)->sqln = columns;
  return bytes;
}

// Letters, digits, '_' and '$' make up a parameter name after ':'. The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Maps the isc_info_sql_stmt_* code of the statement-type reply to StatementType. Any code not
// listed gives SQLUnknown.
StatementType TypeFromInfo(long code) {
  switch (code) {
    case isc_info_sql_stmt_select:
      return StatementType::SQLSelect;
    case isc_info_sql_stmt_insert:
      return StatementType::SQLInsert;
    case isc_info_sql_stmt_update:
      return StatementType::SQLUpdate;
    case isc_info_sql_stmt_delete:
      return StatementType::SQLDelete;
    case isc_info_sql_stmt_ddl:
      return StatementType::SQLDDL;
    case isc_info_sql_stmt_get_segment:
      return StatementType::SQLGetSegment;
    case isc_info_sql_stmt_put_segment:
      return StatementType::SQLPutSegment;
    case isc_info_sql_stmt_exec_procedure:
      return StatementType::SQLExecProcedure;
    case isc_info_sql_stmt_start_trans:
      return StatementType::SQLStartTransaction;
    case isc_info_sql_stmt_commit:
      return StatementType::SQLCommit;
    case isc_info_sql_stmt_rollback:
      return StatementType::SQLRollback;
    case isc_info_sql_stmt_select_for_upd:
      return StatementType::SQLSelectForUpdate;
    case isc_info_sql_stmt_set_generator:
      return StatementType::SQLSetGenerator;
    case isc_info_sql_stmt_savepoint:
      return StatementType::SQLSavePoint;
    default:
      return StatementType::SQLUnknown;
  }
}

// Decimal text of an integer scaled by 10^scale (scale <= 0), "," before
// the decimals, trailing zeros of the decimals dropped.
std::string ScaledText(std::int64_t value, short scale) {
  // A positive scale multiplies the value by appending zeros: 12 with scale 2 gives "1200", while
  // 0 stays "0".
  if (scale >= 0) {
    std::string text = std::to_string(value);
    return value == 0 ? text : text + std::string(scale, '0');
  }
  bool negative = value < 0;
  // The magnitude is taken in unsigned arithmetic, so the most negative int64 is negated without
  // overflow.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  auto decimals = static_cast<std::size_t>(-scale);
  // Zeros are padded in front so at least one whole digit remains. Value 5 with scale -3 becomes
  // "0005", split into "0" and "005", which gives "0,005". Value 12340 with scale -2 gives "123"
  // and "40", and then "123,4".
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string fraction = digits.substr(digits.size() - decimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = (negative ? "-" : "") + whole;
  return fraction.empty() ? text : text + "," + fraction;
}

// %.15g keeps up to 15 significant digits and drops trailing zeros. The point becomes a comma to
// match ScaledText, so 2.5 reads "2,5".
std::string FloatText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return ReplaceAll(buffer, ".", ",");
}

DateTime FromIscDate(ISC_DATE date) { return DateTime{static_cast<double>(date - kIscDayOfDateTimeZero)}; }
// ISC_TIME counts ten-thousandths of a second since midnight, and dividing by 864,000,000 gives
// the fraction of a day: 432,000,000 gives 0.5, which is noon.
double FromIscTime(ISC_TIME time) { return static_cast<double>(time) / (86400.0 * 10000.0); }

// Trims the text and skips one leading '+', which std::from_chars does not accept. The rest must
// be consumed whole and fit in int64: " 42 " gives 42, while "", "12a" and "1,5" raise with the
// untrimmed text.
std::int64_t ParseInteger(const std::string& text) {
  std::string trimmed = Trim(text);
  std::int64_t value = 0;
  const char* begin = trimmed.data();
  if (!trimmed.empty() && trimmed[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size()) {
    throw FirebirdClientError("'" + text + "' is not a valid integer value");
  }
  return value;
}

}  // namespace

// A single pass over the text. Quoted strings and identifiers, block comments and line comments
// are copied verbatim, so a ':' inside them is never taken as a parameter; an unterminated one is
// copied to the end. "where a = :A and b = ':B'" becomes "where a = ? and b = ':B'" with names
// {"A"}. A name that occurs twice is listed twice.
std::string ReplaceParameterNames(const std::string& sql, std::vector<std::string>& names) {
  names.clear();
  std::string out;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {  // quoted text or identifier, copied whole
      std::size_t close = sql.find(c, i + 1);
      close = close == std::string::npos ? n : close + 1;
      out.append(sql, i, close - i);
      i = close;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t close = sql.find("*/", i + 2);
      close = close == std::string::npos ? n : close + 2;
      out.append(sql, i, close - i);
      i = close;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // A line comment is copied up to, but not including, its newline; the newline is then copied
      // by the plain-character branch.
      std::size_t close = sql.find('\n', i);
      close = close == std::string::npos ? n : close;
      out.append(sql, i, close - i);
      i = close;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == '"') {
      std::size_t close = sql.find('"', i + 2);
      if (close == std::string::npos) close = n;
      names.push_back(sql.substr(i + 2, close - i - 2));
      out += '?';
      i = close == n ? n : close + 1;
    } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < n && IsNameChar(sql[end])) ++end;
      names.push_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Goes through SetDatabase, so the statement attaches to the database and picks up its default
// transaction.
FirebirdStatement::FirebirdStatement(FirebirdDatabase* database) { SetDatabase(database); }

// FreeHandle runs while database_ is still set, so the server handle can still be dropped.
// Detaching afterwards leaves the transaction and database without a pointer to this object.
FirebirdStatement::~FirebirdStatement() {
  FreeHandle();
  if (transaction_) transaction_->Detach(this);
  if (database_) database_->Detach(this);
}

// The handle is freed before switching, because it was allocated on the old attachment. A
// transaction that is already set is kept; only a statement without one takes the database's
// default.
void FirebirdStatement::SetDatabase(FirebirdDatabase* database) {
  if (database == database_) return;
  FreeHandle();
  if (database_) database_->Detach(this);
  database_ = database;
  if (database_) {
    database_->Attach(this);
    if (!transaction_ && database_->DefaultTransaction()) {
      SetTransaction(database_->DefaultTransaction());
    }
  }
}

// Freeing the handle makes the next use prepare again under the new transaction.
void FirebirdStatement::SetTransaction(FirebirdTransaction* transaction) {
  if (transaction == transaction_) return;
  FreeHandle();
  if (transaction_) transaction_->Detach(this);
  transaction_ = transaction;
  if (transaction_) transaction_->Attach(this);
}

// The handle is freed and parameter values and names are cleared even when the text is unchanged.
void FirebirdStatement::SetSQL(const std::string& text) {
  FreeHandle();
  sql_ = text;
  params_.clear();
  paramNames_.clear();
}

// The flag decides the text sent to the server, so a statement prepared under the old setting must
// be dropped.
void FirebirdStatement::SetParamCheck(bool on) {
  if (on == paramCheck_) return;
  FreeHandle();
  paramCheck_ = on;
}

// The database is checked before the transaction, and only then is the database asked to check its
// connection.
void FirebirdStatement::CheckAssigned() const {
  if (!database_) throw FirebirdClientError("Database not assigned");
  if (!transaction_) throw FirebirdClientError("Transaction not assigned");
  database_->CheckConnected();
}

// transaction_ must be set; every caller runs CheckAssigned first.
void FirebirdStatement::StartTransactionIfNeeded() {
  if (!transaction_->InTransaction()) transaction_->StartTransaction();
}

// Allocates a handle, then prepares with a 20-slot output descriptor. stmt_ is set only after
// success, so Prepared() stays false when preparation fails. Names from ReplaceParameterNames are
// kept only for a prepared statement.
void FirebirdStatement::Prepare() {
  if (Prepared()) return;
  CheckAssigned();
  if (Trim(sql_).empty()) throw FirebirdClientError("SQL text is empty");
  StartTransactionIfNeeded();
  std::vector<std::string> names;
  std::string text = paramCheck_ ? ReplaceParameterNames(sql_, names) : sql_;
  const FirebirdClient& fb = LoadFbClient();
  ISC_STATUS_ARRAY status{};
  isc_stmt_handle stmt = 0;
  fb.dsql_allocate_statement(status, database_->Handle(), &stmt);
  CheckStatus(status);
  outDa_ = NewDa(kInitialColumns);
  fb.dsql_prepare(status, transaction_->Handle(), &stmt, 0, text.c_str(),
                  static_cast<unsigned short>(database_->SQLDialect()), Da(outDa_));
  // The status vector holds an error. The new handle is dropped before raising so it does not
  // leak, and the status of that drop is ignored so the prepare error is the one reported.
  if (status[0] == 1 && status[1] != 0) {
    ISC_STATUS_ARRAY ignored{};
    fb.dsql_free_statement(ignored, &stmt, DSQL_drop);
    CheckStatus(status);
  }
  stmt_ = stmt;
  paramNames_ = std::move(names);
  try {
    // When Describe fails, the handle is freed so the next call prepares from scratch rather than
    // using half-built descriptors.
    Describe();
  } catch (...) {
    FreeHandle();
    throw;
  }
}

// Reads the statement type, then sets up the output and input descriptors. The type reply is the
// item byte, a 2-byte length and the value, and vax_integer decodes each part. A reply that does
// not start with the item leaves the type SQLUnknown.
void FirebirdStatement::Describe() {
  const FirebirdClient& fb = LoadFbClient();
  ISC_STATUS_ARRAY status{};
  // Statement type.
  const char typeItem[] = {isc_info_sql_stmt_type};
  char info[32] = {};
  fb.dsql_sql_info(status, &stmt_, sizeof typeItem, typeItem, sizeof info, info);
  CheckStatus(status);
  type_ = StatementType::SQLUnknown;
  if (info[0] == isc_info_sql_stmt_type) {
    short length = static_cast<short>(fb.vax_integer(info + 1, 2));
    type_ = TypeFromInfo(fb.vax_integer(info + 3, length));
  }
  // Output columns.
  if (Da(outDa_)->sqld > Da(outDa_)->sqln) {
    outDa_ = NewDa(Da(outDa_)->sqld);
    fb.dsql_describe(status, &stmt_, SQLDA_VERSION1, Da(outDa_));
    CheckStatus(status);
  }
  XSQLDA* out = Da(outDa_);
  columns_.clear();
  // Each column's sqldata and sqlind point into outBuffers_ and outNulls_. These vectors must not
  // be resized while the descriptor is in use, which is why FreeHandle clears them together with
  // outDa_.
  outBuffers_.assign(out->sqld, {});
  outNulls_.assign(out->sqld, 0);
  for (int i = 0; i < out->sqld; ++i) {
    XSQLVAR& var = out->sqlvar[i];
    // A column's name is its alias when it has one, and otherwise its field name.
    columns_.emplace_back(var.aliasname_length > 0 ? std::string(var.aliasname, var.aliasname_length)
                                                   : std::string(var.sqlname, var.sqlname_length));
    // The extra 2 bytes hold the length prefix that comes before the data of an SQL_VARYING
    // column. A SQL_NULL column carries no data, so it gets 2 bytes.
    std::size_t size = static_cast<std::size_t>(var.sqllen) + 2;
    if ((var.sqltype & ~1) == SQL_NULL) size = 2;
    outBuffers_[i].assign(size, 0);
    var.sqldata = outBuffers_[i].data();
    var.sqlind = &outNulls_[i];
    var.sqltype |= 1;  // always ask for the null flag
  }
  // Input parameters.
  inDa_ = NewDa(1);
  fb.dsql_describe_bind(status, &stmt_, SQLDA_VERSION1, Da(inDa_));
  CheckStatus(status);
  if (Da(inDa_)->sqld > Da(inDa_)->sqln) {
    inDa_ = NewDa(Da(inDa_)->sqld);
    fb.dsql_describe_bind(status, &stmt_, SQLDA_VERSION1, Da(inDa_));
    CheckStatus(status);
  }
  // A resize keeps the values already at lower indexes, so values set before a re-preparation
  // (after SetTransaction, say) are kept; new slots are nullopt, that is, null.
  params_.resize(static_cast<std::size_t>(Da(inDa_)->sqld));
}

// SQLType and ParamCount prepare on demand, so they can raise the same errors as Prepare.
StatementType FirebirdStatement::SQLType() {
  Prepare();
  return type_;
}

int FirebirdStatement::ParamCount() {
  Prepare();
  return Da(inDa_)->sqld;
}

void FirebirdStatement::SetParam(int index, std::optional<std::string> value) {
  // The range check calls ParamCount, so it prepares first.
  if (index < 0 || index >= ParamCount()) {
    throw FirebirdClientError("Parameter index " + std::to_string(index) + " out of range");
  }
  params_[static_cast<std::size_t>(index)] = std::move(value);
}

// Every matching name is set, compared without regard to case. Names exist only when parameter
// recognition was on at preparation; otherwise every name raises "not found".
void FirebirdStatement::SetParamByName(const std::string& name, std::optional<std::string> value) {
  Prepare();
  bool found = false;
  for (std::size_t i = 0; i < paramNames_.size() && i < params_.size(); ++i) {
    if (SameText(paramNames_[i], name)) {
      params_[i] = value;
      found = true;
    }
  }
  if (!found) throw FirebirdClientError("Parameter " + name + " not found");
}

// Every parameter is rebound as nullable text. sqldata points straight into the strings held in
// params_, so these must stay unchanged until the execute that follows.
void FirebirdStatement::BindInput() {
  XSQLDA* in = Da(inDa_);
  inNulls_.assign(static_cast<std::size_t>(in->sqld), 0);
  for (int i = 0; i < in->sqld; ++i) {
    XSQLVAR& var = in->sqlvar[i];
    const std::optional<std::string>& value = params_[static_cast<std::size_t>(i)];
    // Values longer than 32765 bytes are refused before their size is cast to the 16-bit sqllen.
    if (value && value->size() > 32765) {
      throw FirebirdClientError("Parameter " + std::to_string(i) + " is too long");
    }
    // Every value goes as text in the connection's character set; the server
    // converts it to the parameter's type.
    var.sqltype = SQL_TEXT + 1;
    var.sqlsubtype = 0;
    var.sqlscale = 0;
    var.sqllen = value ? static_cast<ISC_SHORT>(value->size()) : 0;
    var.sqldata = value ? const_cast<char*>(value->data()) : nullptr;
    // A null value is sent with indicator -1, length 0 and no data.
    inNulls_[static_cast<std::size_t>(i)] = value ? 0 : -1;
    var.sqlind = &inNulls_[static_cast<std::size_t>(i)];
  }
}

// CheckAssigned comes first, so a missing transaction raises before StartTransactionIfNeeded uses
// it. Close releases any previous cursor on the handle before it runs again. Then one of three
// paths: a select opens a cursor and fetches the first row; a procedure with outputs gets its one
// row straight into the output descriptor; anything else only executes, which leaves Open() false
// and Eof() true.
void FirebirdStatement::ExecQuery() {
  CheckAssigned();
  Close();
  StartTransactionIfNeeded();
  Prepare();
  BindInput();
  const FirebirdClient& fb = LoadFbClient();
  ISC_STATUS_ARRAY status{};
  // A statement without parameters passes no input descriptor.
  XSQLDA* in = Da(inDa_)->sqld > 0 ? Da(inDa_) : nullptr;
  auto dialect = static_cast<unsigned short>(database_->SQLDialect());
  if (type_ == StatementType::SQLSelect || type_ == StatementType::SQLSelectForUpdate) {
    fb.dsql_execute(status, transaction_->Handle(), &stmt_, dialect, in);
    CheckStatus(status);
    cursorOpen_ = true;
    open_ = true;
    Fetch();
  } else if (type_ == StatementType::SQLExecProcedure && FieldCount() > 0) {
    // No cursor exists here; cursorOpen_ stays false, so Next ends the result after this row.
    fb.dsql_execute2(status, transaction_->Handle(), &stmt_, dialect, in, Da(outDa_));
    CheckStatus(status);
    open_ = true;
    eof_ = false;
    ReadRow();
  } else {
    fb.dsql_execute(status, transaction_->Handle(), &stmt_, dialect, in);
    CheckStatus(status);
  }
}

void FirebirdStatement::Fetch() {
  ISC_STATUS_ARRAY status{};
  // dsql_fetch returns 100 when no rows remain. The row is then cleared, so the field readers give
  // "" and 0. Any other failure raises and leaves eof_ unchanged.
  ISC_STATUS result = LoadFbClient().dsql_fetch(status, &stmt_, SQLDA_VERSION1, Da(outDa_));
  if (result == 100) {
    eof_ = true;
    rowText_.clear();
    rowInt_.clear();
    return;
  }
  CheckStatus(status);
  eof_ = false;
  ReadRow();
}

// Does nothing at Eof. A procedure's output row has no successor, so Next simply ends it.
void FirebirdStatement::Next() {
  if (!open_) throw FirebirdClientError("Result set is not open");
  if (eof_) return;
  if (!cursorOpen_) {  // the single output row of a procedure
    eof_ = true;
    rowText_.clear();
    rowInt_.clear();
    return;
  }
  Fetch();
}

// Rebuilds the current row from the output buffers. A null column keeps nullopt in both vectors.
// Integer columns of scale 0 also go to rowInt_, so FieldAsInteger needs no parsing. Scaled
// columns are stored only as text: 12345 at scale -2 reads "123,45".
void FirebirdStatement::ReadRow() {
  const FirebirdClient& fb = LoadFbClient();
  XSQLDA* out = Da(outDa_);
  rowText_.assign(static_cast<std::size_t>(out->sqld), std::nullopt);
  rowInt_.assign(static_cast<std::size_t>(out->sqld), std::nullopt);
  for (int i = 0; i < out->sqld; ++i) {
    const XSQLVAR& var = out->sqlvar[i];
    if (*var.sqlind < 0) continue;
    const char* data = var.sqldata;
    std::string text;
    std::optional<std::int64_t> integer;
    auto scaled = [&](std::int64_t value) {
      if (var.sqlscale == 0) integer = value;
      text = ScaledText(value, var.sqlscale);
    };
    switch (var.sqltype & ~1) {
      case SQL_TEXT:
        // Fixed-length text is read at its full declared length, padding included.
        text.assign(data, static_cast<std::size_t>(var.sqllen));
        break;
      case SQL_VARYING: {
        short length = 0;
        // A VARYING value is a 2-byte length followed by that many bytes.
        std::memcpy(&length, data, sizeof length);
        text.assign(data + 2, static_cast<std::size_t>(length));
        break;
      }
      case SQL_SHORT: {
        short v;
        std::memcpy(&v, data, sizeof v);
        scaled(v);
        break;
      }
      case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, data, sizeof v);
        scaled(v);
        break;
      }
      case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, data, sizeof v);
        scaled(v);
        break;
      }
      case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, sizeof v);
        text = FloatText(v);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        text = FloatText(v);
        break;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof v);
        text = ShortDateString(FromIscDate(v));
        break;
      }
      case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        text = LongTimeString(DateTime{FromIscTime(v)});
        break;
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        DateTime t{FromIscDate(v.timestamp_date).value + FromIscTime(v.timestamp_time)};
        text = ShortDateString(t) + " " + LongTimeString(t);
        break;
      }
      case SQL_BOOLEAN:
        // Any nonzero byte reads "True".
        text = *data ? "True" : "False";
        break;
      // The blob id from the row is opened in the statement's own transaction and read in segments
      // of up to 8192 bytes. isc_segment marks a partial segment that still carries data, so the
      // loop goes on; any other nonzero result ends it.
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = 0;
        fb.open_blob2(status, database_->Handle(), transaction_->Handle(), &blob, &id, 0, nullptr);
        CheckStatus(status);
        char segment[8192];
        for (;;) {
          unsigned short got = 0;
          ISC_STATUS result = fb.get_segment(status, &blob, &got, sizeof segment, segment);
          if (result != 0 && result != isc_segment) break;
          text.append(segment, got);
        }
        // End of blob and partial segment are normal endings. The blob is closed before any other
        // error is raised, and the status of that close is ignored.
        bool failed = status[1] != 0 && status[1] != isc_segstr_eof && status[1] != isc_segment;
        ISC_STATUS_ARRAY closeStatus{};
        fb.close_blob(closeStatus, &blob);
        if (failed) CheckStatus(status);
        break;
      }
      case SQL_NULL:
        // continue skips the assignments below, so the column reads as null.
        continue;
      default:
        // Any type not listed, including arrays, reads as this fixed text.
        text = "(ARRAY)";
        break;
    }
    rowText_[static_cast<std::size_t>(i)] = std::move(text);
    rowInt_[static_cast<std::size_t>(i)] = integer;
  }
}

// DSQL_close ends only the cursor and keeps the prepared handle for the next execution. eof_ is
// set to true, so field reads return "" and 0 after closing.
void FirebirdStatement::Close() {
  if (cursorOpen_ && stmt_ != 0) {
    ISC_STATUS_ARRAY status{};
    // Fails only when the cursor is already gone (its transaction ended).
    LoadFbClient().dsql_free_statement(status, &stmt_, DSQL_close);
  }
  cursorOpen_ = false;
  open_ = false;
  eof_ = true;
  rowText_.clear();
  rowInt_.clear();
}

// The handle is dropped on the server only while the database is still connected; otherwise it is
// just forgotten. The descriptors are cleared together with the buffers they point to. params_ and
// paramNames_ are kept, so values survive re-preparation.
void FirebirdStatement::FreeHandle() {
  Close();
  if (stmt_ != 0) {
    if (database_ && database_->Connected()) {
      ISC_STATUS_ARRAY status{};
      LoadFbClient().dsql_free_statement(status, &stmt_, DSQL_drop);
    }
    stmt_ = 0;
  }
  columns_.clear();
  outBuffers_.clear();
  outNulls_.clear();
  outDa_.clear();
  inDa_.clear();
  type_ = StatementType::SQLUnknown;
}

// Only the cursor is closed; the prepared handle stays for the next transaction.
void FirebirdStatement::TransactionEnded() { Close(); }

// cursorOpen_ and stmt_ are zeroed before FreeHandle, so neither Close nor FreeHandle calls the
// client on the released attachment. database_ is cleared without Detach.
void FirebirdStatement::DatabaseGone() {
  cursorOpen_ = false;
  stmt_ = 0;  // released with the attachment
  FreeHandle();
  database_ = nullptr;
}

// columns_ is empty until Prepare, so before it every index raises.
std::string FirebirdStatement::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw FirebirdClientError("Field index " + std::to_string(index) + " out of range");
  }
  return columns_[static_cast<std::size_t>(index)];
}

// With duplicate names, the first matching column wins.
int FirebirdStatement::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (SameText(columns_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

int FirebirdStatement::ColumnIndexOrRaise(const std::string& name) const {
  int index = FieldIndex(name);
  if (index < 0) throw FirebirdClientError("Field " + name + " not found");
  return index;
}

bool FirebirdStatement::FieldIsNull(const std::string& name) const {
  auto index = static_cast<std::size_t>(ColumnIndexOrRaise(name));
  // A row at Eof counts as null, as does a null value.
  return eof_ || !rowText_[index].has_value();
}

std::string FirebirdStatement::FieldAsString(int index) const {
  FieldName(index);  // range check
  if (eof_) return {};
  return rowText_[static_cast<std::size_t>(index)].value_or(std::string());
}

// Null gives 0. Unscaled integer columns come from rowInt_; anything else is parsed from its text,
// so "123,45" or a date raises and " 42 " gives 42.
std::int64_t FirebirdStatement::FieldAsInteger(int index) const {
  FieldName(index);
  if (eof_) return 0;
  const auto i = static_cast<std::size_t>(index);
  if (!rowText_[i]) return 0;
  if (rowInt_[i]) return *rowInt_[i];
  return ParseInteger(*rowText_[i]);
}

std::string FirebirdStatement::FieldAsString(const std::string& name) const {
  return FieldAsString(ColumnIndexOrRaise(name));
}

std::int64_t FirebirdStatement::FieldAsInteger(const std::string& name) const {
  return FieldAsInteger(ColumnIndexOrRaise(name));
}

// The isc_info_sql_records reply is the item byte and a 2-byte total length, followed by
// sub-items, each a code, a 2-byte length and a value; p starts at info + 3, past that header.
// Insert, update and delete counts are summed and select counts skipped: 0, 3 and 0 give 3. The
// loop stops at isc_info_end or at the buffer's end, and an unprepared statement gives 0.
std::int64_t FirebirdStatement::RowsAffected() {
  if (!Prepared()) return 0;
  const FirebirdClient& fb = LoadFbClient();
  const char item[] = {isc_info_sql_records};
  char info[128] = {};
  ISC_STATUS_ARRAY status{};
  fb.dsql_sql_info(status, &stmt_, sizeof item, item, sizeof info, info);
  CheckStatus(status);
  if (info[0] != isc_info_sql_records) return 0;
  std::int64_t total = 0;
  const char* p = info + 3;
  const char* end = info + sizeof info;
  while (p < end && *p != isc_info_end) {
    char code = *p;
    short length = static_cast<short>(fb.vax_integer(p + 1, 2));
    long count = fb.vax_integer(p + 3, length);
    if (code == isc_info_req_insert_count || code == isc_info_req_update_count || code == isc_info_req_delete_count) {
      total += count;
    }
    p += 3 + length;
  }
  return total;
}

}  // namespace vanta
