// The built program run without a window on a whole installation (embedded
// Firebird, the run's MariaDB catalogue, a pyftpdlib update server): settings
// files that cannot block, passwords that a server or the catalogue quotes,
// and termination signals in the middle of a fetch.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/mariadb_env.h"
#include "tests/support/program_run.h"
#include "tests/support/stored_password.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wait_until.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFtpPassword = "senha-do-ftp";  // the fixture's

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The last line of `text` (without its line break).
std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

std::vector<std::unique_ptr<test::ScopedEnv>> SetAll(const std::map<std::string, std::string>& values) {
  std::vector<std::unique_ptr<test::ScopedEnv>> set;
  for (const auto& [name, value] : values) set.push_back(std::make_unique<test::ScopedEnv>(name, value));
  return set;
}

// A multi-company installation whose only program to update is Grupex.exe
// (its archive is the first file the run fetches), with one company.
std::unique_ptr<test::UpdateInstallation> GrupexInstallation() {
  auto inst = std::make_unique<test::UpdateInstallation>();
  inst->server().AddRar("grupex", "Grupex.rar", {{"Grupex.exe", "new Grupex.exe"}}, test::LocalMinute(4, 9, 7));
  inst->WriteFile("Grupex.exe", "old Grupex.exe");
  inst->AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
  inst->AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
  inst->WriteFile("C:\\Lumo\\Filial\\Tecelo.exe", "old Tecelo.exe");
  return inst;
}

// Every file of `folder` (at any depth) with its content, except the
// program's log and lock and the partial `.baixando` files.
std::map<std::string, std::string> FinalFilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool partial = name.ends_with(".baixando") || name.ends_with(".baixando.origem");
    if (!entry.is_regular_file() || name.rfind("VantaUpdate.", 0) == 0 || partial) continue;
    files[entry.path().string()] = test::ReadWholeFile(entry.path());
  }
  return files;
}

// The installation of GrupexInstallation, with the environment the update
// server needs (a refusal, a stall) set before the installation starts its
// server.
class BuiltProgramTest : public ::testing::Test {
 protected:
  explicit BuiltProgramTest(std::map<std::string, std::string> serverEnvironment = {})
      : serverEnvironment_(SetAll(serverEnvironment)), inst_(GrupexInstallation()) {}

  static std::map<std::string, std::optional<std::string>> Environment() {
    return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  }

  test::ProgramRun Run() {
    return test::RunProgramCapturing(VANTA_PROGRAM, {"--unattended", "--yes"}, inst_->workingFolder(), Environment(),
                                     std::chrono::seconds(120));
  }

  std::string Log() const { return test::ReadWholeFile(inst_->workingFolder() / "VantaUpdate.log"); }

  std::map<std::string, std::string> FinalFiles() const { return FinalFilesOf(inst_->workingFolder()); }

  std::vector<std::unique_ptr<test::ScopedEnv>> serverEnvironment_;
  std::unique_ptr<test::UpdateInstallation> inst_;
};

