/*
 * Builds a test installation in temporary folders. InstallationFolders points VANTAUPDATE_PREFIX
 * at a prefix and makes a working folder current, and InstallationFixture fills the prefix with
 * the archiver, system.reg and aliases.ini. Firebird company databases are copies of one template
 * file per kind, made once per process. EMPRESAS and catalogue databases live on the shared
 * MariaDB server under unique names, which are recorded and dropped by the destructor. aliases.ini
 * is rewritten in full from aliases_ after every change.
 */
#include "tests/support/installation_fixture.h"

#include <fstream>
#include <stdexcept>

#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/stored_password.h"

namespace vanta::test {
namespace {

namespace fs = std::filesystem;

const char* SetupSql(CompanyDatabaseKind kind) {
  switch (kind) {
    case CompanyDatabaseKind::kFactory:
      return "CREATE TABLE SHIMA_ECON (ID INTEGER, NOME VARCHAR(20));";
    case CompanyDatabaseKind::kHeadOffice:
      return "CREATE TABLE TOTAL_FAT (MES INTEGER, VALOR INTEGER);";
    case CompanyDatabaseKind::kPayroll:
      return "CREATE TABLE MES_VALE (MES INTEGER, VALE INTEGER);";
    // A branch has none of the tables above; a table of that name with
    // another column does not count.
    case CompanyDatabaseKind::kBranch:
      return "CREATE TABLE TOTAL_FAT (ANO INTEGER);";
    // An unreadable database gets no SQL; TemplateDatabase writes plain bytes for it instead.
    case CompanyDatabaseKind::kUnreadable:
      break;
  }
  return "";
}

// One database file per kind, made once per process and copied for each
// installation.
const fs::path& TemplateDatabase(CompanyDatabaseKind kind) {
  // The static folder lives until the process ends, and map entries are never erased, so the
  // returned references stay valid across later inserts.
  static TempDir folder;
  static std::map<CompanyDatabaseKind, fs::path> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  // The file name carries the kind's enum value, e.g. kPayroll gives "kind2.fdb".
  const fs::path file = folder.path() / ("kind" + std::to_string(static_cast<int>(kind)) + ".fdb");
  if (kind == CompanyDatabaseKind::kUnreadable) {
    std::ofstream(file, std::ios::binary) << "not a database, just some bytes\n";
  } else {
    CreateFirebirdDatabase(file, 1, SetupSql(kind));
  }
  return made.emplace(kind, file).first->second;
}

}  // namespace

std::string RegistryString(const std::string& text) {
  std::string out = "\"";
  // Conversion comes first; the backslash and quote are single ASCII bytes and are unchanged by
  // it, so the text a"b\c becomes "a\"b\\c".
  for (char c : Utf8FromCp1252(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string SystemRegistryText(const std::string& settingLines) {
  // The doubled backslashes in the literal give the registry export form of "C:\Program Files";
  // settingLines is appended as given under the updater's key.
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
         "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\r\n" +
         settingLines;
}

std::string MariadbUserSettingLines() {
  const MariadbServer& server = TestMariadbServer();
  // The multi-company settings hold the name and password as they are, while the catalogue
  // settings hold them scrambled by ScrambleStoredPassword with key 1.
  return "\"MultiCompanyUser\"=" + RegistryString(server.user) + "\r\n" +
         "\"MultiCompanyPassword\"=" + RegistryString(server.password) + "\r\n" +
         "\"CatalogueUser\"=" + RegistryString(ScrambleStoredPassword(server.user, 1)) + "\r\n" +
         "\"CataloguePassword\"=" + RegistryString(ScrambleStoredPassword(server.password, 1)) + "\r\n";
}

std::string MariadbAliasLines(const std::string& database) {
  return "TYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + TestMariadbServer().socket + "\nDATABASE NAME=" + database +
         "\n";
}

std::string FirebirdAliasLines(const std::string& windowsName) {
  return "TYPE=INTRBASE\nSERVER NAME=" + windowsName + "\n";
}

void CreateEmpresasDatabase(const std::string& db, const std::vector<CompanyRow>& rows, bool multiCompanyTable) {
  // The database name goes in unquoted, while each value is quoted by MariadbLiteral; with
  // multiCompanyTable false both the column and each row's last value are left out, so the counts
  // match.
  std::string sql = "CREATE DATABASE " + db + " CHARACTER SET latin1;\nUSE " + db +
                    ";\nCREATE TABLE EMPRESAS (NUMERO INTEGER NOT NULL, dir_sist VARCHAR(80),"
                    " executa VARCHAR(40), cam_pri VARCHAR(40)" +
                    (multiCompanyTable ? ", LUMO_COM_COR_TAM CHAR(1)" : "") + ");\n";
  for (const CompanyRow& row : rows) {
    sql += "INSERT INTO EMPRESAS VALUES (" + std::to_string(row.numero) + ", " + MariadbLiteral(row.dirSist) + ", " +
           MariadbLiteral(row.executa) + ", " + MariadbLiteral(row.camPri) +
           (multiCompanyTable ? ", " + MariadbLiteral(row.lumoComCorTam) : "") + ");\n";
  }
  RunMariadbSql(sql);
}

void DropMariadbDatabases(const std::vector<std::string>& names) noexcept {
  for (const std::string& db : names) {
    try {
      // Each drop is tried on its own, so one failure does not stop the rest; nothing may escape
      // because the destructor calls this.
      RunMariadbSql("DROP DATABASE IF EXISTS " + db);
    } catch (...) {
      // The server goes away with the run anyway.
    }
  }
}

// Members are built in declaration order, so prefix_ and work_ exist before env_ and cwd_ read
// their paths, and the current folder is restored before work_ is removed.
InstallationFolders::InstallationFolders() : env_("VANTAUPDATE_PREFIX", prefix_.path().string()), cwd_(work_.path()) {
  UseProcessFirebirdLock();
  prefix_.Write("user.reg", "Windows Registry Editor Version 5.00\r\n");
}

InstallationFixture::InstallationFixture(bool useMariadb) : useMariadb_(useMariadb) {
  prefix_.Write("drive_c/Program Files/winrar/winrar.exe", "MZ");
  WriteSystemReg();
  // An empty aliases.ini is written before any alias is added.
  WriteAliases();
}

InstallationFixture::~InstallationFixture() { DropMariadbDatabases(mariadbDatabases_); }

void InstallationFixture::WriteWorkingFile(const std::string& name, const std::string& content) {
  work_.Write(name, content);
}

void InstallationFixture::WriteDriveFile(const std::string& windowsPath, const std::string& content) {
  const fs::path host = HostPath(windowsPath);
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}

void InstallationFixture::RemoveArchiver() { fs::remove_all(prefix_.path() / "drive_c/Program Files/winrar"); }

std::string InstallationFixture::AddCompanyDatabase(const std::string& alias, CompanyDatabaseKind kind) {
  const std::string windowsName = "C:\\Dados\\" + alias + ".fdb";
  const fs::path host = prefix_.path() / "drive_c/Dados" / (alias + ".fdb");
  fs::create_directories(host.parent_path());
  // Overwriting lets a test add the same alias again with another kind.
  fs::copy_file(TemplateDatabase(kind), host, fs::copy_options::overwrite_existing);
  AddAlias(alias, FirebirdAliasLines(windowsName));
  return windowsName;
}

void InstallationFixture::AddAlias(const std::string& alias, const std::string& lines) {
  // A second call with the same alias replaces its lines; the std::map writes the sections sorted
  // by name.
  aliases_[alias] = lines;
  WriteAliases();
}

void InstallationFixture::AddEmpresas(const std::string& alias, const std::vector<CompanyRow>& rows,
                                      bool multiCompanyTable) {
  const std::string db = UniqueMariadbDatabaseName();
  // The name is recorded before creation, so the destructor drops it even when creation fails
  // partway.
  mariadbDatabases_.push_back(db);
  CreateEmpresasDatabase(db, rows, multiCompanyTable);
  AddAlias(alias, MariadbAliasLines(db));
}

void InstallationFixture::AddCatalogue(bool reachable) {
  if (!reachable) {
    // The socket path lies inside the prefix, where no server listens, so connecting fails.
    AddAlias("Check", "TYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + (prefix_.path() / "nobody-listens.sock").string() +
                          "\nDATABASE NAME=x\n");
    return;
  }
  const std::string db = UniqueMariadbDatabaseName();
  mariadbDatabases_.push_back(db);
  RunMariadbSql("CREATE DATABASE " + db + " CHARACTER SET latin1");
  AddAlias("Check", MariadbAliasLines(db));
}

void InstallationFixture::WriteAliases() const {
  std::string text;
  for (const auto& [name, lines] : aliases_) text += "[" + name + "]\n" + lines;
  prefix_.Write("aliases.ini", text);
}

void InstallationFixture::WriteSystemReg() const {
  std::string settings =
      "\"ArchiverDownloadUrl\"=\"https://example.invalid/winrar.exe\"\r\n"
      "\"FirebirdUser\"=" +
      RegistryString(kFirebirdTestUser) + "\r\n";
  // Without useMariadb, TestMariadbServer is never called, so the fixture works when the mariadb
  // fixture did not run.
  if (useMariadb_) settings += MariadbUserSettingLines();
  prefix_.Write("system.reg", SystemRegistryText(settings));
}

}  // namespace vanta::test
