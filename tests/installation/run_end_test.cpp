/*
 * Checks how each way a run can end maps to a process exit status and, where reported, a report
 * result. ExitStatusFor covers an ErrorCode, and EndOf covers a RunOutcome or a RunStop with an
 * optional cause. Each test walks a table of expected pairs.
 */
#include "installation/run_end.h"

#include <optional>

#include <gtest/gtest.h>

namespace vanta {
namespace {

// Only kConfiguration and kUsage give status 4; every other code in the table gives 1.
TEST(RunEndTest, EachErrorCodeEndsARunWithItsStatus) {
  struct Case {
    ErrorCode code;
    int status;
  };
  const Case cases[] = {
      {ErrorCode::kConfiguration, 4},       {ErrorCode::kUsage, 4},          {ErrorCode::kConnectionRefused, 1},
      {ErrorCode::kConnectionLost, 1},      {ErrorCode::kTimeLimit, 1},      {ErrorCode::kProtocol, 1},
      {ErrorCode::kReplyRefused, 1},        {ErrorCode::kRestartRefused, 1}, {ErrorCode::kListingTooManyBytes, 1},
      {ErrorCode::kListingTooManyLines, 1}, {ErrorCode::kStreamLimit, 1},    {ErrorCode::kTlsHandshake, 1},
      {ErrorCode::kTlsUntrusted, 1},        {ErrorCode::kTlsWrongHost, 1},   {ErrorCode::kTlsTimedOut, 1},
      {ErrorCode::kTlsBroken, 1},           {ErrorCode::kSignature, 1},      {ErrorCode::kTransfer, 1},
      {ErrorCode::kTransferCut, 1},         {ErrorCode::kFileSystem, 1},     {ErrorCode::kDatabase, 1},
      {ErrorCode::kLockConflict, 1},        {ErrorCode::kCancelled, 1},      {ErrorCode::kOther, 1},
  };
  // The code is streamed as its integer so a failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(ExitStatusFor(c.code), c.status) << static_cast<int>(c.code);
}

// Success and waiting both exit with 0 but report different results; retry exits 1 and contact
// exits 2.
TEST(RunEndTest, AnUpdateOutcomeEndsWithItsStatusAndResult) {
  struct Case {
    RunOutcome outcome;
    int status;
    ReportResult result;
  };
  const Case cases[] = {
      {RunOutcome::kSuccess, 0, ReportResult::kSuccess},
      {RunOutcome::kWaiting, 0, ReportResult::kWaiting},
      {RunOutcome::kRetry, 1, ReportResult::kRetry},
      {RunOutcome::kContact, 2, ReportResult::kContact},
  };
  for (const Case& c : cases) {
    const RunEnd end = EndOf(c.outcome);
    EXPECT_EQ(end.exitStatus, c.status) << static_cast<int>(c.outcome);
    EXPECT_EQ(end.result, c.result) << static_cast<int>(c.outcome);
  }
}

// With a cause, bad configuration and stopped discovery take the status from that cause: 4 for a
// configuration error, 1 otherwise. Without one they default to 4 and 1 respectively. Both are
// still reported as retry. Not confirmed, closed and preview exit 0 with no result, so they are
// not reported.
TEST(RunEndTest, AStopEndsWithItsStatusAndResultOrIsNotReported) {
  struct Case {
    RunStop stop;
    std::optional<ErrorCode> cause;
    int status;
    std::optional<ReportResult> result;
  };
  const Case cases[] = {
      {RunStop::kBlockedByScript, std::nullopt, 3, ReportResult::kBlocked},
      {RunStop::kAlreadyRunning, std::nullopt, 1, ReportResult::kRetry},
      {RunStop::kBadConfiguration, std::nullopt, 4, ReportResult::kRetry},
      {RunStop::kBadConfiguration, ErrorCode::kConfiguration, 4, ReportResult::kRetry},
      {RunStop::kBadConfiguration, ErrorCode::kFileSystem, 1, ReportResult::kRetry},
      {RunStop::kDiscoveryStopped, std::nullopt, 1, ReportResult::kRetry},
      {RunStop::kDiscoveryStopped, ErrorCode::kConfiguration, 4, ReportResult::kRetry},
      {RunStop::kDiscoveryStopped, ErrorCode::kDatabase, 1, ReportResult::kRetry},
      {RunStop::kNotConfirmed, std::nullopt, 0, std::nullopt},
      {RunStop::kClosedWithoutUpdate, std::nullopt, 0, std::nullopt},
      {RunStop::kPreviewDone, std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const RunEnd end = EndOf(c.stop, c.cause);
    EXPECT_EQ(end.exitStatus, c.status) << static_cast<int>(c.stop);
    // result is an optional here; nullopt means the end is not reported.
    EXPECT_EQ(end.result, c.result) << static_cast<int>(c.stop);
  }
}

}  // namespace
}  // namespace vanta
