/*
 * Tests RunLog, which writes one UTF-8 line per event to the run log file. It checks the exact
 * text of every record kind, the masking of registered secrets, and rotation at kLogRotateBytes
 * with a single previous file. It also checks that write failures never throw and are reported
 * once. Lines reads the file back, Record strips the time-and-process prefix and RemoveDurations
 * blanks measured durations, so the expected text can be fixed.
 */
#include "installation/run_log.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Splits on '\n' only; binary mode keeps any '\r'. A missing file yields no lines.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A record without its time and process, which change from run to run.
std::string Record(const std::string& line) {
  // The expected prefix is local time with milliseconds and UTC offset, then the process id in
  // brackets and a blank.
  static const std::regex kPrefix(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] )");
  std::smatch match;
  if (!std::regex_search(line, match, kPrefix)) return "no time and process: " + line;
  // A record from a different process is marked so the comparison fails visibly rather than
  // silently.
  if (match[1] != std::to_string(::getpid())) return "another process: " + line;
  // What follows the prefix is the record proper.
  return match.suffix();
}

// Only durations written as digits, a dot, three decimals and "s" are replaced with duracao=D.
std::string RemoveDurations(std::string record) {
  return std::regex_replace(record, std::regex(R"(duracao=\d+\.\d{3}s)"), "duracao=D");
}

// Three of the five program kinds are set in this plan, and one of the two databases is unmarked.
// The log still writes a line for every kind, in its own fixed order.
UpdatePlan StorePlan() {
  UpdatePlan plan;
  plan.multiCompany = false;
  plan.archiverRoot = "C:\\Program Files";
  plan.ready = true;
  plan.program(ProgramKind::kBranches) = {true, "Tecelo.exe", "Tecelo.exe - Será atualizado"_cp1252};
  plan.program(ProgramKind::kHeadOffice) = {true, "C:\\Lumo\\Matriz 2\\TeceloLoja.exe", ""};
  plan.program(ProgramKind::kPayroll) = {false, "", "Não encontrado"_cp1252};
  plan.databases = {{"LOJA", "C:\\Dados\\LOJA.FDB", DatabaseKind::kBranch, true},
                    {"VELHA", "C:\\Dados\\Velha.FDB", DatabaseKind::kHeadOffice, false}};
  return plan;
}

