#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ftp_server.h"
#include "tests/support/installation_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/rar4_writer.h"

// What an update run needs around it in a test: the update server's files
// ("lumo" with its five program folders) served by a real FTP server, and an
// installation with its prefix, working folder, archiver, catalogue and
// company databases.
namespace vanta::test {

// Local time `daysAgo` days before today at hour:minute:00.
std::time_t LocalMinute(int daysAgo, int hour, int minute);
void SetModifiedTime(const std::filesystem::path& file, std::time_t time);
std::time_t ModifiedTime(const std::filesystem::path& file);
// The whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
// Polls until `file` holds exactly `content` (the archiver runs on its own);
// false when it does not within `timeoutMs`.
bool WaitForContent(const std::filesystem::path& file, const std::string& content, int timeoutMs = 20000);

// The update server's files: <root>/lumo/{grupex,matriz,filiais,fabrica,folha}.
class UpdateServerFiles {
 public:
  UpdateServerFiles();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path Folder(const std::string& folder) const;

  // A file lumo/<folder>/<name> (a host name: "\" is an ordinary character
  // there) with its modification time.
  std::filesystem::path AddFile(const std::string& folder, const std::string& name, const std::string& content,
                                std::time_t modified);
  // A RAR 4 archive of `entries` as lumo/<folder>/<name>.
  std::filesystem::path AddRar(const std::string& folder, const std::string& name, const std::vector<RarEntry>& entries,
                               std::time_t modified);
  // A folder lumo/<folder>/<name> with its modification time (a fixed time,
  // so that a run near midnight does not see it at today's 00:00).
  void AddSubfolder(const std::string& folder, const std::string& name, std::time_t modified);

 private:
  TempDir root_;
};

// A whole installation on this machine for an update run, alive as long as
// the object: a prefix (VANTAUPDATE_PREFIX) whose registry has the program
// folder "C:\Program Files" and the updater's settings (UpdateServer,
// UpdateServerPort and FtpUser of the FTP server below, the Firebird user,
// the catalogue credentials scrambled), whose aliases.ini has the catalogue
// alias "Check" and the company aliases, and whose drive C: has the stand-in
// archiver; a working folder made current; a catalogue database on the run's
// MariaDB server (tests declare FIXTURES_REQUIRED mariadb) with the tables
// scripts and principal (senha_ftp stored scrambled); and an FTP server
// serving server().root() with local times.
// A row of the table EMPRESAS of a multi-company or payroll database.
using EmpresaRow = CompanyRow;

class UpdateInstallation : private InstallationFolders {
 public:
  UpdateInstallation();
  ~UpdateInstallation();
  UpdateInstallation(const UpdateInstallation&) = delete;
  UpdateInstallation& operator=(const UpdateInstallation&) = delete;

  static constexpr const char* kWinrarRoot = "C:\\Program Files";

  UpdateServerFiles& server() { return server_; }
  const FtpServer& ftp() const { return *ftp_; }
  const std::filesystem::path& prefix() const { return prefix_.path(); }
  const std::filesystem::path& workingFolder() const { return work_.path(); }
  // The catalogue's MariaDB database.
  const std::string& catalogue() const { return catalogue_; }

  // A company database "C:\Dados\<alias>.fdb" (SQL dialect 1) made with
  // `setupSql`, behind `alias` (TYPE=INTRBASE). Returns its host path.
  std::filesystem::path AddCompanyDatabase(const std::string& alias, const std::string& setupSql = "");
  // A MariaDB database with the table EMPRESAS holding `rows`, behind `alias`
  // (TYPE=MYSQL): "MULTLUMO" (multi-company, with the rows' LUMO_COM_COR_TAM,
  // 'N' unless set) or "MULTFOLHA" (payroll, without that column). The
  // settings give the server's administrator as the multi-company user.
  void AddEmpresas(const std::string& alias, const std::vector<EmpresaRow>& rows);

  // Runs `sql` in the company database of `alias` with isql; its output.
  std::string CompanySql(const std::string& alias, const std::string& sql) const;

  // A catalogue row of `scripts` (Windows-1252 texts).
  void AddScript(const std::string& programa, const std::string& versao, const std::string& texto,
                 const std::string& liberado = "S");

  // More settings for system.reg: registry lines such as
  // "\"FtpTls\"=\"required\"\r\n", kept after the fixture's own.
  void AddSettingLines(const std::string& lines);

  // The host path of a Windows path ("C:\\Lumo\\x.exe", ".\\x", "x").
  std::filesystem::path Host(const std::string& windowsPath) const;
  // Writes a file by its Windows path, creating its folders.
  std::filesystem::path WriteFile(const std::string& windowsPath, const std::string& content);

 private:
  void WriteAliases() const;
  void WriteSystemReg() const;

  UpdateServerFiles server_;
  std::unique_ptr<FtpServer> ftp_;
  std::string catalogue_;
  std::map<std::string, std::filesystem::path> companies_;  // alias -> host file
  std::map<std::string, std::string> mariadbAliases_;       // alias -> database name
  std::vector<std::string> databases_;                      // MariaDB databases to drop
  std::string extraSettings_;                               // AddSettingLines
};

}  // namespace vanta::test
