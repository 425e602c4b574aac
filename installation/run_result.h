#pragma once

#include <optional>
#include <span>
#include <string_view>

// How a run ended, as the run log's end record and the catalogue's report
// (atualizacoes.resultado) write it and as the fleet's pages count it.
namespace vanta {

enum class ReportResult {
  kSuccess,  // "sucesso"
  kWaiting,  // "aguardando": the publication is not yet released to this store
  kRetry,    // "tente-denovo": a fetch, an installation or a server failed
  kContact,  // "contactar": a script failed and was saved
  kBlocked,  // "bloqueado": a saved failed script blocks every run
};

// Every result, in the order above.
std::span<const ReportResult> AllReportResults();

// The word written for `result`.
const char* ResultWord(ReportResult result);

// The result `word` stands for; none for a word that stands for none.
std::optional<ReportResult> ResultOfWord(std::string_view word);

// Whether a run that ended with `result` failed (retry, contact, blocked);
// success and waiting are no failure.
bool IsFailure(ReportResult result);

}  // namespace vanta
