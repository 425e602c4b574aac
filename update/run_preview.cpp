/*
 * Turns a RunPreview into the Windows-1252 lines a front end prints, ending with a sentence of
 * totals. PreviewLines walks the preview in a fixed order: the wave sentence, the publication's
 * refusals, each kind's files and reinstall line, then each database's version, recent runs,
 * pending scripts and refusal. PreviewConclusion counts over the same preview and becomes the last
 * line. The small helpers each format one piece, and the helpers share Stamp for times and Bytes
 * for sizes.
 */
#include "update/run_preview.h"

#include "platform/windows_1252_literal.h"
#include "update/number_format.h"

namespace vanta {
namespace {

// What the real run would refuse, as it would say it.
constexpr std::string_view kRefusalPrefix = "A atualização recusaria: "_cp1252;

// The preview shows seconds, though the planner compares times only to the minute.
std::string Stamp(DateTime time) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", time); }

// "1 arquivo", "3 arquivos".
std::string Counted(int count, const char* one, const char* many) {
  // Only exactly one takes the singular, so zero reads "0 arquivos".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "1.234 bytes".
std::string Bytes(std::int64_t count) { return FormatFloat("#,##0", static_cast<double>(count)) + " bytes"; }

// A missing local time gives "sem cópia local" and a size of -1 gives "tamanho desconhecido"; a
// patch size is added after the file's size, never in its place.
std::string FileLine(const std::string& kindName, const PreviewFile& file) {
  std::string line = kindName + ": " + file.name + " (";
  line += file.localTime ? "local " + Stamp(*file.localTime) : std::string("sem cópia local"_cp1252);
  line += ", servidor " + Stamp(file.serverTime) + ", ";
  line += file.size >= 0 ? Bytes(file.size) : std::string("tamanho desconhecido");
  if (file.patchSize >= 0) line += ", remendo de " + Bytes(file.patchSize);
  line += ")";
  if (file.refused) line += " - nome recusado, não seria baixado"_cp1252;
  return line;
}

std::string JoinVersions(const std::vector<std::string>& versions) {
  std::string text;
  // The separator goes before every version but the first: {"105", "106"} gives "105, 106".
  for (const std::string& version : versions) text += (text.empty() ? "" : ", ") + version;
  return text;
}

std::string VersionLine(const DatabasePreview& database) {
  std::string line = "Banco " + database.alias + ": ";
  // Three cases: no value means there is no VERSAO table, an empty string means the table has no
  // row, and anything else is the version itself.
  if (!database.currentVersion) return line + "sem tabela VERSAO, seria criada na versão 0"_cp1252;
  if (database.currentVersion->empty()) return line + "tabela VERSAO vazia";
  return line + "versão atual "_cp1252 + *database.currentVersion + " (VERSAO)";
}

std::string RunLine(const std::string& alias, const ScriptRunRecord& run) {
  // A run whose end is empty is still shown, by its start.
  const std::string when = run.ended.empty() ? "iniciado em " + run.started : "terminado em " + run.ended;
  return "Banco " + alias + ": script " + run.version + " " + when + " na máquina "_cp1252 + run.machine + ": " +
         run.outcome;
}

std::string PendingLine(const DatabasePreview& database) {
  return "Banco " + database.alias + ": " +
         (database.scripts.empty()
              ? std::string("nenhum script pendente")
              : (database.scripts.size() == 1 ? "script " : "scripts ") + JoinVersions(database.scripts));
}

}  // namespace

const char* ProgramKindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::kMultiCompany:
      return "Mult-empresa";
    case ProgramKind::kHeadOffice:
      return "Matriz";
    case ProgramKind::kBranches:
      return "Filiais";
    case ProgramKind::kFactory:
      return "Fábrica"_cp1252;
    case ProgramKind::kPayroll:
      return "Folha";
  }
  // Reached only by a value outside the listed kinds; the line then starts with ": ".
  return "";
}

std::vector<std::string> PreviewLines(const RunPreview& preview) {
  std::vector<std::string> lines;
  if (!preview.outsideWave.empty()) lines.push_back(preview.outsideWave);
  for (const std::string& refusal : preview.refusals) lines.push_back(std::string(kRefusalPrefix) + refusal);
  for (const KindPreview& kind : preview.kinds) {
    const std::string name = ProgramKindName(kind.kind);
    // A kind with no files still gets a line, so every updated kind is named.
    if (kind.files.empty()) lines.push_back(name + ": nenhum arquivo a baixar");
    for (const PreviewFile& file : kind.files) lines.push_back(FileLine(name, file));
    if (kind.reinstall) lines.push_back(name + ": o programa " + kind.program + " seria reinstalado");
  }
  for (const DatabasePreview& database : preview.databases) {
    lines.push_back(VersionLine(database));
    for (const ScriptRunRecord& run : database.recentRuns) lines.push_back(RunLine(database.alias, run));
    lines.push_back(PendingLine(database));
    if (!database.refusal.empty()) lines.push_back(std::string(kRefusalPrefix) + database.refusal);
  }
  // Only when nothing above produced a line; the conclusion still follows it.
  if (lines.empty()) lines.push_back("Nada seria alterado: nenhum programa a atualizar e nenhum banco marcado.");
  lines.push_back(PreviewConclusion(preview));
  return lines;
}

std::string PreviewConclusion(const RunPreview& preview) {
  int files = 0, programs = 0, scripts = 0, databases = 0;
  std::int64_t bytes = 0;
  for (const KindPreview& kind : preview.kinds) {
    for (const PreviewFile& file : kind.files) {
      // A refused file counts neither as a file nor in the bytes.
      if (file.refused) continue;
      ++files;
      // What would cross the link: the patch when one would come.
      const std::int64_t fetched = file.patchSize >= 0 ? file.patchSize : file.size;
      // An unknown size (-1) adds nothing: a 1000-byte file with a 56-byte patch and a file of
      // unknown size give 56 bytes.
      if (fetched > 0) bytes += fetched;
    }
    if (kind.reinstall) ++programs;
  }
  for (const DatabasePreview& database : preview.databases) {
    scripts += static_cast<int>(database.scripts.size());
    // A database counts only when it has pending scripts.
    if (!database.scripts.empty()) ++databases;
  }
  auto refusals = static_cast<int>(preview.refusals.size());
  for (const DatabasePreview& database : preview.databases) refusals += database.refusal.empty() ? 0 : 1;
  std::string text = kPreviewDoneSentence;
  // Refusals alone do not count as work: "Nada a atualizar." can still be followed by the refusal
  // count.
  if (files == 0 && programs == 0 && scripts == 0) {
    text += " Nada a atualizar.";
  } else {
    text += " A atualização baixaria "_cp1252 + Counted(files, "arquivo", "arquivos") + " (" + Bytes(bytes) +
            "), reinstalaria " + Counted(programs, "programa", "programas") + " e aplicaria " +
            Counted(scripts, "script", "scripts");
    if (databases > 0) text += " em " + Counted(databases, "banco", "bancos");
    text += ".";
  }
  if (refusals > 0) text += " Recusas: " + std::to_string(refusals) + " (acima).";
  return text;
}

}  // namespace vanta