// FtpCaFile naming a FIFO (which has no writer and would hold an open for
// reading forever), a folder or an endless device: the run stops with the
// configuration status and a message naming the setting and the file, and
// fetches nothing.
TEST_F(BuiltProgramTest, ACaFileThatIsNotARegularFileStopsTheRunAsAConfigurationError) {
  test::TempDir names;
  const fs::path fifo = names.path() / "ca-fila.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(names.path() / "ca-pasta.pem");
  for (const fs::path& caFile : {fifo, names.path() / "ca-pasta.pem", fs::path("/dev/zero")}) {
    inst_->AddSettingLines("\"FtpTls\"=\"required\"\r\n\"FtpCaFile\"=\"" + caFile.string() + "\"\r\n");
    const test::ProgramRun run = Run();
    ASSERT_FALSE(run.timedOut) << caFile;
    EXPECT_EQ(run.exitStatus, 4) << caFile << "\n" << run.err;
    const std::string what = "FtpCaFile: " + caFile.string() + " não é um arquivo comum.";
    EXPECT_TRUE(Contains(run.err, "Configuração HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\" + what + "\n"))
        << run.err;
    EXPECT_TRUE(Contains(Log(), what)) << Log();  // the log writes each "\" of the key as "\\"
    EXPECT_TRUE(Contains(LastLine(Log()), " fim resultado=configuracao-invalida ")) << Log();
    EXPECT_FALSE(fs::exists(inst_->workingFolder() / "Grupex.rar"));
    EXPECT_EQ(test::ReadWholeFile(inst_->workingFolder() / "Grupex.exe"), "old Grupex.exe");
  }
}

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
    lines.push_back(text.substr(begin, end - begin));
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// `text` as the run log writes a value that needs quotes.
std::string LogQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += (c == '\\' || c == '"') ? std::string{'\\', c} : std::string{c};
  return quoted + "\"";
}

constexpr const char* kRetrySentence = "Atualização finalizada com erros, feche os aplicativos e tente denovo.";

// A run that ends early, before anything is fetched or written: what it
// says on standard error (every line), the last line of standard output, the
// exit status, the log's error and end records (none when nothing may be
// written there), and the working folder as it was.
struct EarlyEndCase {
  const char* name;
  std::map<std::string, std::string> serverEnvironment;  // before the update server starts
  std::string settingLines;                              // more lines for system.reg
  std::function<void(test::UpdateInstallation&)> prepare;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment;
  bool inEmptyFolder;
  // The lines on standard error, given the installation and the folder run in.
  std::function<std::vector<std::string>(const test::UpdateInstallation&, const fs::path&)> errLines;
  std::string lastOutLine;
  int status;
  // The end record's result; empty when the run may write no log.
  std::string endResult;
};

// The catalogue alias "Check" pointed at a socket nobody listens on.
void CatalogueDown(test::UpdateInstallation& inst) {
  const fs::path aliases = inst.prefix() / "aliases.ini";
  std::string text = test::ReadWholeFile(aliases);
  const std::size_t socket = text.find("SOCKET=");
  const std::size_t end = text.find('\n', socket);
  text.replace(socket, end - socket, "SOCKET=" + (inst.prefix() / "nada.sock").string());
  std::ofstream(aliases, std::ios::binary | std::ios::trunc) << text;
}

// The beginning of the line of an update server's error.
std::string Server(const std::string& host, int port) {
  return "Falha no servidor de atualização " + host + ":" + std::to_string(port) + " (usuário lumo-ftp). Causa: ";
}

std::vector<EarlyEndCase> EarlyEndCases() {
  const std::map<std::string, std::optional<std::string>> noDisplay{
      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
  const std::vector<std::string> unattended{"--unattended", "--yes"};
  return {
      {"server down",
       {},
       "\"UpdateServerPort\"=dword:00000001\r\n",
       {},
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         return std::vector<std::string>{Server(inst.ftp().Host(), 1) + "Socket Error # 10061 Connection refused."};
       },
       kRetrySentence,
       1,
       "tente-denovo"},
      {"unknown host",
       {},
       "\"UpdateServer\"=\"servidor.invalid\"\r\n",
       {},
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         return std::vector<std::string>{Server("servidor.invalid", inst.ftp().Port()) +
                                         "Socket Error # 11001 Host not found."};
       },
       kRetrySentence,
       1,
       "tente-denovo"},
      {"wrong password",
       {{"VANTA_FTP_REFUSE_LOGIN", "530 Senha incorreta."}},
       "",
       {},
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         return std::vector<std::string>{Server(inst.ftp().Host(), inst.ftp().Port()) + "Senha incorreta."};
       },
       kRetrySentence,
       1,
       "tente-denovo"},
      {"TLS refused",
       {},
       "\"FtpTls\"=\"required\"\r\n",
       {},
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         return std::vector<std::string>{Server(inst.ftp().Host(), inst.ftp().Port()) + "O servidor " +
                                         inst.ftp().Host() +
                                         " não aceita FTP sobre TLS (AUTH TLS: 500 Command \"AUTH\" not "
                                         "understood.)."};
       },
       kRetrySentence,
       1,
       "tente-denovo"},
      {"catalogue down",
       {},
       "",
       CatalogueDown,
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         const std::string socket = (inst.prefix() / "nada.sock").string();
         return std::vector<std::string>{
             "Conexão com o MYSQL da internet não localizado.",
             "Falha no catálogo (alias Check, servidor localhost, socket " + socket + ", banco " + inst.catalogue() +
                 "). Causa: Can't connect to local server through socket '" + socket + "' (2)"};
       },
       kRetrySentence,
       1,
       "descoberta-interrompida"},
      {"bad settings",
       {},
       "\"FtpTls\"=\"talvez\"\r\n",
       {},
       unattended,
       noDisplay,
       false,
       [](const test::UpdateInstallation& inst, const fs::path&) {
         return std::vector<std::string>{"Configuração inválida em " + (inst.prefix() / "system.reg").string() +
                                         ". Causa: Configuração "
                                         "HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\FtpTls deve ser "
                                         "\"off\" ou \"required\"."};
       },
       kRetrySentence,
       4,
       "configuracao-invalida"},
      {"missing display",
       {},
       "",
       {},
       {},
       noDisplay,
       false,
       [](const test::UpdateInstallation&, const fs::path&) {
         return std::vector<std::string>{
             "Não há tela para abrir a janela: use --unattended (--sem-janela) para atualizar sem "
             "janela, ou defina DISPLAY."};
       },
       "",
       4,
       ""},
      {"wrong folder",
       {},
       "",
       {},
       unattended,
       noDisplay,
       true,
       [](const test::UpdateInstallation&, const fs::path& folder) {
         return std::vector<std::string>{"A pasta " + folder.string() +
                                         " não é uma instalação do sistema: nela "
                                         "não há \"Grupex.exe\" nem \"Tecelo.exe\" com "
                                         "\"Tecelo.INI\"."};
       },
       kRetrySentence,
       4,
       ""},
  };
}

