#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/stored_password.h"
#include "tests/support/temp_dir.h"

// The script catalogue of a test and the prefix that reaches it: a MariaDB
// database of its own on the run's server (tests that use it declare
// FIXTURES_REQUIRED mariadb) with the tables scripts and principal, a user
// that may only read it, and a prefix folder (VANTAUPDATE_PREFIX while the
// object lives) whose aliases.ini has the alias "Check" and the company
// aliases, and whose system.reg has the catalogue credentials scrambled as
// the program stores them.
namespace vanta::test {

// `text` as a MariaDB string literal in single quotes (backslash escapes).
std::string MariadbLiteral(const std::string& text);

// Creates the catalogue database `name` (latin1) on the run's server with
// its empty tables scripts and principal. Raises std::runtime_error on
// failure.
void CreateCatalogueDatabase(const std::string& name);
// Adds a row of `scripts`, dated today, to the catalogue database
// `database` (texts are Windows-1252 bytes).
void InsertCatalogueScript(const std::string& database, const std::string& programa, const std::string& versao,
                           const std::string& texto, const std::string& liberado);

class CatalogueFixture {
 public:
  // Creates the catalogue database, its reader and the prefix. Raises
  // std::runtime_error when the server cannot be reached.
  CatalogueFixture();
  // Drops the database and the user.
  ~CatalogueFixture();
  CatalogueFixture(const CatalogueFixture&) = delete;
  CatalogueFixture& operator=(const CatalogueFixture&) = delete;

  // A row of `scripts` (texts are Windows-1252 bytes).
  void AddScript(const std::string& programa, const std::string& versao, const std::string& texto,
                 const std::string& liberado = "S");
  // The one row of `principal` with `senha_ftp` (stored, scrambled form).
  void SetFtpPassword(const std::string& storedSenhaFtp);

  // A company database alias (TYPE=INTRBASE) naming `databaseFile` (a host
  // path or a Windows name); aliases.ini is written again.
  void AddCompanyAlias(const std::string& alias, const std::string& databaseFile);
  // Registry values under the updater's settings key besides the catalogue
  // credentials (e.g. "UpdateServer"), as lines "\"Name\"=..." of the export
  // format; system.reg is written again.
  void AddSettingLine(const std::string& line);
  // Writes the credentials as given (stored form), or leaves them out.
  void SetStoredCredentials(const std::string* user, const std::string* password);

  const std::filesystem::path& prefix() const { return prefix_.path(); }
  const std::string& database() const { return database_; }
  // Runs `sql` on the catalogue database as the server's administrator.
  std::string RunSql(const std::string& sql) const;

 private:
  void WriteAliases() const;
  void WriteSystemReg() const;

  TempDir prefix_;
  std::unique_ptr<ScopedEnv> env_;
  std::string database_;
  std::string user_;
  std::string password_;
  std::string storedUser_;
  std::string storedPassword_;
  bool hasUser_ = true;
  bool hasPassword_ = true;
  std::map<std::string, std::string> companyAliases_;
  std::string extraSettings_;
};

}  // namespace vanta::test
