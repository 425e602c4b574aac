#include "update/run_preview.h"

#include "update/number_format.h"

namespace vanta {
namespace {

// What the real run would refuse, as it would say it.
constexpr std::string_view kRefusalPrefix = "A atualiza\xE7\xE3o recusaria: ";

std::string Stamp(DateTime time) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", time); }

std::string FileLine(const std::string& kindName, const PreviewFile& file) {
  std::string line = kindName + ": " + file.name + " (";
  line += file.localTime ? "local " + Stamp(*file.localTime) : std::string("sem c\xF3pia local");
  line += ", servidor " + Stamp(file.serverTime) + ", ";
  line += file.size >= 0 ? FormatFloat("#,##0", static_cast<double>(file.size)) + " bytes"
                         : std::string("tamanho desconhecido");
  line += ")";
  if (file.refused) line += " - nome recusado, n\xE3o seria baixado";
  return line;
}

std::string JoinVersions(const std::vector<std::string>& versions) {
  std::string text;
  for (const std::string& version : versions) text += (text.empty() ? "" : ", ") + version;
  return text;
}

std::string VersionLine(const DatabasePreview& database) {
  std::string line = "Banco " + database.entry + ": ";
  if (!database.currentVersion) return line + "sem tabela VERSAO, seria criada na vers\xE3o 0";
  if (database.currentVersion->empty()) return line + "tabela VERSAO vazia";
  return line + "vers\xE3o atual " + *database.currentVersion + " (VERSAO)";
}

std::string RunLine(const std::string& entry, const ScriptRunRecord& run) {
  const std::string when = run.ended.empty() ? "iniciado em " + run.started : "terminado em " + run.ended;
  return "Banco " + entry + ": script " + run.version + " " + when + " na m\xE1quina " + run.machine + ": " +
         run.outcome;
}

std::string PendingLine(const DatabasePreview& database) {
  return "Banco " + database.entry + ": " +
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
      return "F\xE1"
             "brica";
    case ProgramKind::kPayroll:
      return "Folha";
  }
  return "";
}

std::vector<std::string> PreviewLines(const RunPreview& preview) {
  std::vector<std::string> lines;
  for (const std::string& refusal : preview.refusals) lines.push_back(std::string(kRefusalPrefix) + refusal);
  for (const KindPreview& kind : preview.kinds) {
    const std::string name = ProgramKindName(kind.kind);
    if (kind.files.empty()) lines.push_back(name + ": nenhum arquivo a baixar");
    for (const PreviewFile& file : kind.files) lines.push_back(FileLine(name, file));
    if (kind.reinstall) lines.push_back(name + ": o programa " + kind.program + " seria reinstalado");
  }
  for (const DatabasePreview& database : preview.databases) {
    lines.push_back(VersionLine(database));
    for (const ScriptRunRecord& run : database.recentRuns) lines.push_back(RunLine(database.entry, run));
    lines.push_back(PendingLine(database));
    if (!database.refusal.empty()) lines.push_back(std::string(kRefusalPrefix) + database.refusal);
  }
  if (lines.empty()) lines.push_back("Nada seria alterado: nenhum programa a atualizar e nenhum banco marcado.");
  return lines;
}

}  // namespace vanta
