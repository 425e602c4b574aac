#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/aliases.h"

// Databases opened by alias, as the program uses them: the multi-company
// databases and the script catalogue. The alias's TYPE line names the driver:
//   INTRBASE  Firebird through the layer of firebird_database.h; SERVER NAME is the
//             database, optional SQLDIALECT (1 when absent).
//   MYSQL     MariaDB Connector/C; SERVER NAME is the host, DATABASE NAME the
//             database, optional PORT and SOCKET. Texts travel as latin1
//             (MariaDB's name for Windows-1252). A server that does not answer
//             fails after 5 seconds.
// Every error is AliasDatabaseError (platform/aliases.h) with the driver's text.
// A query reads its whole result when it opens; rows are then stepped in
// memory, so several queries may be open on one connection at once.
namespace vanta {

class AliasQuery;

// One field of a row, read in pieces where it lies, so that a long text is
// not copied whole to be read. Valid only while the call that gives it runs.
class AliasFieldReader {
 public:
  virtual ~AliasFieldReader() = default;
  // The field's size in bytes.
  virtual std::size_t Length() const = 0;
  // Copies up to `size` bytes from `offset` into `buffer`; returns how many
  // (0 at or past the end). Raises AliasDatabaseError with the driver's text.
  virtual std::size_t Read(std::size_t offset, char* buffer, std::size_t size) = 0;
};

class AliasDatabase {
 public:
  AliasDatabase();
  ~AliasDatabase();
  AliasDatabase(const AliasDatabase&) = delete;
  AliasDatabase& operator=(const AliasDatabase&) = delete;

  // Setting another alias while connected raises "Cannot perform this
  // operation on an open database".
  const std::string& AliasName() const { return aliasName_; }
  void SetAliasName(const std::string& alias);
  // The name by which queries refer to the connection (informative only).
  std::string databaseName;
  // Lines "USER NAME=" (or "USERNAME=") and "PASSWORD=" given by the opener;
  // they take the place of the alias's own.
  std::vector<std::string>& Params() { return params_; }

  // Reads the alias and connects (nothing when connected). Raises
  // AliasDatabaseError: unknown alias, unsupported driver, failed connection
  // (the connection stays closed).
  void Open();
  // Closes the queries on this database, then disconnects.
  void Close();
  // Makes sure the connection answers before it is used: a connection that
  // the server has dropped meanwhile (an idle limit such as MariaDB's
  // wait_timeout, a restarted server) is closed, with its queries, and opened
  // once more; a closed one is opened. Raises what Open raises when that
  // fails (the connection then stays closed).
  void CheckConnection();
  bool Connected() const { return backend_ != nullptr; }

  // For queries.
  struct Result {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
  };
  class Backend {
   public:
    virtual ~Backend() = default;
    // Runs `sql` with `params` bound to its "?" placeholders in order (never
    // spliced into the text); a statement without a result gives no columns.
    virtual Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& params) = 0;
    // True while the server still answers on this connection.
    virtual bool Alive() = 0;
    // Runs `sql` as Run does and calls `use` with the first field of its
    // first row, or with nullptr when it has no row or the field is NULL;
    // the other rows are not read. This one reads the whole result (Run);
    // a driver may read the field where its client library holds it.
    virtual void ReadFirstField(const std::string& sql, const std::vector<std::optional<std::string>>& params,
                                const std::function<void(AliasFieldReader*)>& use);
  };
  Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& params);
  // The first field of the first row of `sql`, given to `use` as
  // Backend::ReadFirstField says: on MariaDB the field is read where the
  // client library received it (the text is held once, not copied), and the
  // connection serves nothing else until `use` returns. Raises "Database is
  // not open", the driver's errors and what `use` raises.
  void ReadFirstField(const std::string& sql, const std::vector<std::optional<std::string>>& params,
                      const std::function<void(AliasFieldReader*)>& use);
  void Attach(AliasQuery* q) { queries_.insert(q); }
  void Detach(AliasQuery* q) { queries_.erase(q); }

 private:
  std::string aliasName_;
  std::vector<std::string> params_;
  std::unique_ptr<Backend> backend_;
  std::set<AliasQuery*> queries_;
};

// A query by text on a AliasDatabase: "?" placeholders take Params() in order.
class AliasQuery {
 public:
  explicit AliasQuery(AliasDatabase* database = nullptr);
  virtual ~AliasQuery();
  AliasQuery(const AliasQuery&) = delete;
  AliasQuery& operator=(const AliasQuery&) = delete;

  void SetDatabase(AliasDatabase* database);
  AliasDatabase* Database() const { return database_; }

  // Setting the text closes the query and clears the parameters.
  const std::string& SQL() const { return sql_; }
  void SetSQL(const std::string& text);
  // Values bound to the placeholders, by position; std::nullopt is NULL.
  std::vector<std::optional<std::string>>& Params() { return params_; }

  // Runs the query and positions on its first row. Raises "Database not
  // assigned", "Database is not open" or the driver's error.
  virtual void Open();
  // Runs a statement without result rows.
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }

  bool Eof() const { return row_ >= result_.rows.size(); }
  bool IsEmpty() const { return result_.rows.empty(); }
  void Next();
  // Back to the first row of the result read at Open.
  void First() { row_ = 0; }

  // Fields of the current row by name, without regard to case. Past the
  // last row, or for NULL, text reads "" and an integer 0. Raises "Field
  // '<name>' not found" and "'<text>' is not a valid integer value".
  std::string FieldAsString(const std::string& name) const;
  std::int64_t FieldAsInteger(const std::string& name) const;
  bool FieldIsNull(const std::string& name) const;

 protected:
  void OpenWith(const std::string& sql, const std::vector<std::optional<std::string>>& params);

 private:
  const std::optional<std::string>* Field(const std::string& name) const;

  AliasDatabase* database_ = nullptr;
  std::string sql_;
  std::vector<std::optional<std::string>> params_;
  bool active_ = false;
  AliasDatabase::Result result_;
  std::size_t row_ = 0;
};

// A table limited to the rows whose master fields equal those of the master
// query's current row (the catalogue's scripts table as detail of the
// pending-scripts query): Open selects
//   select * from <table> where <field1>=? and <field2>=? ...
// with the master row's values bound. An empty or finished master gives no
// rows. Table and field names are letters, digits, "_" and "$" only, else
// Open raises "Invalid name '<name>'".
class AliasDetailTable : public AliasQuery {
 public:
  explicit AliasDetailTable(AliasDatabase* database = nullptr) : AliasQuery(database) {}
  std::string tableName;
  std::string masterFields;  // "programa;versao"
  AliasQuery* masterSource = nullptr;

  void Open() override;
};

}  // namespace vanta
