// The program's fixed texts against their Windows-1252 bytes, written here
// byte by byte: the source writes them in UTF-8 (encoded by "..."_cp1252),
// so a letter mistyped or encoded wrongly there fails here. This file is the
// one place where the texts stay written as escapes.

#include <gtest/gtest.h>
#include <QLabel>

#include <initializer_list>
#include <string>

#include "app/command_line.h"
#include "app/confirmation_window.h"
#include "app/exit_status.h"
#include "app/main_window.h"
#include "app/script_error_window.h"
#include "discovery/installation_discovery.h"
#include "installation/update_plan.h"
#include "platform/error.h"
#include "platform/text_encoding.h"
#include "schema/failed_script.h"
#include "update/installation_recovery.h"
#include "update/run_gate.h"
#include "update/run_preview.h"
#include "update/update_run.h"
#include "widgets/label_3d.h"

namespace vanta {
namespace {

// One checked text: the program's string, the bytes it must hold, and a name printed beside a
// mismatch so the failing text can be found.
struct TextBytes {
  const char* name;
  // For the window texts this is what Windows1252Of made of the widget's string; for the others it
  // is the program's value as it stands.
  std::string text;
  std::string expected;  // Windows-1252
};

// QString::toStdString gives UTF-8, which Cp1252FromUtf8 turns into Windows-1252, so a text shown
// in a widget is compared in the same bytes as the constants.
std::string Windows1252Of(const QString& shown) { return Cp1252FromUtf8(shown.toStdString()); }

// EXPECT_EQ rather than an assertion, so one run reports every text that differs instead of
// stopping at the first.
void ExpectEachText(std::initializer_list<TextBytes> texts) {
  for (const TextBytes& t : texts) EXPECT_EQ(t.text, t.expected) << t.name;
}

// Constants declared in headers, compared as they stand, so each must already hold Windows-1252
// bytes. Some expected literals are split where an escape is followed by a letter from a to f, as
// in "conclu\xED" "da": a hex escape takes every hex digit after it, so unsplit the letter would
// join the escape.
TEST(Windows1252TextsTest, MessagesNamedInHeaders) {
  ExpectEachText({
      {"kArchiverMissingMessage", kArchiverMissingMessage,
       "Favor fazer a instala\xE7\xE3o do Winrar Primeiro. Voce ser\xE1 redirecionado para o download."},
      {"kGrupexMissingMessage", kGrupexMissingMessage,
       "Quando h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que estar junto com o arquivo "
       "\"Grupex.exe\". Verifique"},
      {"kNoMultiCompanyCompaniesMessage", kNoMultiCompanyCompaniesMessage,
       "N\xE3o encontrado empresas no mult-empresa para atualizar."},
      {"kNoPayrollCompaniesMessage", kNoPayrollCompaniesMessage,
       "N\xE3o encontrado empresas no mult-folha para atualizar."},
      {"kStoreFilesMissingMessage", kStoreFilesMissingMessage,
       "Quando n\xE3o h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que estar junto com o sistema "
       "da loja \"Tecelo.exe\" e com o arquivo \"Tecelo.INI\". Verifique"},
      {"kCatalogueDownMessage", kCatalogueDownMessage, "Conex\xE3o com o MYSQL da internet n\xE3o localizado."},
      {"kWillBeUpdated", kWillBeUpdated, " - Ser\xE1 atualizado"},
      {"kNotFound", kNotFound, "N\xE3o encontrado"},
      {"kReadyHint", kReadyHint, "Clique em Atualizar agora ou pressione <ENTER>."},
      {"kSavedScriptCaption", kSavedScriptCaption, "SCRIPT EM EXECU\xC7\xC3O SALVO: "},
      {"kJournalFoundInPreview", kJournalFoundInPreview,
       "Uma instala\xE7\xE3o foi interrompida na execu\xE7\xE3o anterior; a pr\xF3xima atualiza\xE7\xE3o a "
       "conclui ou desfaz antes de qualquer outro passo."},
      {"kAlreadyRunningMessage", kAlreadyRunningMessage,
       "J\xE1 existe uma atualiza\xE7\xE3o em andamento nesta instala\xE7\xE3o."},
      {"kNoUpdateServerMessage", kNoUpdateServerMessage, "Servidor de atualiza\xE7\xE3o n\xE3o configurado."},
      {"kPreviewDoneSentence", kPreviewDoneSentence,
       "Pr\xE9via conclu\xED"
       "da: nada foi alterado."},
  });
}

// Messages built around an argument. The arguments are plain ASCII, so any other byte in a result
// comes from the fixed wording; the backslashes of the paths are doubled only in the C++ literals
// and must come through unchanged.
TEST(Windows1252TextsTest, MessagesOfDiscovery) {
  ExpectEachText({
      {"ProgramMissingMessage", ProgramMissingMessage("C:\\Lumo\\Tecelo.exe"),
       "Arquivo C:\\Lumo\\Tecelo.exe n\xE3o encontrado para fazer atualiza\xE7\xE3o."},
      {"AliasNotFoundMessage", AliasNotFoundMessage("LOJA1"), "Alias LOJA1 do BDE n\xE3o encontrado."},
      {"DatabaseInvalidMessage", DatabaseInvalidMessage("LOJA1", "C:\\Dados\\LOJA1.FDB"),
       "Alias LOJA1 encontrado, mas arquivo apontado por ele C:\\Dados\\LOJA1.FDB n\xE3o foi encontrado ou "
       "inv\xE1lido."},
  });
}

// One sentence per RunOutcome, the waiting sentence with 42 placed inside it, and the display name
// of ProgramKind::kFactory.
TEST(Windows1252TextsTest, OutcomeSentencesAndKindNames) {
  ExpectEachText({
      {"kSuccess", OutcomeSentence(RunOutcome::kSuccess), "Atualiza\xE7\xE3o finalizada com sucesso."},
      {"kRetry", OutcomeSentence(RunOutcome::kRetry),
       "Atualiza\xE7\xE3o finalizada com erros, feche os aplicativos e tente denovo."},
      {"kContact", OutcomeSentence(RunOutcome::kContact),
       "Atualiza\xE7\xE3o finalizada com erros, necess\xE1rio contactar Velmora Sistemas."},
      {"WaitingSentence", WaitingSentence(42), "Publica\xE7\xE3o 42 ainda n\xE3o liberada para esta loja."},
      {"kFactory", ProgramKindName(ProgramKind::kFactory),
       "F\xE1"
       "brica"},
  });
}

// Each case is named by its code, so a mismatch says which code. Every listed code has its own
// sentence; 9999 has none and gets the general sentence that ends with the number itself.
TEST(Windows1252TextsTest, SystemErrorMessages) {
  ExpectEachText({
      {"2", SystemErrorMessage(2), "O sistema n\xE3o pode encontrar o arquivo especificado."},
      {"3", SystemErrorMessage(3), "O sistema n\xE3o pode encontrar o caminho especificado."},
      {"4", SystemErrorMessage(4), "O sistema n\xE3o pode abrir o arquivo."},
      {"5", SystemErrorMessage(5), "Acesso negado."},
      {"8", SystemErrorMessage(8), "N\xE3o h\xE1 armazenamento suficiente dispon\xEDvel para processar este comando."},
      {"17", SystemErrorMessage(17), "O sistema n\xE3o pode mover o arquivo para uma unidade de disco diferente."},
      {"19", SystemErrorMessage(19),
       "A m\xED"
       "dia est\xE1 protegida contra grava\xE7\xE3o."},
      {"32", SystemErrorMessage(32),
       "O processo n\xE3o pode acessar o arquivo porque ele est\xE1 sendo usado por outro processo."},
      {"50", SystemErrorMessage(50), "N\xE3o h\xE1 suporte para a solicita\xE7\xE3o."},
      {"80", SystemErrorMessage(80), "O arquivo existe."},
      {"87", SystemErrorMessage(87), "O par\xE2metro est\xE1 incorreto."},
      {"112", SystemErrorMessage(112), "N\xE3o h\xE1 espa\xE7o suficiente no disco."},
      {"145", SystemErrorMessage(145), "O diret\xF3rio n\xE3o est\xE1 vazio."},
      {"206", SystemErrorMessage(206), "O nome do arquivo ou a extens\xE3o \xE9 muito grande."},
      {"267", SystemErrorMessage(267), "O nome do diret\xF3rio \xE9 inv\xE1lido."},
      {"1012", SystemErrorMessage(1012),
       "A chave de Registro de configura\xE7\xE3o n\xE3o p\xF4"
       "de ser lida."},
      {"1117", SystemErrorMessage(1117),
       "A solicita\xE7\xE3o n\xE3o p\xF4"
       "de ser executada devido a um erro de dispositivo de E/S."},
      {"other", SystemErrorMessage(9999),
       "Erro do sistema.  C\xF3"
       "digo: 9999."},
  });
}

// The help and messages of the command line, compared whole, line breaks and padding included.
TEST(Windows1252TextsTest, CommandLineTexts) {
  // Built once and used twice, as all of ExitStatusHelp and inside UsageText, so the two keep the
  // same wording; it lists statuses 0 to 4, each line ending in a newline.
  const std::string exitStatuses =
      "C\xF3"
      "digos de sa\xED"
      "da:\n"
      "  0  atualiza\xE7\xE3o finalizada com sucesso\n"
      "  1  finalizada com erros: feche os aplicativos e tente denovo\n"
      "  2  finalizada com erros: um script falhou, contactar Velmora Sistemas\n"
      "  3  bloqueada por um script com erro salvo nesta pasta (SCRIPT_ERRO_DT_...)\n"
      "  4  uso incorreto ou configura\xE7\xE3o inv\xE1lida\n";
  // The literals before the first + join into one at compile time, and + then appends the exit
  // statuses and the rest as std::string. The option lines are padded so their explanations start
  // in one column, and the expected text holds every space, so a realignment fails here.
  // RefusalText and ConfirmationWithoutUnattendedText end without a final newline, unlike
  // UsageText.
  ExpectEachText({
      {"ExitStatusHelp", ExitStatusHelp(), exitStatuses},
      {"UsageText", UsageText(),
       "Uso: VantaUpdate [op\xE7\xF5"
       "es]\n"
       "\n"
       "Atualiza a instala\xE7\xE3o do sistema da pasta atual: busca no servidor de atualiza\xE7\xE3o\n"
       "os arquivos novos, instala os programas e aplica aos bancos de dados marcados os\n"
       "scripts liberados. Sem op\xE7\xF5"
       "es, abre a janela de atualiza\xE7\xE3o.\n"
       "\n"
       "Op\xE7\xF5"
       "es:\n"
       "  --unattended, --sem-janela  atualiza sem janela e sem tela: as mensagens v\xE3o\n"
       "                              para a sa\xED"
       "da de erros e o progresso para a sa\xED"
       "da\n"
       "                              padr\xE3o; exige --yes, menos na pr\xE9via\n"
       "  --yes, --confirmo           confirma, no lugar da janela de confirma\xE7\xE3o, que todos\n"
       "                              os aplicativos locais e os de todos os terminais\n"
       "                              foram fechados (s\xF3 com --unattended)\n"
       "  --dry-run, --previa         mostra o que seria feito, sem alterar nada: os\n"
       "                              arquivos que seriam buscados, os programas que\n"
       "                              seriam reinstalados e os scripts de cada banco\n"
       "  --help, --ajuda, -h         mostra esta ajuda\n"
       "  --version, --versao         mostra a vers\xE3o\n"
       "\n" +
           exitStatuses +
           "\n"
           "Ambiente:\n"
           "  VANTAUPDATE_PREFIX  a pasta que faz as vezes do Windows (system.reg, user.reg,\n"
           "                      aliases.ini, drive_c, ...); sem ela, ~/.vantaupdate\n"
           "\n"
           "Cada execu\xE7\xE3o \xE9 registrada em VantaUpdate.log, na pasta da instala\xE7\xE3o.\n"},
      {"RefusalText", RefusalText(),
       "Sem a janela, a atualiza\xE7\xE3o s\xF3 come\xE7"
       "a com --yes (ou --confirmo), que confirma as duas\n"
       "caixas da janela de confirma\xE7\xE3o:\n"
       "  Todos Aplicativos locais foram fechados\n"
       "  Em todos os terminais os Sistemas foram fechados"},
      {"ConfirmationWithoutUnattendedText", ConfirmationWithoutUnattendedText(),
       "A op\xE7\xE3o --yes (--confirmo) s\xF3 vale com --unattended (--sem-janela): na janela, "
       "a confirma\xE7\xE3o \xE9 feita na pr\xF3pria janela.\n"
       "Use --help para ver as op\xE7\xF5"
       "es."},
  });
}

// Texts read from the built windows and turned back into Windows-1252 for comparison; the
// confirmation warning is read through Caption() rather than text().
TEST(Windows1252TextsTest, WindowTexts) {
  // The windows are built but never shown, so construction alone must set every title and label
  // text checked below.
  MainWindow main;
  ConfirmationWindow confirmation;
  ScriptErrorWindow scriptError;
  // The saved-script label holds the caption without the trailing space that kSavedScriptCaption
  // has.
  ExpectEachText({
      {"main title", Windows1252Of(main.windowTitle()), "Atualiza\xE7\xE3o de Sistema"},
      {"main subtitle", Windows1252Of(main.controls().subtitleLabel->text()), "Atualiza\xE7\xE3o do Sistema Textil"},
      {"confirmation title", Windows1252Of(confirmation.windowTitle()), "Atualiza\xE7\xE3o"},
      {"confirmation warning", Windows1252Of(confirmation.controls().warningLabel->Caption()),
       "FECHE TODOS OS APLICATIVOS ANTES DE FAZER A ATUALIZA\xC7\xC3O *inclusive os terminais**"},
      {"saved script label", Windows1252Of(scriptError.controls().savedScriptLabel->text()),
       "SCRIPT EM EXECU\xC7\xC3O SALVO:"},
  });
}

}  // namespace
}  // namespace vanta
