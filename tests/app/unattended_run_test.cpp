// The update without windows, in process, on real parts: a multi-company
// installation with embedded Firebird company databases, the catalogue on the
// run's MariaDB server, a pyftpdlib update server and the stand-in archiver.
#include "app/unattended_run.h"

#include <chrono>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/console_run_view.h"
#include "installation/update_plan.h"
#include "platform/installation_lock.h"
#include "platform/text_encoding.h"
#include "tests/support/stored_password.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* folder;
  const char* archive;
  const char* exe;
  const char* installed;
  const char* backup;
};

const Program kPrograms[] = {
    {"grupex", "Grupex.rar", "Grupex.exe", "Grupex.exe", "Grupex.old"},
    {"matriz", "TeceloLoja.rar", "TeceloLoja.exe", "C:\\Lumo\\Matriz\\TeceloLoja.exe",
     "C:\\Lumo\\Matriz\\TeceloLoja.old"},
    {"filiais", "Tecelo.rar", "Tecelo.exe", "C:\\Lumo\\Filial\\Tecelo.exe", "C:\\Lumo\\Filial\\Tecelo.old"},
};

std::string Old(const Program& p) { return std::string("old ") + p.exe; }
std::string New(const Program& p) { return std::string("new ") + p.exe; }

class UnattendedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int minute = 0;
    for (const Program& p : kPrograms) {
      inst_.server().AddRar(p.folder, p.archive, {{p.exe, New(p)}}, test::LocalMinute(4, 9, minute += 7));
      inst_.WriteFile(p.installed, Old(p));
    }
    inst_.AddCompanyDatabase("LOJA_MATRIZ", "CREATE TABLE TOTAL_FAT (MES INTEGER);");
    inst_.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
    inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Matriz", "TeceloLoja.exe", "LOJA_MATRIZ"},
                                   {2, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
    inst_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE PRECOS (ID INTEGER);\r\n");
    inst_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CAIXA (ID INTEGER);\r\n");
  }

  int Run(bool preview = false) {
    out_.str("");
    err_.str("");
    UnattendedOptions options;
    options.preview = preview;
    options.programVersion = "9.9.9";
    return RunUnattended(options, out_, err_);
  }

  // Every file of the installation (working folder and drive C:) with its
  // content and time, except the program's own run log and lock file.
  std::map<std::string, std::pair<std::string, std::time_t>> Files() const {
    std::map<std::string, std::pair<std::string, std::time_t>> files;
    for (const fs::path& root : {inst_.workingFolder(), inst_.Host("C:\\Lumo")}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename().string().rfind("VantaUpdate.", 0) == 0) continue;
        files[entry.path().string()] = {test::ReadWholeFile(entry.path()), test::ModifiedTime(entry.path())};
      }
    }
    return files;
  }

  std::string Versao(const std::string& alias) const {
    const std::string out = inst_.CompanySql(alias, "SELECT 'V=' || VERSAO FROM VERSAO;");
    const size_t at = out.find("V=");
    return at == std::string::npos ? "empty" : out.substr(at + 2, out.find_first_of(" \r\n", at) - at - 2);
  }

  // The saved failed scripts in the working folder.
  int SavedScripts() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(inst_.workingFolder())) {
      if (entry.path().filename().string().rfind("SCRIPT_ERRO", 0) == 0) ++count;
    }
    return count;
  }

  test::UpdateInstallation inst_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(UnattendedRunTest, UpdatesEverythingAndReportsEachFileAndTheOutcome) {
  ASSERT_EQ(Run(), kExitSuccess) << err_.str();
  EXPECT_EQ(err_.str(), "");
  for (const Program& p : kPrograms) {
    EXPECT_TRUE(test::WaitForContent(inst_.Host(p.installed), New(p))) << p.installed;
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.backup)), Old(p)) << p.backup;
    // One line per fetched file: name, size, duration and rate.
    EXPECT_NE(out_.str().find(std::string(p.archive) + ": "), std::string::npos) << out_.str();
  }
  EXPECT_NE(out_.str().find(" bytes em "), std::string::npos);
  // What the run did, then its outcome, last.
  const std::string summary = out_.str().substr(out_.str().find("Arquivos baixados: "));
  EXPECT_TRUE(summary.starts_with("Arquivos baixados: 3 (")) << out_.str();
  EXPECT_NE(summary.find(").\nProgramas instalados: Grupex.exe, C:\\Lumo\\Matriz\\TeceloLoja.exe, "
                         "C:\\Lumo\\Filial\\Tecelo.exe.\nScripts aplicados no banco LOJA_MATRIZ: 0001.\n"
                         "Scripts aplicados no banco LOJA_FILIAL: 0001.\n" +
                         Utf8FromCp1252(OutcomeSentence(RunOutcome::kSuccess)) + "\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0001");
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0001");

  // The run's record: start, the installation found, its outcome.
  const std::string log = test::ReadWholeFile(inst_.workingFolder() / "VantaUpdate.log");
  for (const char* record : {" inicio versao=9.9.9 modo=sem-janela", " instalacao ", " programa ", " banco ",
                             " arquivo nome=Tecelo.rar ", " instalado ", " script ", " fim resultado=sucesso"})
    EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
  EXPECT_EQ(log.find("senha-do-ftp"), std::string::npos);

  // Nothing left to do: a second run fetches nothing and succeeds.
  ASSERT_EQ(Run(), kExitSuccess) << err_.str();
  EXPECT_EQ(out_.str().find(" bytes em "), std::string::npos) << out_.str();
  EXPECT_TRUE(
      out_.str().ends_with("Nada a atualizar.\n" + Utf8FromCp1252(OutcomeSentence(RunOutcome::kSuccess)) + "\n"))
      << out_.str();
}

