/*
 * Opens a database named by an alias, choosing the backend from the alias's TYPE line, and runs
 * queries whose whole result is copied into memory when they open. AliasDatabase owns the backend
 * and a set of attached queries; closing it closes them, and destroying it also detaches them.
 * AliasQuery runs its text through the database's Run and steps a row index over the stored rows.
 * AliasDetailTable builds a filtered select from a master query's current row and opens it the
 * same way.
 */
#include "database/alias_database.h"

#include <cctype>
#include <charconv>

#include "database/alias_backends.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// The value of NAME=VALUE among `lines`, the last such line winning.
std::optional<std::string> LastValue(const std::vector<std::string>& lines, const std::string& name) {
  // Lines without '=' are skipped; the name is compared trimmed and without regard to case, and
  // the value is kept untrimmed, so "User Name = x" gives " x".
  std::optional<std::string> value;
  for (const std::string& line : lines) {
    auto eq = line.find('=');
    if (eq != std::string::npos && SameText(Trim(line.substr(0, eq)), name)) value = line.substr(eq + 1);
  }
  return value;
}

// The opener's lines are searched for any of the names before the alias's, so an opener's
// USERNAME= wins over the alias's USER NAME=; no match gives "".
std::string Credential(const std::vector<std::string>& opener, const std::vector<std::string>& alias,
                       std::initializer_list<const char*> names) {
  for (const auto* lines : {&opener, &alias}) {
    for (const char* name : names) {
      if (auto value = LastValue(*lines, name)) return *value;
    }
  }
  return {};
}

bool ValidName(const std::string& name) {
  // A name may not start with a digit and holds only letters, digits, "_" and "$": "9a" and "a-b"
  // fail, "$x" passes.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  }
  return true;
}

std::string CheckedName(const std::string& name) {
  if (!ValidName(name)) throw AliasDatabaseError("Invalid name '" + name + "'");
  return name;
}

}  // namespace

// ------------------------------------------------------------- AliasDatabase

AliasDatabase::AliasDatabase() = default;

AliasDatabase::~AliasDatabase() {
  Close();
  // Iterates over a copy because SetDatabase(nullptr) calls Detach, which erases from queries_.
  for (AliasQuery* q : std::set<AliasQuery*>(queries_)) q->SetDatabase(nullptr);
}

void AliasDatabase::SetAliasName(const std::string& alias) {
  if (alias == aliasName_) return;
  if (Connected()) throw AliasDatabaseError("Cannot perform this operation on an open database");
  aliasName_ = alias;
}

void AliasDatabase::Open() {
  if (Connected()) return;
  // TYPE is trimmed and upper-cased, so " intrbase" picks Firebird. A factory that raises leaves
  // backend_ null, so the database stays closed.
  const std::vector<std::string> alias = GetAliasParams(aliasName_);
  const std::string type = UpperCase(Trim(ParamValue(alias, "TYPE")));
  const std::string user = Credential(params_, alias, {"USER NAME", "USERNAME"});
  const std::string password = Credential(params_, alias, {"PASSWORD"});
  if (type == "INTRBASE") {
    backend_ = OpenFirebirdBackend(alias, user, password);
  } else if (type == "MYSQL") {
    backend_ = OpenMariadbBackend(alias, user, password);
  } else {
    throw AliasDatabaseError("Driver '" + type + "' of alias " + aliasName_ + " is not supported",
                             ErrorCode::kConfiguration);
  }
}

void AliasDatabase::Close() {
  for (AliasQuery* q : std::set<AliasQuery*>(queries_)) q->Close();
  backend_.reset();
}

void AliasDatabase::CheckConnection() {
  // Reopens only when there is no backend or it does not answer.
  if (backend_ && backend_->Alive()) return;
  Close();
  Open();
}

AliasDatabase::Result AliasDatabase::Run(const std::string& sql,
                                         const std::vector<std::optional<std::string>>& params) {
  if (!backend_) throw AliasDatabaseError("Database is not open");
  return backend_->Run(sql, params);
}

void AliasDatabase::ReadFirstField(const std::string& sql, const std::vector<std::optional<std::string>>& params,
                                   const std::function<void(AliasFieldReader*)>& use) {
  if (!backend_) throw AliasDatabaseError("Database is not open");
  backend_->ReadFirstField(sql, params, use);
}

namespace {

// A field already read whole.
class StringFieldReader : public AliasFieldReader {
 public:
  explicit StringFieldReader(const std::string& text) : text_(text) {}
  std::size_t Length() const override { return text_.size(); }
  std::size_t Read(std::size_t offset, char* buffer, std::size_t size) override {
    if (offset >= text_.size()) return 0;
    return text_.copy(buffer, size, offset);
  }