TEST(RunLogTest, EachKindOfRecordIsOneLineInUtf8) {
  test::TempDir dir;
  const fs::path file = dir.path() / kRunLogFile;
  {
    // Scoped so the log is destroyed, with anything it holds written out, before the file is read
    // back.
    RunLog log(file);
    log.RunStarted("1.0.0", RunMode::kUnattended);
    log.InstallationFound(StorePlan());
    log.ServerConnected("ftp.exemplo.com.br", 21, true, "CN=ftp.exemplo.com.br,O=Velmora");
    log.ServerConnected("127.0.0.1", 2121, false, "");
    // 1234ms must appear as duracao=1.234s, which is checked on the raw line below.
    log.FileFetched("Tecelo.rar", 1048576, EncodeDateTime({2026, 12, 10, 10, 0, 0, 0}), 1234ms);
    log.PatchTried("Tecelo.rar", "Tecelo.rar.0123456789abcdef.zpatch", 41234, true, "");
    log.PatchTried("Pagora.rar", "Pagora.rar.0123456789abcdef.zpatch", 512, false,
                   "remendo danificado (Data corruption detected).");
    ProcessOutcome exited = ProcessOutcome::Exited(0);
    log.ProgramInstalled("Tecelo.exe", true, exited, true);
    log.ProgramInstalled("C:\\Lumo\\Matriz 2\\TeceloLoja.exe", false, std::nullopt, false);
    // A default outcome with only its end set to timed out is logged as tempo-esgotado.
    ProcessOutcome timedOut;
    timedOut.end = ProcessOutcome::End::kTimedOut;
    log.ProgramInstalled("Pagora.exe", true, timedOut, false);
    log.ScriptApplied("LOJA", "0002", 120ms, true);
    log.ScriptApplied("LOJA", "0003", 5ms, false);
    log.PreviewFound("Banco LOJA: scripts 0004, 0005");
    log.MessageShown("Não foi possível apagar arquivo Tecelo.exe."_cp1252);
    // The CR LF pair becomes a single blank. The quote, tab and 0x01 byte are written escaped, as
    // the expected record shows.
    log.ErrorReported("Invalid statement\r\nCOMMIT \"X\"\t\x01");
    log.SupportAdvised("O script 0002 do banco LOJA falhou: 3 comandos dele foram gravados, o restante não."_cp1252);
    log.RunEnded(RunOutcome::kContact);
    log.RunEnded(RunStop::kPreviewDone);
  }
  std::vector<std::string> records;
  for (const std::string& line : Lines(file)) records.push_back(RemoveDurations(Record(line)));
  // Values containing blanks, quotes or backslashes are quoted, with backslashes doubled; plain
  // values such as Tecelo.exe stay bare. Text given in Windows-1252 comes out as UTF-8.
  const std::vector<std::string> expected = {
      "inicio versao=1.0.0 modo=sem-janela",
      "instalacao tipo=loja pasta-arquivador=\"C:\\\\Program Files\" descoberta-completa=sim",
      "programa tipo=multiempresa atualiza=nao",
      "programa tipo=matriz atualiza=sim arquivo=\"C:\\\\Lumo\\\\Matriz 2\\\\TeceloLoja.exe\"",
      "programa tipo=filiais atualiza=sim arquivo=Tecelo.exe",
      "programa tipo=fabrica atualiza=nao",
      "programa tipo=folha atualiza=nao",
      // A backslash is written the same way in every value.
      "banco alias=LOJA arquivo=\"C:\\\\Dados\\\\LOJA.FDB\" tipo=filial marcado=sim",
      "banco alias=VELHA arquivo=\"C:\\\\Dados\\\\Velha.FDB\" tipo=matriz marcado=nao",
      "servidor host=ftp.exemplo.com.br porta=21 tls=sim certificado=\"CN=ftp.exemplo.com.br,O=Velmora\"",
      "servidor host=127.0.0.1 porta=2121 tls=nao",
      "arquivo nome=Tecelo.rar tamanho=1048576 hora-servidor=2026-12-10T10:00:00 duracao=D",
      "remendo nome=Tecelo.rar remendo=Tecelo.rar.0123456789abcdef.zpatch tamanho=41234 resultado=aplicado",
      "remendo nome=Pagora.rar remendo=Pagora.rar.0123456789abcdef.zpatch tamanho=512 resultado=recusado "
      "motivo=\"remendo danificado (Data corruption detected).\"",
      "instalado programa=Tecelo.exe copia=sim arquivador=saiu-com-0 resultado=instalado",
      "instalado programa=\"C:\\\\Lumo\\\\Matriz 2\\\\TeceloLoja.exe\" copia=nao arquivador=nao-executado "
      "resultado=falhou",
      "instalado programa=Pagora.exe copia=sim arquivador=tempo-esgotado resultado=falhou",
      "script banco=LOJA versao=0002 duracao=D resultado=aplicado",
      "script banco=LOJA versao=0003 duracao=D resultado=falhou",
      "previa texto=\"Banco LOJA: scripts 0004, 0005\"",
      "mensagem texto=\"Não foi possível apagar arquivo Tecelo.exe.\"",
      // A line break in a value is a blank: every record is one line.
      "erro texto=\"Invalid statement COMMIT \\\"X\\\"\\t\\x01\"",
      "suporte texto=\"O script 0002 do banco LOJA falhou: 3 comandos dele foram gravados, o restante não.\"",
      "fim resultado=contactar frase=\"Atualização finalizada com erros, necessário contactar "
      "Velmora Sistemas.\" duracao=D",
      "fim resultado=previa-concluida duracao=D",
  };
  EXPECT_EQ(records, expected);
  // The durations are the measured ones, in seconds.
  const std::vector<std::string> lines = Lines(file);
  EXPECT_NE(lines[11].find(" duracao=1.234s"), std::string::npos) << lines[11];
}

