/*
 * Implements the two drivers behind AliasDatabase: one over the Firebird layer of
 * firebird_database.h and one over MariaDB Connector/C prepared statements, each made by its
 * factory at the end. Both turn driver failures into AliasDatabaseError with the driver's text and
 * return column names plus rows of optional strings, NULL as std::nullopt. The Firebird backend
 * runs each statement in its one transaction and ends that transaction at once. The MariaDB
 * backend owns one connection; Run prepares a fresh statement and buffers its whole result, while
 * ReadFirstField leaves it unbuffered and reads the first field piece by piece.
 */
#include "database/alias_backends.h"

#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "database/mariadb_connect.h"
#include "platform/aliases.h"
#include "platform/strings.h"

namespace vanta {
namespace {

constexpr MariadbTimeouts kCatalogueTimeouts{std::chrono::seconds(5), std::chrono::seconds(120)};
// Bytes bound per column for each fetched row; a longer field is fetched again whole, so a
// 300-byte text arrives cut to 256 bytes and is then read at its full 300.
constexpr unsigned long kInitialFieldBuffer = 256;

// ---------------------------------------------------------------- Firebird

class FirebirdBackend : public AliasDatabase::Backend {
 public:
  // Connects during construction, so an existing backend is attached; the default transaction is
  // set before Open so statements have one to run in, and any FirebirdError becomes
  // AliasDatabaseError with the same message.
  FirebirdBackend(const std::vector<std::string>& alias, const std::string& user, const std::string& password) {
    try {
      db_.SetDatabaseName(ParamValue(alias, "SERVER NAME"));
      db_.Params() = {"user_name=" + user, "password=" + password};
      std::string dialect = Trim(ParamValue(alias, "SQLDIALECT"));
      // An absent or blank SQLDIALECT gives dialect 1; otherwise the text goes through atoi, so
      // "3" gives 3.
      db_.SetSQLDialect(dialect.empty() ? 1 : std::atoi(dialect.c_str()));
      db_.SetDefaultTransaction(&transaction_);
      db_.Open();
    } catch (const FirebirdError& e) {
      throw AliasDatabaseError(e.Message());
    }
  }

  // Every field is copied as text, with NULL as std::nullopt, so the result outlives the
  // statement. The shared transaction is committed after the rows are read.
  AliasDatabase::Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& params) override {
    AliasDatabase::Result result;
    try {
      FirebirdStatement statement(&db_);
      statement.SetParamCheck(false);
      statement.SetSQL(sql);
      for (std::size_t i = 0; i < params.size(); ++i) statement.SetParam(static_cast<int>(i), params[i]);
      statement.ExecQuery();
      for (int i = 0; i < statement.FieldCount(); ++i) result.columns.push_back(statement.FieldName(i));
      while (statement.Open() && !statement.Eof()) {
        auto& row = result.rows.emplace_back();
        for (int i = 0; i < statement.FieldCount(); ++i) {
          if (statement.FieldIsNull(statement.FieldName(i))) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(statement.FieldAsString(i));
          }
        }
        statement.Next();
      }
      statement.Close();
      transaction_.Commit();
    } catch (const FirebirdError& e) {
      // Rolls back only a started transaction, and swallows a failing rollback so the caller gets
      // the statement's error.
      if (transaction_.InTransaction()) {
        try {
          transaction_.Rollback();
        } catch (const FirebirdError&) {
          // The statement's error is the one to report.
        }
      }
      throw AliasDatabaseError(e.Message());
    }
    return result;
  }

  bool Alive() override {
    try {
      // A real round trip through Run, so a dropped connection shows up as a statement error,
      // which also rolls the transaction back.
      Run("select 1 from rdb$database", {});
      return true;
    } catch (const AliasDatabaseError&) {
      return false;
    }
  }

 private:
  FirebirdDatabase db_;
  FirebirdTransaction transaction_;
};

// ----------------------------------------------------------------- MariaDB

class MariadbBackend : public AliasDatabase::Backend {
 public:
  MariadbBackend(const std::vector<std::string>& alias, const std::string& user, const std::string& password) {
    std::string error;
    mysql_ = ConnectMariadb(alias, user, password, kCatalogueTimeouts, error);
    // ConnectMariadb reports failure as a null handle plus text, raised with kConnectionRefused so
    // it can be told apart from a statement error.
    if (mysql_ == nullptr) throw AliasDatabaseError(error, ErrorCode::kConnectionRefused);
  }