TEST(EarlyEndTest, EachEarlyEndSaysWhereAndWhyAndEndsWithAnOutcome) {
  for (const EarlyEndCase& c : EarlyEndCases()) {
    SCOPED_TRACE(c.name);
    const auto serverEnvironment = SetAll(c.serverEnvironment);
    const auto inst = GrupexInstallation();
    if (!c.settingLines.empty()) inst->AddSettingLines(c.settingLines);
    if (c.prepare) c.prepare(*inst);
    test::TempDir empty;
    const fs::path folder = c.inEmptyFolder ? empty.path() : inst->workingFolder();
    const auto before = FinalFilesOf(folder);
    const test::ProgramRun run =
        test::RunProgramCapturing(VANTA_PROGRAM, c.args, folder, c.environment, std::chrono::seconds(120));
    ASSERT_FALSE(run.timedOut);
    const std::vector<std::string> errLines = c.errLines(*inst, folder);
    EXPECT_EQ(Lines(run.err), errLines);
    EXPECT_EQ(LastLine(run.out), c.lastOutLine) << run.out;
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_EQ(FinalFilesOf(folder), before);
    const std::string log = test::ReadWholeFile(folder / "VantaUpdate.log");
    if (c.endResult.empty()) {
      EXPECT_FALSE(fs::exists(folder / "VantaUpdate.log"));
      EXPECT_FALSE(fs::exists(folder / "VantaUpdate.lock"));
      continue;
    }
    EXPECT_TRUE(Contains(log, " erro texto=" + LogQuoted(errLines.back()) + "\n")) << log;
    EXPECT_TRUE(Contains(LastLine(log), " fim resultado=" + c.endResult + " ")) << log;
  }
}

// Every password the run knows, in the forms it knows them.
std::vector<std::string> KnownPasswords() {
  const std::string catalogue = test::TestMariadbServer().password;  // also the multi-company password
  return {kFtpPassword, test::ScrambleStoredPassword(kFtpPassword, 2), catalogue,
          test::ScrambleStoredPassword(catalogue, 1), "574168" /* the Firebird password's default */};
}

// The reports the runs left in the catalogue, every column of every row.
std::string RunReports(const test::UpdateInstallation& inst) {
  return test::RunMariadbSql("SELECT * FROM atualizacoes", inst.catalogue());
}

// The passwords found in the run's outputs, in the files of the working
// folder and in the catalogue's run reports, each with where it was found.
std::vector<std::string> PasswordsShown(const test::ProgramRun& run, const test::UpdateInstallation& inst) {
  std::map<std::string, std::string> places{
      {"standard output", run.out}, {"standard error", run.err}, {"run reports", RunReports(inst)}};
  for (const auto& entry : fs::recursive_directory_iterator(inst.workingFolder())) {
    if (entry.is_regular_file()) places[entry.path().string()] = test::ReadWholeFile(entry.path());
  }
  std::vector<std::string> found;
  for (const std::string& password : KnownPasswords()) {
    for (const auto& [place, text] : places) {
      if (Contains(text, password)) found.push_back(password + " in " + place);
    }
  }
  return found;
}

