#include "tests/support/catalogue_fixture.h"

#include <stdexcept>

#include "platform/text_encoding.h"
#include "tests/support/installation_fixture.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/update_fixture.h"

namespace vanta::test {

// Escapes backslash, quote, CR, LF and NUL with backslashes and copies every other byte unchanged,
// so it's becomes 'it\'s'; Windows-1252 bytes pass through undecoded.
std::string MariadbLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out.push_back(c);
    }
  }
  return out + "'";
}

void CreateCatalogueDatabase(const std::string& name) {
  // The database is latin1, the same set named by SET NAMES in the inserts; the run-report table's
  // SQL is read from a file named at build time and appended.
  RunMariadbSql("CREATE DATABASE " + name +
                " CHARACTER SET latin1;\n"
                "USE " +
                name +
                ";\n"
                "CREATE TABLE scripts (programa VARCHAR(20) NOT NULL, versao VARCHAR(10) NOT NULL,"
                " data DATE, texto MEDIUMTEXT NOT NULL, liberado CHAR(1));\n"
                "CREATE TABLE principal (senha_ftp VARCHAR(40));\n" +
                ReadWholeFile(VANTA_RUN_REPORT_TABLE_SQL));
}

void InsertCatalogueScript(const std::string& database, const std::string& programa, const std::string& versao,
                           const std::string& texto, const std::string& liberado) {
  // SET NAMES latin1 makes the server read the literals' bytes in the database's character set;
  // CURDATE() fills data with the server's date.
  RunMariadbSql("SET NAMES latin1;\nINSERT INTO scripts (programa, versao, data, texto, liberado) VALUES (" +
                    MariadbLiteral(programa) + ", " + MariadbLiteral(versao) + ", CURDATE(), " + MariadbLiteral(texto) +
                    ", " + MariadbLiteral(liberado) + ");\n",
                database);
}

CatalogueFixture::CatalogueFixture() {
  // The user and password derive from the unique database name, so fixtures that exist at the same
  // time get accounts that don't collide.
  database_ = UniqueMariadbDatabaseName();
  user_ = "cat_" + database_;
  password_ = "catalogo-" + database_;
  CreateCatalogueDatabase(database_);
  RunMariadbSql("CREATE USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY '" + password_ +
                "';\n"
                "CREATE USER '" +
                user_ + "'@'localhost' IDENTIFIED BY '" + password_ +
                "';\n"
                "GRANT SELECT ON " +
                database_ + ".* TO '" + user_ +
                "'@'127.0.0.1';\n"
                "GRANT SELECT ON " +
                database_ + ".* TO '" + user_ +
                "'@'localhost';\n"
                // Each run reports to the catalogue: the store's user may insert its report.
                "GRANT INSERT ON " +
                database_ + ".atualizacoes TO '" + user_ +
                "'@'127.0.0.1';\n"
                "GRANT INSERT ON " +
                database_ + ".atualizacoes TO '" + user_ + "'@'localhost';\n");
  // system.reg holds only the scrambled forms; the plain user_ and password_ are what the SQL
  // account uses.
  storedUser_ = ScrambleStoredPassword(user_, 1);
  storedPassword_ = ScrambleStoredPassword(password_, 1);
  // env_ is declared after prefix_, so it is destroyed before the folder it names.
  env_ = std::make_unique<ScopedEnv>("VANTAUPDATE_PREFIX", prefix_.path().string());
  WriteAliases();
  WriteSystemReg();
}

CatalogueFixture::~CatalogueFixture() {
  // Failures are swallowed here because a destructor must not throw.
  try {
    RunMariadbSql("DROP USER IF EXISTS '" + user_ +
                  "'@'127.0.0.1';\n"
                  "DROP USER IF EXISTS '" +
                  user_ +
                  "'@'localhost';\n"
                  "DROP DATABASE IF EXISTS " +
                  database_ + ";\n");
  } catch (...) {
    // The server goes away with the test run anyway.
  }
}

std::string CatalogueFixture::RunSql(const std::string& sql) const {
  // Each statement runs under SET NAMES latin1, so string literals keep their Windows-1252 bytes.
  return RunMariadbSql("SET NAMES latin1;\n" + sql, database_);
}

void CatalogueFixture::AddScript(const std::string& programa, const std::string& versao, const std::string& texto,
                                 const std::string& liberado) {
  InsertCatalogueScript(database_, programa, versao, texto, liberado);
}

void CatalogueFixture::SetFtpPassword(const std::string& storedSenhaFtp) {
  // Deleting first keeps principal at one row, however often this is called.
  RunSql("DELETE FROM principal;\nINSERT INTO principal (senha_ftp) VALUES (" + MariadbLiteral(storedSenhaFtp) +
         ");\n");
}

void CatalogueFixture::AddCompanyAlias(const std::string& alias, const std::string& databaseFile) {
  // A repeated alias replaces the earlier file, and std::map writes the sections in alias order.
  companyAliases_[alias] = databaseFile;
  WriteAliases();
}

void CatalogueFixture::AddSettingLine(const std::string& line) {
  // Lines only accumulate; none is ever removed.
  extraSettings_ += line + "\n";
  WriteSystemReg();
}

void CatalogueFixture::SetStoredCredentials(const std::string* user, const std::string* password) {
  // A null pointer leaves that value out of system.reg but keeps its earlier stored form, so a
  // later non-null call replaces it.
  hasUser_ = user != nullptr;
  hasPassword_ = password != nullptr;
  if (user) storedUser_ = *user;
  if (password) storedPassword_ = *password;
  WriteSystemReg();
}

void CatalogueFixture::WriteAliases() const {
  const MariadbServer& server = TestMariadbServer();
  // The Check section points at the test server by IP and port, with the catalogue database.
  std::string text = "[Check]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=" + std::to_string(server.port) +
                     "\nDATABASE NAME=" + database_ + "\n";
  for (const auto& [alias, file] : companyAliases_) {
    // File names are held as Windows-1252 bytes and converted to UTF-8 for the alias lines.
    text += "[" + alias + "]\n" + FirebirdAliasLines(Utf8FromCp1252(file));
  }
  prefix_.Write("aliases.ini", text);
}

void CatalogueFixture::WriteSystemReg() const {
  // The text uses the Registry export format, and every value goes under the updater's key.
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n";
  if (hasUser_) text += "\"CatalogueUser\"=" + RegistryString(storedUser_) + "\n";
  if (hasPassword_) text += "\"CataloguePassword\"=" + RegistryString(storedPassword_) + "\n";
  text += extraSettings_;
  prefix_.Write("system.reg", text);
}

}  // namespace vanta::test
