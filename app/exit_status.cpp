#include "app/exit_status.h"

namespace vanta {
namespace {

constexpr ExitStatusMeaning kMeanings[] = {
    {kExitSuccess, "atualiza\xE7\xE3o finalizada com sucesso"},
    {kExitRetry, "finalizada com erros: feche os aplicativos e tente denovo"},
    {kExitContact, "finalizada com erros: um script falhou, contactar Velmora Sistemas"},
    {kExitBlocked, "bloqueada por um script com erro salvo nesta pasta (SCRIPT_ERRO_DT_...)"},
    {kExitConfiguration, "uso incorreto ou configura\xE7\xE3o inv\xE1lida"},
};

struct CodeStatus {
  ErrorCode code;
  int status;
};

// Every code that does not end a run with kExitRetry.
constexpr CodeStatus kStatusOfCode[] = {
    {ErrorCode::kConfiguration, kExitConfiguration},
    {ErrorCode::kUsage, kExitConfiguration},
};

}  // namespace

std::span<const ExitStatusMeaning> ExitStatusMeanings() { return kMeanings; }

int ExitStatusFor(ErrorCode code) {
  for (const CodeStatus& entry : kStatusOfCode) {
    if (entry.code == code) return entry.status;
  }
  return kExitRetry;
}

std::string ExitStatusHelp() {
  std::string text =
      "C\xF3"
      "digos de sa\xED"
      "da:\n";
  for (const ExitStatusMeaning& meaning : kMeanings) {
    text += "  " + std::to_string(meaning.status) + "  " + meaning.help + "\n";
  }
  return text;
}

}  // namespace vanta
