/*
 * Names each report result by the word the report and the log write, reads such a word back into
 * its result, and tells which results are failures.
 */
#include "installation/run_result.h"

namespace vanta {
namespace {

// ResultOfWord searches this table and AllReportResults exposes it; a result missing from it could
// still be written but not read back.
constexpr ReportResult kResults[] = {ReportResult::kSuccess, ReportResult::kWaiting, ReportResult::kRetry, ReportResult::kContact,
                                  ReportResult::kBlocked};

}  // namespace

std::span<const ReportResult> AllReportResults() { return kResults; }

const char* ResultWord(ReportResult result) {
  switch (result) {
    case ReportResult::kSuccess:
      return "sucesso";
    case ReportResult::kWaiting:
      return "aguardando";
    case ReportResult::kRetry:
      return "tente-denovo";
    case ReportResult::kContact:
      return "contactar";
    case ReportResult::kBlocked:
      return "bloqueado";
  }
  return "?";
}

std::optional<ReportResult> ResultOfWord(std::string_view word) {
  for (const ReportResult result : kResults) {
    if (word == ResultWord(result)) return result;
  }
  return std::nullopt;
}

// Success and waiting are the only results that are not failures.
bool IsFailure(ReportResult result) { return result != ReportResult::kSuccess && result != ReportResult::kWaiting; }

}  // namespace vanta
