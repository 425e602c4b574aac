#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installation/update_plan.h"
#include "platform/date_time.h"
#include "platform/windows_1252_literal.h"
#include "schema/script_history.h"

// What an update run would do, found out without doing it (a preview, or
// dry run): per updated program kind the files it would fetch and whether it
// would reinstall the kind's program, per ticked company database the scripts
// it would apply. A plain value; texts are Windows-1252.
namespace vanta {

// A file the run would fetch.
struct PreviewFile {
  std::string name;
  // The local copy's time; empty when there is no local copy.
  std::optional<DateTime> localTime;
  DateTime serverTime{};
  // The size the server gives (SIZE, or the listing's); -1 when it gives none.
  std::int64_t size = -1;
  // True when the name is no plain file name of the working folder: the run
  // would refuse it (and fail) instead of fetching it.
  bool refused = false;
  // The size of the publication's patch that the run would fetch instead of
  // the file (the local copy is its base and the server has it); -1 when
  // the run would fetch the whole file.
  std::int64_t patchSize = -1;
};

// One program kind the plan updates.
struct KindPreview {
  ProgramKind kind = ProgramKind::kBranches;
  // The executable an installation would replace ("Grupex.exe" for the
  // multi-company kind).
  std::string program;
  // In the order the run would fetch them.
  std::vector<PreviewFile> files;
  // True when the run would unpack the kind's archive over its program:
  // something in the folder changed and the archive would be fetched or is
  // already in the working folder.
  bool reinstall = false;
};

// One ticked company database.
struct DatabasePreview {
  std::string alias;
  DatabaseKind kind = DatabaseKind::kBranch;
  // The prefixed entry ("F-LOJA1").
  std::string entry;
  // The versions of the scripts that would run, in order.
  std::vector<std::string> scripts;
  // The database's version (VERSAO); none when it has no version table.
  std::optional<std::string> currentVersion;
  // The last script runs of its history (VERSAO_HISTORICO), newest first;
  // none when it has no history table.
  std::vector<ScriptRunRecord> recentRuns;
  // Why the run would refuse to run scripts on it (a pending script the
  // publication does not list, or lists with another hash); empty otherwise.
  std::string refusal = {};
};

// How many runs of the history a preview shows per database.
inline constexpr int kPreviewHistoryRows = 3;

struct RunPreview {
  // The sentence of a publication not yet released to this store
  // (WaitingSentence): the run would do nothing. Empty otherwise.
  std::string outsideWave;
  // What the run would refuse of a signed publication (the publication
  // itself, or a listed file missing on the server), as it would say it.
  std::vector<std::string> refusals;
  // The kinds the plan updates, in processing order.
  std::vector<KindPreview> kinds;
  // The ticked databases, in the schema stage's order.
  std::vector<DatabasePreview> databases;
};

// The kind's name as the lines below write it ("Filiais").
const char* ProgramKindName(ProgramKind kind);

// The lines a front end prints for `preview` (Windows-1252), in order: the
// publication not yet released to this store, as the run would say it; each
// refusal of the publication, "A atualização recusaria: <message>"; per
// kind one line per file, "Filiais: Tecelo.rar (local 01/12/2026 10:00:00,
// servidor 12/12/2026 09:30:00, 1.234 bytes)" ("sem cópia local" when there
// is none, "tamanho desconhecido" without a size; "1.234 bytes, remendo de
// 56 bytes" when a patch would come instead), or "Filiais: nenhum
// arquivo a baixar", then "Filiais: o programa C:\Loja\Tecelo.exe seria
// reinstalado" when it would be; per database its version, "Banco LOJA1:
// versão atual 0104 (VERSAO)" ("sem tabela VERSAO, seria criada na
// versão 0" without the table, "tabela VERSAO vazia" without its row),
// one line per run of its history, newest first, "Banco LOJA1: script
// 0104 terminado em 12/12/2026 09:30:00 na máquina CAIXA1: SUCESSO"
// ("iniciado em" the start while a run has no end), then "Banco LOJA1:
// scripts 105, 106" or "Banco LOJA1: nenhum script pendente", and its
// refusal as a publication's refusal above when it has one. A preview with neither
// kinds nor databases gives one line saying that nothing would change. A
// database is named by its alias throughout ("Banco LOJA1"), as the plan and
// the log name it. The last line is PreviewConclusion.
std::vector<std::string> PreviewLines(const RunPreview& preview);

// The sentence a preview finishes with, and with which its conclusion
// begins.
inline constexpr const char* kPreviewDoneSentence = "Prévia concluída: nada foi alterado."_cp1252;

// The preview's conclusion with its totals: "Prévia concluída: nada foi
// alterado. A atualização baixaria 2 arquivos (1.234 bytes), reinstalaria 1
// programa e aplicaria 3 scripts em 2 bancos." (a refused file is not
// counted, nor is a size the server did not give), or "... Nada a
// atualizar." when it would do nothing; then, when the preview holds
// refusals, "Recusas: 2 (acima)."
std::string PreviewConclusion(const RunPreview& preview);

}  // namespace vanta