  ~MariadbBackend() override { mysql_close(mysql_); }

  // Automatic reconnection stays off: a ping on a connection that the server
  // closed fails instead of quietly opening a new session.
  bool Alive() override { return mysql_ping(mysql_) == 0; }

  AliasDatabase::Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& params) override {
    // The Statement guard closes the handle on every path, including an exception from Execute or
    // while reading rows.
    Statement statement(mysql_);
    Execute(statement.stmt, sql, params);
    return StoredResult(statement.stmt);
  }

  // The row is read unbuffered: the client library holds it once, in its
  // receive buffer, and the field is copied from there piece by piece.
  void ReadFirstField(const std::string& sql, const std::vector<std::optional<std::string>>& params,
                      const std::function<void(AliasFieldReader*)>& use) override {
    Statement statement(mysql_);
    MYSQL_STMT* stmt = statement.stmt;
    Execute(stmt, sql, params);
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    // A statement with no result set still calls `use`, with nullptr.
    if (!meta) return use(nullptr);
    const unsigned count = mysql_num_fields(meta);
    mysql_free_result(meta);
    // Output binds have no buffer, only length, null and error slots, so the fetch learns each
    // field's size and nullness without copying text.
    std::vector<MYSQL_BIND> out(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), errors(count);
    for (unsigned i = 0; i < count; ++i) {
      out[i] = MYSQL_BIND{};
      out[i].buffer_type = MYSQL_TYPE_STRING;  // no buffer: every field is read by Read
      out[i].length = &lengths[i];
      out[i].is_null = &nulls[i];
      out[i].error = &errors[i];
    }
    Check(stmt, mysql_stmt_bind_result(stmt, out.data()));
    // With zero-length buffers a non-empty field makes the fetch return MYSQL_DATA_TRUNCATED,
    // which is neither 1 nor MYSQL_NO_DATA, so the row counts as fetched.
    const int status = mysql_stmt_fetch(stmt);
    if (status == 1) throw AliasDatabaseError(mysql_stmt_error(stmt));
    // count is tested before nulls[0], so an empty bind array is never indexed.
    if (status == MYSQL_NO_DATA || count == 0 || nulls[0]) return use(nullptr);
    // The reader lives only during `use`; afterwards the Statement destructor closes the handle
    // and discards any rows not read.
    FieldReader reader(stmt, lengths[0]);
    use(&reader);
  }

 private:
  // A statement handle, closed (with any rows not read) when it goes.
  struct Statement {
    explicit Statement(MYSQL* mysql) : stmt(mysql_stmt_init(mysql)) {
      if (!stmt) throw AliasDatabaseError(mysql_error(mysql));
    }
    ~Statement() { mysql_stmt_close(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    MYSQL_STMT* stmt;
  };

  // The first field of the row in hand of an unbuffered statement.
  class FieldReader : public AliasFieldReader {
   public:
    FieldReader(MYSQL_STMT* stmt, unsigned long length) : stmt_(stmt), length_(length) {}
    std::size_t Length() const override { return length_; }
    // Clips the request to what remains and fetches that slice of column 0 straight into `buffer`;
    // a 1000-byte field with offset 900 and size 256 gives wanted 100.
    std::size_t Read(std::size_t offset, char* buffer, std::size_t size) override {
      if (offset >= length_ || size == 0) return 0;
      const std::size_t wanted = std::min(size, length_ - offset);
      unsigned long length = 0;
      my_bool error = 0;
      MYSQL_BIND bind{};
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = buffer;
      bind.buffer_length = wanted;
      bind.length = &length;
      bind.error = &error;
      Check(stmt_, mysql_stmt_fetch_column(stmt_, &bind, 0, offset));
      return wanted;
    }

   private:
    MYSQL_STMT* stmt_;
    std::size_t length_;
  };

  static void Check(MYSQL_STMT* stmt, int status) {
    if (status != 0) throw AliasDatabaseError(mysql_stmt_error(stmt));
  }

  // The placeholder count is checked before binding, so a mismatch fails naming both counts. Each
  // parameter is bound as a string pointing at the caller's text, NULL via is_null; the bind
  // vectors live until mysql_stmt_execute has read them.
  static void Execute(MYSQL_STMT* stmt, const std::string& sql,
                      const std::vector<std::optional<std::string>>& params) {
    Check(stmt, mysql_stmt_prepare(stmt, sql.data(), sql.size()));
    if (mysql_stmt_param_count(stmt) != params.size()) {
      throw AliasDatabaseError("The statement has " + std::to_string(mysql_stmt_param_count(stmt)) + " parameters; " +
                               std::to_string(params.size()) + " given");
    }
    std::vector<MYSQL_BIND> in(params.size());
    std::vector<my_bool> inNull(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      in[i] = MYSQL_BIND{};
      in[i].buffer_type = MYSQL_TYPE_STRING;
      inNull[i] = params[i] ? 0 : 1;
      in[i].is_null = &inNull[i];
      if (params[i]) {
        in[i].buffer = const_cast<char*>(params[i]->data());
        in[i].buffer_length = params[i]->size();
      }
    }
    if (!in.empty()) Check(stmt, mysql_stmt_bind_param(stmt, in.data()));
    Check(stmt, mysql_stmt_execute(stmt));
  }

  // Column names are copied before the metadata is freed, since the names belong to it.
  // mysql_stmt_store_result buffers the whole result client-side, so a long column can be fetched
  // again after its row.
  static AliasDatabase::Result StoredResult(MYSQL_STMT* stmt) {
    AliasDatabase::Result result;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta) return result;  // no result rows
    const unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (unsigned i = 0; i < count; ++i) result.columns.emplace_back(fields[i].name);
    mysql_free_result(meta);

    std::vector<MYSQL_BIND> out(count);
    std::vector<std::string> buffers(count, std::string(kInitialFieldBuffer, '\0'));
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), errors(count);
    for (unsigned i = 0; i < count; ++i) {
      out[i] = MYSQL_BIND{};
      out[i].buffer_type = MYSQL_TYPE_STRING;
      out[i].buffer = buffers[i].data();
      out[i].buffer_length = kInitialFieldBuffer;
      out[i].length = &lengths[i];
      out[i].is_null = &nulls[i];
      out[i].error = &errors[i];
    }
    Check(stmt, mysql_stmt_bind_result(stmt, out.data()));
    Check(stmt, mysql_stmt_store_result(stmt));
    for (;;) {
      int status = mysql_stmt_fetch(stmt);
      if (status == MYSQL_NO_DATA) break;
      // A field longer than its buffer makes the fetch return MYSQL_DATA_TRUNCATED; only 1 is an
      // error, so that row is kept and the long field is refetched below.
      if (status == 1) throw AliasDatabaseError(mysql_stmt_error(stmt));
      auto& row = result.rows.emplace_back();
      for (unsigned i = 0; i < count; ++i) {
        if (nulls[i]) {
          row.emplace_back(std::nullopt);
        } else if (lengths[i] <= kInitialFieldBuffer) {
          // lengths holds the true size, so substr keeps only the bytes written: a 10-byte value
          // takes 10 of the 256.
          row.emplace_back(buffers[i].substr(0, lengths[i]));
        } else {  // a long text: read it whole
          std::string whole(lengths[i], '\0');
          MYSQL_BIND bind{};
          bind.buffer_type = MYSQL_TYPE_STRING;
          bind.buffer = whole.data();
          bind.buffer_length = lengths[i];
          Check(stmt, mysql_stmt_fetch_column(stmt, &bind, i, 0));
          row.emplace_back(std::move(whole));
        }
      }
    }
    return result;
  }

  MYSQL* mysql_ = nullptr;
};

}  // namespace

// The backend connects inside its constructor, so each factory returns a connected backend or
// raises.
std::unique_ptr<AliasDatabase::Backend> OpenFirebirdBackend(const std::vector<std::string>& aliasParams,
                                                            const std::string& user, const std::string& password) {
  return std::make_unique<FirebirdBackend>(aliasParams, user, password);
}

std::unique_ptr<AliasDatabase::Backend> OpenMariadbBackend(const std::vector<std::string>& aliasParams,
                                                           const std::string& user, const std::string& password) {
  return std::make_unique<MariadbBackend>(aliasParams, user, password);
}

}  // namespace vanta
