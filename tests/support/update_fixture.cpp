/*
 * Sets up the update server's folders and a whole installation for update tests, plus helpers that
 * set, read and wait on file times and contents. UpdateServerFiles makes the five program folders
 * under a temporary root. UpdateInstallation builds on it: it starts an FTP server over that root,
 * creates the catalogue database, and writes system.reg and aliases.ini into the prefix. Its maps
 * of company and MariaDB aliases are the source for aliases.ini, and extraSettings_ feeds
 * system.reg. Each Add call updates its map or string and then rewrites the whole file, so tests
 * can add databases and settings in any order.
 */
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
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/stored_password.h"

namespace vanta::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolders[] = {"grupex", "matriz", "filiais", "fabrica", "folha"};
constexpr const char* kFtpUser = "lumo-ftp";
constexpr const char* kFtpPassword = "senha-do-ftp";

void WriteHostFile(const fs::path& file, const std::string& content) {
  // A bare file name has no parent, so no folder is created for it.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Checked after the write, so a failed open or a failed write both raise.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::time_t LocalMinute(int daysAgo, int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // mktime normalises the day, so subtracting past the start of the month is allowed: day 3 minus
  // 5 days gives day -2, which becomes the second-to-last day of the previous month.
  parts.tm_mday -= daysAgo;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = 0;
  // -1 lets mktime choose summer or winter time for that date, so hour:minute stays local
  // wall-clock time.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

void SetModifiedTime(const fs::path& file, std::time_t time) {
  utimbuf times{time, time};
  // Access and modification times are both set to `time`.
  if (::utime(file.c_str(), &times) != 0) throw std::runtime_error("cannot set the time of " + file.string());
}

std::time_t ModifiedTime(const fs::path& file) {
  struct stat info {};
  // 0 means the file is missing or cannot be read.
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
    // The error_code overload keeps a missing file from throwing. The loop simply tries again
    // until the file exists and matches.
    if (fs::is_regular_file(file, error) && ReadWholeFile(file) == content) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polls every 20 ms until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

UpdateServerFiles::UpdateServerFiles() {
  // Every program folder exists, even an empty one.
  for (const char* folder : kFolders) fs::create_directories(Folder(folder));
}

// Only builds the path; the constructor made the folder.
fs::path UpdateServerFiles::Folder(const std::string& folder) const { return root_.path() / "lumo" / folder; }

fs::path UpdateServerFiles::AddFile(const std::string& folder, const std::string& name, const std::string& content,
                                    std::time_t modified) {
  const fs::path file = Folder(folder) / name;
  WriteHostFile(file, content);
  // Set after the write, because writing the file would otherwise give it the current time.
  SetModifiedTime(file, modified);
  return file;
}

fs::path UpdateServerFiles::AddRar(const std::string& folder, const std::string& name,
                                   const std::vector<RarEntry>& entries, std::time_t modified) {
  return AddFile(folder, name, Rar4Archive(entries), modified);
}

void UpdateServerFiles::AddSubfolder(const std::string& folder, const std::string& name, std::time_t modified) {
  const fs::path made = Folder(folder) / name;
  fs::create_directories(made);
  // Set last. Adding entries to the folder later changes its modification time again.
  SetModifiedTime(made, modified);
}

UpdateInstallation::UpdateInstallation() {
  InstallArchiver(prefix_.path());
  // server_ is constructed before this body runs, so its root already exists. The FTP server must
  // exist before WriteSystemReg, which reads its host and port.
  ftp_ = std::make_unique<FtpServer>(server_.root(), kFtpUser, kFtpPassword);
  catalogue_ = UniqueMariadbDatabaseName();
  // Recorded so the destructor drops it along with the company databases.
  databases_.push_back(catalogue_);
  CreateCatalogueDatabase(catalogue_);
  // The catalogue's principal row holds the FTP password in scrambled form.
  RunMariadbSql("INSERT INTO principal VALUES (" + MariadbLiteral(ScrambleStoredPassword(kFtpPassword, 2)) + ");\n",
                catalogue_);
  WriteSystemReg();
  WriteAliases();
}

UpdateInstallation::~UpdateInstallation() { DropMariadbDatabases(databases_); }

fs::path UpdateInstallation::AddCompanyDatabase(const std::string& alias, const std::string& setupSql) {
  const fs::path file = prefix_.path() / "drive_c/Dados" / (alias + ".fdb");
  fs::create_directories(file.parent_path());
  CreateFirebirdDatabase(file, 1, setupSql);
  // Keyed by alias, so adding an alias again replaces its entry instead of adding a second
  // section.
  companies_[alias] = file;
  // aliases.ini is rewritten whole from the maps after each addition.
  WriteAliases();
  return file;
}

void UpdateInstallation::AddEmpresas(const std::string& alias, const std::vector<EmpresaRow>& rows) {
  const std::string database = UniqueMariadbDatabaseName();
  databases_.push_back(database);
  // The flag is false only for "MULTFOLHA", the payroll alias whose EMPRESAS has no
  // LUMO_COM_COR_TAM column.
  CreateEmpresasDatabase(database, rows, alias != "MULTFOLHA");
  mariadbAliases_[alias] = database;
  WriteAliases();
}

std::string UpdateInstallation::CompanySql(const std::string& alias, const std::string& sql) const {
  // at() throws std::out_of_range for an alias that AddCompanyDatabase never added.
  return RunIsql(companies_.at(alias), sql);
}

void UpdateInstallation::AddScript(const std::string& programa, const std::string& versao, const std::string& texto,
                                   const std::string& liberado) {
  InsertCatalogueScript(catalogue_, programa, versao, texto, liberado);
}

fs::path UpdateInstallation::Host(const std::string& windowsPath) const { return HostPath(windowsPath); }

fs::path UpdateInstallation::WriteFile(const std::string& windowsPath, const std::string& content) {
  const fs::path file = Host(windowsPath);
  WriteHostFile(file, content);
  return file;
}

void UpdateInstallation::WriteAliases() const {
  std::string text = "[Check]\n" + MariadbAliasLines(catalogue_);
  for (const auto& [alias, file] : companies_) {
    // Writes the Windows path C:\Dados\<alias>.fdb, which is where AddCompanyDatabase put the file
    // under drive_c. The stored host path is not used here.
    text += "[" + alias + "]\n" + FirebirdAliasLines("C:\\Dados\\" + alias + ".fdb");
  }
  // Sections follow the map order, sorted by alias within each group. Check always comes first.
  for (const auto& [alias, database] : mariadbAliases_) text += "[" + alias + "]\n" + MariadbAliasLines(database);
  prefix_.Write("aliases.ini", text);
}

void UpdateInstallation::WriteSystemReg() const {
  char port[16];
  // A registry dword is written as eight hex digits; for example, port 2121 becomes "00000849".
  std::snprintf(port, sizeof port, "%08x", static_cast<unsigned>(ftp_->Port()));
  // The whole file is regenerated on each call, with CRLF line ends. Extra settings always come
  // after the fixture's own lines.
  prefix_.Write("system.reg", SystemRegistryText("\"UpdateServer\"=" + RegistryString(ftp_->Host()) +
                                                 "\r\n"
                                                 "\"UpdateServerPort\"=dword:" +
                                                 port +
                                                 "\r\n"
                                                 "\"FtpUser\"=" +
                                                 RegistryString(kFtpUser) +
                                                 "\r\n"
                                                 "\"FirebirdUser\"=" +
                                                 RegistryString(kFirebirdTestUser) + "\r\n" +
                                                 MariadbUserSettingLines() + extraSettings_));
}

void UpdateInstallation::AddSettingLines(const std::string& lines) {
  // Calls add up. Each call rewrites system.reg so the file matches at once.
  extraSettings_ += lines;
  WriteSystemReg();
}

}  // namespace vanta::test
