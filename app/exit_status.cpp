/*
 * Holds the table that pairs each exit status with its help line. ExitStatusMeanings hands it out
 * as a span, and ExitStatusHelp formats it for --help in the table's order.
 */
#include "app/exit_status.h"

#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr ExitStatusMeaning kMeanings[] = {
    {kExitSuccess, "atualização finalizada com sucesso"_cp1252},
    {kExitRetry, "finalizada com erros: feche os aplicativos e tente denovo"},
    {kExitContact, "finalizada com erros: um script falhou, contactar Velmora Sistemas"},
    {kExitBlocked, "bloqueada por um script com erro salvo nesta pasta (SCRIPT_ERRO_DT_...)"},
    {kExitConfiguration, "uso incorreto ou configuração inválida"_cp1252},
};

}  // namespace

std::span<const ExitStatusMeaning> ExitStatusMeanings() { return kMeanings; }

std::string ExitStatusHelp() {
  std::string text = "Códigos de saída:\n"_cp1252;
  for (const ExitStatusMeaning& meaning : kMeanings) {
    // The status is written in decimal without padding, so a two-digit status shifts its help one
    // column to the right.
    text += "  " + std::to_string(meaning.status) + "  " + meaning.help + "\n";
  }
  return text;
}

}  // namespace vanta