// A server that quotes the password in its refusal, in both forms.
class QuotingServerTest : public BuiltProgramTest {
 protected:
  QuotingServerTest()
      : BuiltProgramTest(
            {{"VANTA_FTP_REFUSE_LOGIN", "530 Usuario ftpuser senha {password} (" +
                                            test::ScrambleStoredPassword(kFtpPassword, 2) + ") recusada."}}) {}
};

TEST_F(QuotingServerTest, TheFtpPasswordAQuotingServerSendsIsShownNowhere) {
  const test::ProgramRun run = Run();
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  // The refusal is shown, without the password.
  EXPECT_TRUE(Contains(run.err, "Usuario ftpuser senha *** (***) recusada.")) << run.err;
  EXPECT_TRUE(Contains(Log(), "Usuario ftpuser senha *** (***) recusada.")) << Log();
  EXPECT_TRUE(Contains(RunReports(*inst_), "Usuario ftpuser senha *** (***) recusada.")) << RunReports(*inst_);
  EXPECT_EQ(PasswordsShown(run, *inst_), std::vector<std::string>{});
}

// The catalogue answers the question for the FTP password with an error that
// quotes the catalogue's password, as stored and plain.
TEST_F(BuiltProgramTest, TheCataloguePasswordADatabaseErrorQuotesIsShownNowhere) {
  const std::string catalogue = test::TestMariadbServer().password;
  test::RunMariadbSql(
      "DROP TABLE principal;\n"
      "DELIMITER //\n"
      "CREATE FUNCTION recusa_catalogo() RETURNS VARCHAR(10) BEGIN\n"
      "  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Acesso recusado para " +
          catalogue + " (" + test::ScrambleStoredPassword(catalogue, 1) +
          ")';\n"
          "  RETURN '';\n"
          "END //\n"
          "DELIMITER ;\n"
          "CREATE VIEW principal AS SELECT recusa_catalogo() AS senha_ftp;\n",
      inst_->catalogue());
  const test::ProgramRun run = Run();
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "Acesso recusado para ***")) << run.err;
  EXPECT_TRUE(Contains(Log(), "Acesso recusado para ***")) << Log();
  EXPECT_TRUE(Contains(RunReports(*inst_), "Acesso recusado para ***")) << RunReports(*inst_);
  EXPECT_EQ(PasswordsShown(run, *inst_), std::vector<std::string>{});
}

// A server that stalls in the middle of the first file, with no time limit
// in reach.
class StalledFetchTest : public BuiltProgramTest {
 protected:
  StalledFetchTest() : BuiltProgramTest({{"VANTA_FTP_STALL_FILE", "Grupex.rar"}}) {
    inst_->AddSettingLines("\"FtpReadTimeoutSeconds\"=dword:00015180\r\n");  // one day
  }
};

// SIGINT or SIGTERM while a file arrives: the program ends by that signal,
// the log's last record is the end with the signal, and no file under a final
// name changed (only the partial `.baixando` and its record may stay).
TEST_F(StalledFetchTest, ASignalDuringAFetchEndsTheRunWithItsEndRecord) {
  struct Case {
    int signal;
    const char* record;
  };
  for (const Case& c : {Case{SIGINT, " fim resultado=interrompido sinal=\"2 (SIGINT)\" duracao="},
                        Case{SIGTERM, " fim resultado=interrompido sinal=\"15 (SIGTERM)\" duracao="}}) {
    const fs::path partial = inst_->workingFolder() / "Grupex.rar.baixando";
    fs::remove(partial);  // left by the case before, with its record
    fs::remove(inst_->workingFolder() / "Grupex.rar.baixando.origem");
    const auto before = FinalFiles();
    test::RunningProgram program(VANTA_PROGRAM, {"--unattended", "--yes"}, inst_->workingFolder(), Environment());
    // The fetch has begun once the partial file is there.
    test::WaitUntil([&] { return !program.Running() || fs::exists(partial); }, std::chrono::minutes(2));
    ASSERT_TRUE(fs::exists(partial)) << Log();
    ASSERT_TRUE(program.Signal(c.signal));
    const test::ProgramRun run = program.Finish();
    EXPECT_EQ(run.signal, c.signal) << run.exitStatus << "\n" << run.err;
    EXPECT_TRUE(Contains(LastLine(Log()), c.record)) << Log();
    EXPECT_EQ(FinalFiles(), before);
    EXPECT_FALSE(fs::exists(inst_->workingFolder() / "Grupex.rar"));
  }
}

}  // namespace
}  // namespace vanta