 private:
  const std::string& text_;
};

}  // namespace

// Copies the whole result through Run and hands over a reader on the first field; the reader
// refers to that text, so it lasts only until `use` returns.
void AliasDatabase::Backend::ReadFirstField(const std::string& sql,
                                            const std::vector<std::optional<std::string>>& params,
                                            const std::function<void(AliasFieldReader*)>& use) {
  const Result result = Run(sql, params);
  if (result.columns.empty() || result.rows.empty() || !result.rows.front().front()) {
    use(nullptr);
    return;
  }
  StringFieldReader reader(*result.rows.front().front());
  use(&reader);
}

// ---------------------------------------------------------------- AliasQuery

AliasQuery::AliasQuery(AliasDatabase* database) { SetDatabase(database); }

AliasQuery::~AliasQuery() {
  if (database_) database_->Detach(this);
}

void AliasQuery::SetDatabase(AliasDatabase* database) {
  Close();
  if (database_) database_->Detach(this);
  database_ = database;
  if (database_) database_->Attach(this);
}

void AliasQuery::SetSQL(const std::string& text) {
  Close();
  sql_ = text;
  params_.clear();
}

// Closing first means a failed Run leaves the query inactive and empty rather than showing its
// earlier rows.
void AliasQuery::OpenWith(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
  Close();
  if (!database_) throw AliasDatabaseError("Database not assigned");
  result_ = database_->Run(sql, params);
  row_ = 0;
  active_ = true;
}

void AliasQuery::Open() { OpenWith(sql_, params_); }

void AliasQuery::ExecSQL() {
  // Checked before Close, so without a database the query keeps its state; rows the statement
  // returns are dropped.
  if (!database_) throw AliasDatabaseError("Database not assigned");
  Close();
  database_->Run(sql_, params_);
}

void AliasQuery::Close() {
  active_ = false;
  result_ = {};
  row_ = 0;
}

void AliasQuery::Next() {
  if (!Eof()) ++row_;
}

// First case-insensitive column match wins; past the last row it gives nullptr. A closed query has
// no columns, so every name raises "not found".
const std::optional<std::string>* AliasQuery::Field(const std::string& name) const {
  for (std::size_t i = 0; i < result_.columns.size(); ++i) {
    if (SameText(result_.columns[i], name)) {
      return Eof() ? nullptr : &result_.rows[row_][i];
    }
  }
  throw AliasDatabaseError("Field '" + name + "' not found");
}

std::string AliasQuery::FieldAsString(const std::string& name) const {
  const std::optional<std::string>* value = Field(name);
  return value && *value ? **value : std::string();
}

std::int64_t AliasQuery::FieldAsInteger(const std::string& name) const {
  const std::optional<std::string>* value = Field(name);
  if (!value || !*value) return 0;
  std::string text = Trim(**value);
  std::int64_t result = 0;
  // After trimming, " 42 " gives 42; "", "4x", "+4" and values beyond int64 raise.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw AliasDatabaseError("'" + **value + "' is not a valid integer value");
  }
  return result;
}

bool AliasQuery::FieldIsNull(const std::string& name) const {
  const std::optional<std::string>* value = Field(name);
  return !value || !*value;
}

// ----------------------------------------------------------- AliasDetailTable

void AliasDetailTable::Open() {
  std::string sql = "select * from " + CheckedName(tableName);
  std::vector<std::optional<std::string>> values;
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Splits on ';' and skips blank pieces; `<=` reads the piece after the last ';', so
  // "programa;versao" gives two fields and "" none.
  while (start <= masterFields.size()) {
    std::size_t end = masterFields.find(';', start);
    if (end == std::string::npos) end = masterFields.size();
    std::string field = Trim(masterFields.substr(start, end - start));
    if (!field.empty()) fields.push_back(CheckedName(field));
    start = end + 1;
  }
  // With a master row its values are bound, NULL kept; without one, empty strings are bound and "
  // and 1=0" empties the result. With no fields there is no filter, so every row is selected.
  bool masterHasRow = masterSource && masterSource->Active() && !masterSource->Eof();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    sql += (i == 0 ? " where " : " and ") + fields[i] + "=?";
    if (masterHasRow && masterSource->FieldIsNull(fields[i])) {
      values.push_back(std::nullopt);
    } else {
      values.push_back(masterHasRow ? masterSource->FieldAsString(fields[i]) : std::string());
    }
  }
  if (!masterHasRow && !fields.empty()) sql += " and 1=0";
  OpenWith(sql, values);
}

}  // namespace vanta
