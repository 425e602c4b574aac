/*
 * Maps each way a run can end to its exit status and report result, so that the window, the
 * unattended run and the report agree. ExitStatusFor lets an error's code set the status of a
 * stopped discovery or a bad configuration, while their report result stays retry.
 */
#include "installation/run_end.h"

namespace vanta {

RunEnd EndOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kSuccess:
      return {kExitSuccess, ReportResult::kSuccess};
    case RunOutcome::kRetry:
      return {kExitRetry, ReportResult::kRetry};
    case RunOutcome::kContact:
      return {kExitContact, ReportResult::kContact};
    case RunOutcome::kWaiting:
      // Waiting exits 0 like success but is reported apart, as its own result.
      return {kExitSuccess, ReportResult::kWaiting};
  }
  // Reached only for a value outside the enumeration's cases, which ends as a retry.
  return {kExitRetry, ReportResult::kRetry};
}

RunEnd EndOf(RunStop stop, std::optional<ErrorCode> cause) {
  switch (stop) {
    case RunStop::kBlockedByScript:
      return {kExitBlocked, ReportResult::kBlocked};
    case RunStop::kAlreadyRunning:
      return {kExitRetry, ReportResult::kRetry};
    case RunStop::kDiscoveryStopped:
      return {cause ? ExitStatusFor(*cause) : kExitRetry, ReportResult::kRetry};
    case RunStop::kBadConfiguration:
      return {cause ? ExitStatusFor(*cause) : kExitConfiguration, ReportResult::kRetry};
    case RunStop::kNotConfirmed:
    case RunStop::kClosedWithoutUpdate:
    case RunStop::kPreviewDone:
      return {kExitSuccess, std::nullopt};
  }
  // As above: a value outside the cases ends as a retry.
  return {kExitRetry, ReportResult::kRetry};
}

int ExitStatusFor(ErrorCode code) {
  switch (code) {
    case ErrorCode::kConfiguration:
    case ErrorCode::kUsage:
      return kExitConfiguration;
    default:
      return kExitRetry;
  }
}

}  // namespace vanta