TEST_F(UnattendedRunTest, PreviewPrintsWhatWouldChangeAndChangesNothing) {
  const auto before = Files();
  ASSERT_EQ(Run(/*preview=*/true), kExitSuccess) << err_.str();
  EXPECT_EQ(Files(), before);
  EXPECT_THROW(Versao("LOJA_MATRIZ"), std::exception);  // no version table was made
  EXPECT_EQ(SavedScripts(), 0);
  for (const Program& p : kPrograms) EXPECT_NE(out_.str().find(p.archive), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("seria reinstalado"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Banco LOJA_MATRIZ: script 0001\n"), std::string::npos) << out_.str();
  // The conclusion comes last, with the totals: three archives, three
  // programs, one script in each of two databases.
  EXPECT_TRUE(out_.str().ends_with(" reinstalaria 3 programas e aplicaria 2 scripts em 2 bancos.\n")) << out_.str();
  EXPECT_NE(out_.str().find("\nPrévia concluída: nada foi alterado. A atualização baixaria 3 arquivos ("),
            std::string::npos)
      << out_.str();
  const std::string log = test::ReadWholeFile(inst_.workingFolder() / "VantaUpdate.log");
  EXPECT_NE(log.find(" modo=previa"), std::string::npos) << log;
  EXPECT_EQ(log.find(" arquivo "), std::string::npos) << log;
  // What the preview found is in the log too.
  EXPECT_NE(log.find(" previa texto=\"Banco LOJA_MATRIZ: script 0001\"\n"), std::string::npos) << log;

  // The run then does what the preview said.
  ASSERT_EQ(Run(), kExitSuccess) << err_.str();
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0001");
}

TEST_F(UnattendedRunTest, FailedScriptIsSavedThenBlocksTheNextRun) {
  inst_.AddScript("LUMOFILIAIS", "0002", "CREATE TABLE CAIXA (ID INTEGER);\r\n");  // exists already
  EXPECT_EQ(Run(), kExitContact) << err_.str();
  EXPECT_EQ(SavedScripts(), 1);
  EXPECT_NE(err_.str().find("SCRIPT EM EXECUÇÃO SALVO: SCRIPT_ERRO_DT_"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find(Utf8FromCp1252(OutcomeSentence(RunOutcome::kContact))), std::string::npos);
  // As in the window, the version moves past the failed script, whose saved
  // file now blocks every run.
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0002");

  // Blocked: nothing is touched until somebody looks at the saved script.
  const std::time_t before = test::ModifiedTime(inst_.workingFolder() / "Grupex.rar");
  EXPECT_EQ(Run(), kExitBlocked);
  EXPECT_NE(err_.str().find("SCRIPT_ERRO_DT_"), std::string::npos);
  // Support is told what the database says: the script failed at its first
  // statement, and VERSAO is past it.
  EXPECT_NE(err_.str().find("O script 0002 do banco LOJA_FILIAL falhou: nenhum comando dele foi gravado "
                            "(VERSAO_HISTORICO), o restante não.\n"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("VERSAO do banco LOJA_FILIAL já está em 0002: "), std::string::npos) << err_.str();
  // Nothing but the outcome: try again once the script is dealt with.
  EXPECT_EQ(out_.str(), Utf8FromCp1252(OutcomeSentence(RunOutcome::kRetry)) + "\n");
  EXPECT_EQ(test::ModifiedTime(inst_.workingFolder() / "Grupex.rar"), before);
  const std::string log = test::ReadWholeFile(inst_.workingFolder() / "VantaUpdate.log");
  EXPECT_NE(log.find("fim resultado=contactar"), std::string::npos) << log;
  EXPECT_NE(log.find("fim resultado=bloqueada-por-script"), std::string::npos) << log;
  EXPECT_NE(log.find(" mensagem "), std::string::npos) << log;
}

TEST_F(UnattendedRunTest, AFailedFetchIsTheRetryOutcomeAndInstallsNothing) {
  // The branches' archive is a folder on the server: its fetch fails.
  fs::remove(inst_.server().Folder("filiais") / "Tecelo.rar");
  fs::create_directory(inst_.server().Folder("filiais") / "Tecelo.rar");
  fs::remove(inst_.server().Folder("grupex") / "Grupex.rar");
  EXPECT_EQ(Run(), kExitRetry) << out_.str();
  EXPECT_NE(err_.str().find("Tecelo.rar"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find(Utf8FromCp1252(OutcomeSentence(RunOutcome::kRetry))), std::string::npos);
  EXPECT_EQ(test::ReadWholeFile(inst_.Host("C:\\Lumo\\Filial\\Tecelo.exe")), "old Tecelo.exe");
  EXPECT_EQ(SavedScripts(), 0);
}

TEST_F(UnattendedRunTest, ASecondCopyOnTheSameInstallationTouchesNothing) {
  InstallationLock held(".");
  ASSERT_EQ(held.state(), InstallationLock::State::kHeld);
  EXPECT_EQ(Run(), kExitRetry);
  EXPECT_NE(err_.str().find("Já existe uma atualização em andamento"), std::string::npos);
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Grupex.rar"));
  EXPECT_EQ(test::ReadWholeFile(inst_.Host("Grupex.exe")), "old Grupex.exe");
}

TEST_F(UnattendedRunTest, AStoppedDiscoveryIsAConfigurationError) {
  fs::remove(inst_.Host("Grupex.exe"));
  EXPECT_EQ(Run(), kExitConfiguration);
  EXPECT_NE(err_.str().find("Grupex.exe"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Grupex.rar"));
}

// A setting of any kind that the run cannot use ends it with the
// configuration status; a server that cannot be reached, with the retry one.
struct SettingCase {
  const char* label;
  std::string settingLines;
  int status;
  const char* said;  // part of what the run says on the error stream (UTF-8)
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.label; }

class UnattendedSettingTest : public UnattendedRunTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(UnattendedSettingTest, EndsWithTheStatusOfWhatStoppedIt) {
  inst_.AddSettingLines(GetParam().settingLines);
  EXPECT_EQ(Run(), GetParam().status) << err_.str();
  EXPECT_NE(err_.str().find(GetParam().said), std::string::npos) << err_.str();
  EXPECT_EQ(test::ReadWholeFile(inst_.Host("Grupex.exe")), "old Grupex.exe");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnattendedSettingTest,
    ::testing::Values(
        SettingCase{"NoReleaseKey", "\"UpdatePublicKey\"=\"sem chave\"\r\n", kExitConfiguration, "UpdatePublicKey"},
        SettingCase{"UnknownTlsMode", "\"FtpTls\"=\"yes\"\r\n", kExitConfiguration, "FtpTls"},
        SettingCase{"NoUpdateServer", "\"UpdateServer\"=\"\"\r\n", kExitConfiguration,
                    "Servidor de atualização não configurado."},
        SettingCase{"FtpServerRefuses", "\"UpdateServerPort\"=dword:00000001\r\n", kExitRetry, "Socket Error # 10061"},
        SettingCase{"CatalogueRefuses",
                    "\"CataloguePassword\"=" + test::RegistryString(test::ScrambleStoredPassword("errada", 1)) + "\r\n",
                    kExitRetry, "MYSQL da internet"}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.label); });

// The live line's figures: sizes and rates in units of 1024 with a decimal
// comma, the rate in MB/s from 1024 KB/s on, the time left at the mean rate.
TEST(ProgressLineTest, SaysTheBytesTheRateAndTheTimeLeft) {
  using std::chrono::duration;
  EXPECT_EQ(RateText(1536), "1,5 KB/s");
  EXPECT_EQ(RateText(114588.7 * 1024), "111,9 MB/s");
  EXPECT_EQ(FetchFigures(1048576, duration<double>(0.5)), "1.048.576 bytes em 0,5 s (2,0 MB/s)");
  EXPECT_EQ(ProgressLine("Grupex.rar", 1048576, 3145728, duration<double>(2)),
            "Grupex.rar  1,0 MB de 3,0 MB  512,0 KB/s  faltam 4 s");
  EXPECT_EQ(ProgressLine("Grupex.rar", 512, 512 + 150 * 1024, duration<double>(1)),
            "Grupex.rar  512 bytes de 150,5 KB  0,5 KB/s  faltam 5 min 0 s");
  // No rate before any byte has arrived, no total when none was announced.
  EXPECT_EQ(ProgressLine("Grupex.rar", 0, 3145728, duration<double>(1)), "Grupex.rar  0 bytes de 3,0 MB");
  EXPECT_EQ(ProgressLine("Grupex.rar", 2048, 0, duration<double>(1)), "Grupex.rar  2,0 KB  2,0 KB/s");
}

// A fetch of a few seconds from a slow server, written to a terminal: the
// live line is redrawn as the file arrives, but never more than ten times a
// second.
TEST(ProgressLineTest, IsRedrawnAtMostTenTimesASecond) {
  const test::ScopedEnv slow("VANTA_FTP_WRITE_LIMIT", "131072");
  test::UpdateInstallation inst;
  std::string program(448 * 1024, '\0');
  unsigned state = 1;  // not compressible
  for (char& c : program) c = static_cast<char>((state = state * 1103515245U + 12345U) >> 24);
  inst.server().AddRar("grupex", "Grupex.rar", {{"Grupex.exe", program}}, test::LocalMinute(4, 9, 7));
  inst.WriteFile("Grupex.exe", "old Grupex.exe");
  inst.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
  inst.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
  inst.WriteFile("C:\\Lumo\\Filial\\Tecelo.exe", "old Tecelo.exe");
  std::ostringstream out, err;
  UnattendedOptions options;
  options.liveBar = true;
  options.programVersion = "9.9.9";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunUnattended(options, out, err), kExitSuccess) << err.str();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const std::string text = out.str();
  int redraws = 0;
  for (std::size_t at = 0; (at = text.find("\r\033[KGrupex.rar  ", at)) != std::string::npos; ++at) ++redraws;
  EXPECT_GE(took.count(), 2.0);  // the server was slow enough to measure
  EXPECT_GE(redraws, 10) << text;
  EXPECT_LE(redraws, 10 * took.count() + 1) << took.count() << " s\n" << text;
  EXPECT_NE(text.find(" KB/s  faltam "), std::string::npos) << text;
}

}  // namespace
}  // namespace vanta
