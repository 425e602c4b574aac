#include "tests/support/installation_fixture.h"

#include <fstream>
#include <stdexcept>

#include "platform/host_path.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"

namespace vanta::test {
namespace {

namespace fs = std::filesystem;

// A text as a quoted string of the registry export format.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The stored form the updater unscrambles: key digit 1, every code raised
// by 3.
std::string StoredWithKeyOne(const std::string& text) {
  std::string out = "1";
  for (char c : text) out += static_cast<char>(static_cast<unsigned char>(c) + 3);
  return out;
}

// `text` as a MariaDB string literal.
std::string SqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

const char* SetupSql(CompanyDatabaseKind kind) {
  switch (kind) {
    case CompanyDatabaseKind::kFactory: return "CREATE TABLE SHIMA_ECON (ID INTEGER, NOME VARCHAR(20));";
    case CompanyDatabaseKind::kHeadOffice: return "CREATE TABLE TOTAL_FAT (MES INTEGER, VALOR INTEGER);";
    case CompanyDatabaseKind::kPayroll: return "CREATE TABLE MES_VALE (MES INTEGER, VALE INTEGER);";
    // A branch has none of the tables above; a table of that name with
    // another column does not count.
    case CompanyDatabaseKind::kBranch: return "CREATE TABLE TOTAL_FAT (ANO INTEGER);";
    case CompanyDatabaseKind::kUnreadable: break;
  }
  return "";
}

// One database file per kind, made once per process and copied for each
// installation.
const fs::path& TemplateDatabase(CompanyDatabaseKind kind) {
  static TempDir folder;
  static std::map<CompanyDatabaseKind, fs::path> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  const fs::path file = folder.path() / ("kind" + std::to_string(static_cast<int>(kind)) + ".fdb");
  if (kind == CompanyDatabaseKind::kUnreadable) {
    std::ofstream(file, std::ios::binary) << "not a database, just some bytes\n";
  } else {
    CreateFirebirdDatabase(file, 1, SetupSql(kind));
  }
  return made.emplace(kind, file).first->second;
}

}  // namespace

InstallationFixture::InstallationFixture(bool useMariadb)
    : env_("VANTAUPDATE_PREFIX", prefix_.path().string()), cwd_(work_.path()), useMariadb_(useMariadb) {
  UseProcessFirebirdLock();
  prefix_.Write("user.reg", "Windows Registry Editor Version 5.00\r\n");
  prefix_.Write("drive_c/Program Files/winrar/winrar.exe", "MZ");
  WriteSystemReg();
  WriteAliases();
}

InstallationFixture::~InstallationFixture() {
  for (const std::string& db : mariadbDatabases_) {
    try {
      RunMariadbSql("DROP DATABASE IF EXISTS " + db);
    } catch (const std::exception&) {
      // The server goes away with the run anyway.
    }
  }
}

void InstallationFixture::WriteWorkingFile(const std::string& name, const std::string& content) {
  work_.Write(name, content);
}

void InstallationFixture::WriteDriveFile(const std::string& windowsPath, const std::string& content) {
  const fs::path host = HostPath(windowsPath);
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}

void InstallationFixture::RemoveArchiver() {
  fs::remove_all(prefix_.path() / "drive_c/Program Files/winrar");
}

std::string InstallationFixture::AddCompanyDatabase(const std::string& alias, CompanyDatabaseKind kind) {
  const std::string windowsName = "C:\\Dados\\" + alias + ".fdb";
  const fs::path host = prefix_.path() / "drive_c/Dados" / (alias + ".fdb");
  fs::create_directories(host.parent_path());
  fs::copy_file(TemplateDatabase(kind), host, fs::copy_options::overwrite_existing);
  AddAlias(alias, "TYPE=INTRBASE\nSERVER NAME=" + windowsName + "\n");
  return windowsName;
}

void InstallationFixture::AddAlias(const std::string& alias, const std::string& lines) {
  aliases_[alias] = lines;
  WriteAliases();
}

void InstallationFixture::AddEmpresas(const std::string& alias, const std::vector<CompanyRow>& rows,
                                      bool multiCompanyTable) {
  const MariadbServer& server = TestMariadbServer();
  const std::string db = UniqueMariadbDatabaseName();
  mariadbDatabases_.push_back(db);
  std::string sql = "CREATE DATABASE " + db + " CHARACTER SET latin1;\nUSE " + db +
                    ";\nCREATE TABLE EMPRESAS (NUMERO INTEGER NOT NULL, dir_sist VARCHAR(80),"
                    " executa VARCHAR(40), cam_pri VARCHAR(40)" +
                    (multiCompanyTable ? ", LUMO_COM_COR_TAM CHAR(1)" : "") + ");\n";
  for (const CompanyRow& row : rows) {
    sql += "INSERT INTO EMPRESAS VALUES (" + std::to_string(row.numero) + ", " + SqlText(row.dirSist) +
           ", " + SqlText(row.executa) + ", " + SqlText(row.camPri) +
           (multiCompanyTable ? ", " + SqlText(row.lumoComCorTam) : "") + ");\n";
  }
  RunMariadbSql(sql);
  AddAlias(alias, "TYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + server.socket + "\nDATABASE NAME=" + db +
                      "\n");
}

void InstallationFixture::AddCatalogue(bool reachable) {
  if (!reachable) {
    AddAlias("Check", "TYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" +
                          (prefix_.path() / "nobody-listens.sock").string() + "\nDATABASE NAME=x\n");
    return;
  }
  const MariadbServer& server = TestMariadbServer();
  const std::string db = UniqueMariadbDatabaseName();
  mariadbDatabases_.push_back(db);
  RunMariadbSql("CREATE DATABASE " + db + " CHARACTER SET latin1");
  AddAlias("Check", "TYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + server.socket + "\nDATABASE NAME=" + db +
                        "\n");
}

void InstallationFixture::WriteAliases() const {
  std::string text;
  for (const auto& [name, lines] : aliases_) text += "[" + name + "]\n" + lines;
  prefix_.Write("aliases.ini", text);
}

void InstallationFixture::WriteSystemReg() const {
  std::string reg =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
      "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\r\n"
      "\"ArchiverDownloadUrl\"=\"https://example.invalid/winrar.exe\"\r\n"
      "\"FirebirdUser\"=" + RegText(kFirebirdTestUser) + "\r\n";
  if (useMariadb_) {
    const MariadbServer& server = TestMariadbServer();
    reg += "\"MultiCompanyUser\"=" + RegText(server.user) + "\r\n" +
           "\"MultiCompanyPassword\"=" + RegText(server.password) + "\r\n" +
           "\"CatalogueUser\"=" + RegText(StoredWithKeyOne(server.user)) + "\r\n" +
           "\"CataloguePassword\"=" + RegText(StoredWithKeyOne(server.password)) + "\r\n";
  }
  prefix_.Write("system.reg", reg);
}

}  // namespace vanta::test
