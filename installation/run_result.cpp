#include "installation/run_result.h"

namespace vanta {
namespace {

constexpr RunResult kResults[] = {RunResult::kSuccess, RunResult::kWaiting, RunResult::kRetry, RunResult::kContact,
                                  RunResult::kBlocked};

}  // namespace

std::span<const RunResult> AllRunResults() { return kResults; }

const char* ResultWord(RunResult result) {
  switch (result) {
    case RunResult::kSuccess:
      return "sucesso";
    case RunResult::kWaiting:
      return "aguardando";
    case RunResult::kRetry:
      return "tente-denovo";
    case RunResult::kContact:
      return "contactar";
    case RunResult::kBlocked:
      return "bloqueado";
  }
  return "?";
}

std::optional<RunResult> ResultOfWord(std::string_view word) {
  for (const RunResult result : kResults) {
    if (word == ResultWord(result)) return result;
  }
  return std::nullopt;
}

bool IsFailure(RunResult result) { return result != RunResult::kSuccess && result != RunResult::kWaiting; }

}  // namespace vanta