// AddSecrets takes the passwords held in Settings, and AddSecret adds the ones the run learns
// later. Every registered one is replaced by ***. The value after password= is never registered,
// yet it must not appear either.
TEST(RunLogTest, NoPasswordEverReachesTheFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / kRunLogFile;
  const std::string ftpPassword = "lumo2026";
  const std::string cataloguePassword = "cat-segredo";
  Settings settings;
  // Settings hold the catalogue password only in its stored, scrambled form, which must be masked
  // as well.
  settings.cataloguePassword = test::ScrambleStoredPassword(cataloguePassword, 1);
  settings.firebirdPassword = "fb-segredo";
  settings.multiCompanyPassword = "mc-segredo";
  {
    RunLog log(file);
    log.AddSecrets(settings);
    log.AddSecret(cataloguePassword);  // unscrambled, once the run has it
    log.AddSecret(ftpPassword);        // read from the catalogue during the run
    log.RunStarted("1.0.0", RunMode::kWindow);
    log.MessageShown("Login incorreto: USER ftpuser PASS " + ftpPassword + " recusado; senha do catálogo "_cp1252 +
                     cataloguePassword + ", guardada como " + *settings.cataloguePassword);
    log.ErrorReported("Falha ao abrir MULTLUMO (USER=root;PASSWORD=mc-segredo) e LOJA com fb-segredo");
    log.ErrorReported("isc_attach: password=desconhecida-ate-agora");
    log.RunEnded(RunOutcome::kRetry);
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  for (const std::string& secret :
       {ftpPassword, cataloguePassword, *settings.cataloguePassword, std::string("fb-segredo"),
        std::string("mc-segredo"), std::string("desconhecida-ate-agora")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  }
  EXPECT_NE(text.find("Login incorreto: USER ftpuser PASS *** recusado"), std::string::npos) << text;
  // Five records: start, one message, two errors and end; masking adds no lines.
  EXPECT_EQ(Lines(file).size(), 5u);
}

// Each message is roughly 1000 bytes, so the previous file ends at least at the limit and less
// than one record past it. The current file holds just the record written after the rotation.
TEST(RunLogTest, RotatesAtOneMebibyteKeepingExactlyOnePreviousFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / kRunLogFile;
  const fs::path previous = dir.path() / "VantaUpdate.log.1";
  RunLog log(file);
  const std::string longMessage(1000, 'x');
  while (!fs::exists(previous)) log.MessageShown(longMessage);
  EXPECT_GE(fs::file_size(previous), kLogRotateBytes);
  EXPECT_LT(fs::file_size(previous), kLogRotateBytes + 1100);
  EXPECT_EQ(Lines(file).size(), 1u);
  // More than a whole file again: the previous file is replaced by the
  // newer one, never kept as a third file.
  const std::string firstOfPrevious = Lines(previous).front();
  // 1100 records of over 1000 bytes exceed a whole file, forcing at least one more rotation.
  for (int i = 0; i < 1100; ++i) log.MessageShown("b" + longMessage);
  EXPECT_NE(Lines(previous).front(), firstOfPrevious);
  EXPECT_GE(fs::file_size(previous), kLogRotateBytes);
  EXPECT_LT(fs::file_size(file), kLogRotateBytes);
  // Only the current and the previous file are in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The log path runs through a plain file, so it can never be opened. Every call must return
// normally, and the reporter passed to RunLog receives one message naming the path and the
// system's reason.
TEST(RunLogTest, ALogThatCannotBeWrittenNeverFailsTheRunAndIsReportedOnce) {
  test::TempDir dir;
  dir.Write("arquivo", "not a folder");
  std::vector<std::string> reports;
  RunLog log(dir.path() / "arquivo" / kRunLogFile, [&](const std::string& text) { reports.push_back(text); });
  EXPECT_NO_THROW({
    log.RunStarted("1.0.0", RunMode::kWindow);
    log.MessageShown("uma");
    log.RunEnded(RunOutcome::kSuccess);
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Não foi possível gravar o registro da execução ("_cp1252 +
                            (dir.path() / "arquivo" / kRunLogFile).string() +
                            ": O sistema não pode encontrar o caminho especificado.)."_cp1252);

  // A reporter that itself fails does not fail the run either.
  RunLog throwing(dir.path() / "arquivo" / kRunLogFile, [](const std::string&) { throw std::runtime_error("x"); });
  // The reporter's exception is contained inside RunLog.
  EXPECT_NO_THROW(throwing.RunStarted("1.0.0", RunMode::kUnattended));

  if (::geteuid() != 0) {  // permissions do not stop root
    const fs::path readOnly = dir.path() / "somente-leitura";
    fs::create_directory(readOnly);
    // Without write permission on the folder the file cannot be created, and across two calls the
    // reporter still runs once.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    int count = 0;
    RunLog denied(readOnly / kRunLogFile, [&](const std::string&) { ++count; });
    EXPECT_NO_THROW(denied.RunStarted("1.0.0", RunMode::kWindow));
    denied.RunEnded(RunOutcome::kSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(fs::exists(readOnly / kRunLogFile));
    // Restores permissions so TempDir can remove the folder.
    fs::permissions(readOnly, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace vanta
