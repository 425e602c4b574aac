#pragma once

#include <ibase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/firebird_database.h"

// A statement on a Firebird database: text, optional input parameters,
// execution, and the rows of a result set read one at a time.
namespace vanta {

// The kind of a prepared statement, as the server reports it.
enum class StatementType {
  SQLUnknown,
  SQLSelect,
  SQLInsert,
  SQLUpdate,
  SQLDelete,
  SQLDDL,
  SQLGetSegment,
  SQLPutSegment,
  SQLExecProcedure,
  SQLStartTransaction,
  SQLCommit,
  SQLRollback,
  SQLSelectForUpdate,
  SQLSetGenerator,
  SQLSavePoint
};

class FirebirdStatement {
 public:
  explicit FirebirdStatement(FirebirdDatabase* database = nullptr);
  ~FirebirdStatement();
  FirebirdStatement(const FirebirdStatement&) = delete;
  FirebirdStatement& operator=(const FirebirdStatement&) = delete;

  // Giving a database also gives its DefaultTransaction when the statement
  // has no transaction yet. Changing either releases the prepared statement.
  FirebirdDatabase* Database() const { return database_; }
  void SetDatabase(FirebirdDatabase* database);
  FirebirdTransaction* Transaction() const { return transaction_; }
  void SetTransaction(FirebirdTransaction* transaction);

  // The statement text. Setting it closes the result set and releases the
  // prepared statement.
  const std::string& SQL() const { return sql_; }
  void SetSQL(const std::string& text);

  // Parameter recognition (on at creation): ":NAME" outside quotes and
  // comments becomes a "?" placeholder and NAME a parameter name. Off, the
  // text goes to the server as written (":I" in a trigger body).
  void SetParamCheck(bool on);

  // Prepares with the database's client dialect (nothing when prepared).
  // Starts the transaction when it is not active. Raises "Database not
  // assigned", "Transaction not assigned", "Database not open", "SQL text is
  // empty" or the server's error.
  void Prepare();
  bool Prepared() const { return stmt_ != 0; }
  StatementType SQLType();  // prepares when needed

  // Input parameters, by position (0-based, in text order) after Prepare.
  // Values are text (the server converts them to the column's type) or null;
  // a parameter never set is sent as null. Values survive re-execution and
  // are cleared by SetSQL.
  int ParamCount();
  std::vector<std::string> ParamNames() const { return paramNames_; }  // with ParamCheck
  void SetParam(int index, std::optional<std::string> value);
  // Sets every parameter named `name` (compared without regard to case).
  // Raises "Parameter <name> not found".
  void SetParamByName(const std::string& name, std::optional<std::string> value);

  // Executes: starts the transaction when not active, prepares when needed.
  // A select opens its result set positioned on the first row (Eof when
  // there is none); an executable procedure fills the one output row.
  void ExecQuery();
  // Open result set (or procedure output row).
  bool Open() const { return open_; }
  // True when the result set is past its last row or not open.
  bool Eof() const { return eof_; }
  // Moves to the next row; Eof after the last. Raises "Result set is not
  // open" when closed.
  void Next();
  // Closes the result set; the transaction stays active.
  void Close();
  // Releases the server's statement handle (Close included).
  void FreeHandle();

  // Output columns of the prepared statement.
  int FieldCount() const { return static_cast<int>(columns_.size()); }
  std::string FieldName(int index) const;
  // Index of a column by name, without regard to case; -1 when absent.
  int FieldIndex(const std::string& name) const;
  // Value of a column of the current row. Unknown column: "Field <name> not
  // found". When Eof (an empty result), or the value is null, text reads ""
  // and an integer reads 0. Text of numbers: decimal, "," before decimals;
  // of dates "dd/mm/yyyy", times "hh:mm:ss", time stamps both with a blank;
  // a blob read whole. An integer read of text that is not an integer
  // raises "'<text>' is not a valid integer value".
  bool FieldIsNull(const std::string& name) const;
  std::string FieldAsString(const std::string& name) const;
  std::int64_t FieldAsInteger(const std::string& name) const;
  std::string FieldAsString(int index) const;
  std::int64_t FieldAsInteger(int index) const;

  // Rows changed by the last insert, update or delete.
  std::int64_t RowsAffected();

  // For the layer: the transaction ends (cursor closed) / the database goes.
  void TransactionEnded();
  void DatabaseGone();

 private:
  void CheckAssigned() const;
  void StartTransactionIfNeeded();
  void Describe();
  void BindInput();
  void Fetch();
  void ReadRow();
  int ColumnIndexOrRaise(const std::string& name) const;

  FirebirdDatabase* database_ = nullptr;
  FirebirdTransaction* transaction_ = nullptr;
  std::string sql_;
  bool paramCheck_ = true;
  std::vector<std::string> paramNames_;
  isc_stmt_handle stmt_ = 0;
  StatementType type_ = StatementType::SQLUnknown;
  bool open_ = false;
  bool eof_ = true;
  bool cursorOpen_ = false;
  // Output and input descriptors (XSQLDA bytes) and the buffers they point to.
  std::vector<char> outDa_;
  std::vector<char> inDa_;
  std::vector<std::string> columns_;
  std::vector<std::vector<char>> outBuffers_;
  std::vector<short> outNulls_;
  std::vector<std::optional<std::string>> params_;
  std::vector<short> inNulls_;
  // The current row: text of every column (empty when null) and the value of
  // integer columns.
  std::vector<std::optional<std::string>> rowText_;
  std::vector<std::optional<std::int64_t>> rowInt_;
};

// Replaces ":NAME" parameters outside quotes and comments by "?" and returns
// the names in order. ("::" and ":" followed by no name are left alone.)
std::string ReplaceParameterNames(const std::string& sql, std::vector<std::string>& names);

}  // namespace vanta
