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

class InstallationFixture {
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
  void AddEmpresas(const std::string& alias, const std::vector<CompanyRow>& rows,
                   bool multiCompanyTable = true);
  // The catalogue alias "Check": on the MariaDB server, or (reachable false)
  // on a socket nobody listens on.
  void AddCatalogue(bool reachable = true);

 private:
  void WriteAliases() const;
  void WriteSystemReg() const;

  TempDir prefix_;
  TempDir work_;
  ScopedEnv env_;
  ScopedCurrentDir cwd_;
  bool useMariadb_;
  std::map<std::string, std::string> aliases_;  // name -> parameter lines
  std::vector<std::string> mariadbDatabases_;
};

}  // namespace vanta::test
