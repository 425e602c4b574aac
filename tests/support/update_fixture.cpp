#include "tests/support/update_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/host_path.h"
#include "tests/support/archiver.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"

namespace vanta::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolders[] = {"grupex", "matriz", "filiais", "fabrica", "folha"};
constexpr const char* kFtpUser = "lumo-ftp";
constexpr const char* kFtpPassword = "senha-do-ftp";

// A text as a quoted string of the registry export format.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The stored form the updater unscrambles: key digit k, every code raised by
// 3*k.
std::string Scrambled(const std::string& text, int key) {
  std::string out(1, static_cast<char>('0' + key));
  for (char c : text) out += static_cast<char>((static_cast<unsigned char>(c) + 3 * key) % 256);
  return out;
}

// `text` as a MariaDB string literal.
std::string SqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "'";
}

void WriteHostFile(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::time_t LocalMinute(int daysAgo, int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  parts.tm_mday -= daysAgo;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

void SetModifiedTime(const fs::path& file, std::time_t time) {
  utimbuf times{time, time};
  if (::utime(file.c_str(), &times) != 0) throw std::runtime_error("cannot set the time of " + file.string());
}

std::time_t ModifiedTime(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return info.st_mtime;
}

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForContent(const fs::path& file, const std::string& content, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::error_code error;
    if (fs::is_regular_file(file, error) && ReadWholeFile(file) == content) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

UpdateServerFiles::UpdateServerFiles() {
  for (const char* folder : kFolders) fs::create_directories(Folder(folder));
}

fs::path UpdateServerFiles::Folder(const std::string& folder) const {
  return root_.path() / "lumo" / folder;
}

fs::path UpdateServerFiles::AddFile(const std::string& folder, const std::string& name,
                                    const std::string& content, std::time_t modified) {
  const fs::path file = Folder(folder) / name;
  WriteHostFile(file, content);
  SetModifiedTime(file, modified);
  return file;
}

fs::path UpdateServerFiles::AddRar(const std::string& folder, const std::string& name,
                                   const std::vector<RarEntry>& entries, std::time_t modified) {
  return AddFile(folder, name, Rar4Archive(entries), modified);
}

void UpdateServerFiles::AddSubfolder(const std::string& folder, const std::string& name) {
  fs::create_directories(Folder(folder) / name);
}

UpdateInstallation::UpdateInstallation()
    : env_("VANTAUPDATE_PREFIX", prefix_.path().string()), cwd_(work_.path()) {
  UseProcessFirebirdLock();
  InstallArchiver(prefix_.path());
  prefix_.Write("user.reg", "Windows Registry Editor Version 5.00\r\n");
  ftp_ = std::make_unique<FtpServer>(server_.root(), kFtpUser, kFtpPassword);
  catalogue_ = UniqueMariadbDatabaseName();
  databases_.push_back(catalogue_);
  RunMariadbSql("CREATE DATABASE " + catalogue_ + " CHARACTER SET latin1;\nUSE " + catalogue_ +
                ";\nCREATE TABLE scripts (programa VARCHAR(20) NOT NULL, versao VARCHAR(10) NOT NULL,"
                " data DATE, texto MEDIUMTEXT NOT NULL, liberado CHAR(1));\n"
                "CREATE TABLE principal (senha_ftp VARCHAR(40));\n"
                "INSERT INTO principal VALUES (" + SqlText(Scrambled(kFtpPassword, 2)) + ");\n");
  WriteSystemReg();
  WriteAliases();
}

UpdateInstallation::~UpdateInstallation() {
  for (const std::string& database : databases_) {
    try {
      RunMariadbSql("DROP DATABASE IF EXISTS " + database);
    } catch (const std::exception&) {
      // The server goes away with the test run anyway.
    }
  }
}

fs::path UpdateInstallation::AddCompanyDatabase(const std::string& alias, const std::string& setupSql) {
  const fs::path file = prefix_.path() / "drive_c/Dados" / (alias + ".fdb");
  fs::create_directories(file.parent_path());
  CreateFirebirdDatabase(file, 1, setupSql);
  companies_[alias] = file;
  WriteAliases();
  return file;
}

void UpdateInstallation::AddEmpresas(const std::string& alias, const std::vector<EmpresaRow>& rows) {
  const bool multiCompany = alias != "MULTFOLHA";
  const std::string database = UniqueMariadbDatabaseName();
  databases_.push_back(database);
  std::string sql = "CREATE DATABASE " + database + " CHARACTER SET latin1;\nUSE " + database +
                    ";\nCREATE TABLE EMPRESAS (NUMERO INTEGER NOT NULL, dir_sist VARCHAR(80),"
                    " executa VARCHAR(40), cam_pri VARCHAR(40)" +
                    (multiCompany ? ", LUMO_COM_COR_TAM CHAR(1)" : "") + ");\n";
  for (const EmpresaRow& row : rows) {
    sql += "INSERT INTO EMPRESAS VALUES (" + std::to_string(row.numero) + ", " + SqlText(row.dirSist) + ", " +
           SqlText(row.executa) + ", " + SqlText(row.camPri) + (multiCompany ? ", 'N'" : "") + ");\n";
  }
  RunMariadbSql(sql);
  mariadbAliases_[alias] = database;
  WriteAliases();
}

std::string UpdateInstallation::CompanySql(const std::string& alias, const std::string& sql) const {
  return RunIsql(companies_.at(alias), sql);
}

void UpdateInstallation::AddScript(const std::string& programa, const std::string& versao,
                                   const std::string& texto, const std::string& liberado) {
  RunMariadbSql("SET NAMES latin1;\nINSERT INTO scripts VALUES (" + SqlText(programa) + ", " + SqlText(versao) +
                    ", CURDATE(), " + SqlText(texto) + ", " + SqlText(liberado) + ");\n",
                catalogue_);
}

fs::path UpdateInstallation::Host(const std::string& windowsPath) const {
  return HostPath(windowsPath);
}

fs::path UpdateInstallation::WriteFile(const std::string& windowsPath, const std::string& content) {
  const fs::path file = Host(windowsPath);
  WriteHostFile(file, content);
  return file;
}

void UpdateInstallation::WriteAliases() const {
  const MariadbServer& server = TestMariadbServer();
  std::string text = "[Check]\nTYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + server.socket +
                     "\nDATABASE NAME=" + catalogue_ + "\n";
  for (const auto& [alias, file] : companies_) {
    text += "[" + alias + "]\nTYPE=INTRBASE\nSERVER NAME=C:\\Dados\\" + alias + ".fdb\n";
  }
  for (const auto& [alias, database] : mariadbAliases_) {
    text += "[" + alias + "]\nTYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" + server.socket +
            "\nDATABASE NAME=" + database + "\n";
  }
  prefix_.Write("aliases.ini", text);
}

void UpdateInstallation::WriteSystemReg() const {
  const MariadbServer& server = TestMariadbServer();
  char port[16];
  std::snprintf(port, sizeof port, "%08x", static_cast<unsigned>(ftp_->Port()));
  prefix_.Write("system.reg",
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
                "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\r\n"
                "\"UpdateServer\"=" + RegText(ftp_->Host()) + "\r\n"
                "\"UpdateServerPort\"=dword:" + port + "\r\n"
                "\"FtpUser\"=" + RegText(kFtpUser) + "\r\n"
                "\"FirebirdUser\"=" + RegText(kFirebirdTestUser) + "\r\n"
                "\"MultiCompanyUser\"=" + RegText(server.user) + "\r\n"
                "\"MultiCompanyPassword\"=" + RegText(server.password) + "\r\n"
                "\"CatalogueUser\"=" + RegText(Scrambled(server.user, 1)) + "\r\n"
                "\"CataloguePassword\"=" + RegText(Scrambled(server.password, 1)) + "\r\n");
}

}  // namespace vanta::test
