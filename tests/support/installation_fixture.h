#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// A whole installation for tests: a prefix (registry with the program folder
// and the updater's settings, alias configuration, drive C: with the
// archiver), a working folder (current folder while the object lives),
// company databases of each kind on embedded Firebird, and the multi-company
// and payroll databases with their table EMPRESAS on the run's MariaDB server
// (tests that add those declare FIXTURES_REQUIRED mariadb).
namespace vanta::test {

// What a company database is, by the tables it has.
enum class CompanyDatabaseKind {
  kFactory,     // SHIMA_ECON(ID)
  kHeadOffice,  // TOTAL_FAT(MES)
  kPayroll,     // MES_VALE(MES)
  kBranch,      // none of those
  kUnreadable,  // a file that is not a database
};

// A row of EMPRESAS.
struct CompanyRow {
  int numero = 0;
  std::string dirSist;  // Windows folder, e.g. "C:\\Lumo\\Emp1"
  std::string executa;  // program file name
  std::string camPri;   // database alias
  std::string lumoComCorTam = "N";
};

// Pieces of a prefix that the other installation fixtures share.

// A registry export string: the Windows-1252 `text` in UTF-8 within quotes,
// "\" and quotes escaped.
std::string RegistryString(const std::string& text);
// The text of a prefix's system.reg (CRLF lines): the program folder
// "C:\Program Files" and, under the updater's settings key, `settingLines`
// (lines "\"Name\"=...\r\n").
std::string SystemRegistryText(const std::string& settingLines);
// Settings lines naming the run's MariaDB administrator as the multi-company
// user and, stored scrambled with key digit 1, as the catalogue user.
std::string MariadbUserSettingLines();
// The alias lines (TYPE=MYSQL) of `database` on the run's MariaDB server,
// reached over its socket.
std::string MariadbAliasLines(const std::string& database);
// The alias lines (TYPE=INTRBASE) of a Firebird database by its Windows name.
std::string FirebirdAliasLines(const std::string& windowsName);
// Creates the MariaDB database `name` (latin1) with the table EMPRESAS
// holding `rows`; the payroll form (`multiCompanyTable` false) has no
// LUMO_COM_COR_TAM column. Raises std::runtime_error on failure.
void CreateEmpresasDatabase(const std::string& name, const std::vector<CompanyRow>& rows, bool multiCompanyTable);
// Drops the MariaDB databases `names`, ignoring failures (the server goes
// away with the test run anyway).
void DropMariadbDatabases(const std::vector<std::string>& names) noexcept;

// The folders of an installation, while the object lives: a prefix
// (VANTAUPDATE_PREFIX) with an empty user registry, and an empty working
// folder made current; FIREBIRD_LOCK is set. The fixtures below build on it.
class InstallationFolders {
 protected:
  InstallationFolders();

  TempDir prefix_;
  TempDir work_;

 private:
  ScopedEnv env_;
  ScopedCurrentDir cwd_;
};

class InstallationFixture : private InstallationFolders {
 public:
  // The prefix (program folder "C:\Program Files", the archiver under it,
  // settings naming the run's MariaDB user when `useMariadb`), an empty
  // working folder made current, FIREBIRD_LOCK set.
  explicit InstallationFixture(bool useMariadb = true);
  ~InstallationFixture();
  InstallationFixture(const InstallationFixture&) = delete;
  InstallationFixture& operator=(const InstallationFixture&) = delete;

  const std::filesystem::path& prefix() const { return prefix_.path(); }
  const std::filesystem::path& workingFolder() const { return work_.path(); }

  // A file in the working folder.
  void WriteWorkingFile(const std::string& name, const std::string& content = "MZ");
  // A file on a drive of the prefix, by its Windows name ("C:\\Lumo\\x.exe").
  void WriteDriveFile(const std::string& windowsPath, const std::string& content = "MZ");
  // Removes the archiver from the program folder.
  void RemoveArchiver();

  // A company database of `kind` at "C:\Dados\<alias>.fdb" and its alias
  // (TYPE=INTRBASE); returns the database's Windows name.
  std::string AddCompanyDatabase(const std::string& alias, CompanyDatabaseKind kind);
  // An alias line set written as given (e.g. an alias without SERVER NAME).
  void AddAlias(const std::string& alias, const std::string& lines);

  // A MariaDB database with EMPRESAS holding `rows`, behind `alias` (TYPE=MYSQL;
  // "MULTLUMO", "@91527272H1" or "MULTFOLHA"). The payroll database has no
  // LUMO_COM_COR_TAM column.
  void AddEmpresas(const std::string& alias, const std::vector<CompanyRow>& rows, bool multiCompanyTable = true);
  // The catalogue alias "Check": on the MariaDB server, or (reachable false)
  // on a socket nobody listens on.
  void AddCatalogue(bool reachable = true);

 private:
  void WriteAliases() const;
  void WriteSystemReg() const;

  bool useMariadb_;
  std::map<std::string, std::string> aliases_;  // name -> parameter lines
  std::vector<std::string> mariadbDatabases_;
};

}  // namespace vanta::test
