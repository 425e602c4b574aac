#pragma once

#include <optional>

#include "installation/run_result.h"
#include "installation/update_plan.h"
#include "platform/error.h"

// How a run ended as the user and the peers see it: the status the program
// exits with and the result its report and its run log write. The window,
// the run without a window and the report all take both from EndOf; nothing
// else chooses them.
namespace vanta {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRetry = 1;          // "... feche os aplicativos e tente denovo."
inline constexpr int kExitContact = 2;        // a script failed: "... contactar Velmora Sistemas."
inline constexpr int kExitBlocked = 3;        // a saved failed script blocks every run
inline constexpr int kExitConfiguration = 4;  // bad usage or configuration

// How a run ended when it ended without an update outcome.
enum class RunStop {
  kNotConfirmed,         // the confirmation was not given
  kBlockedByScript,      // a saved failed script blocks every run
  kAlreadyRunning,       // another copy holds the installation
  kDiscoveryStopped,     // discovery stopped with a message
  kBadConfiguration,     // the prefix or the settings are unusable
  kClosedWithoutUpdate,  // the window closed before an update was started
  kPreviewDone,          // a preview listed what would change
};

struct RunEnd {
  int exitStatus = kExitSuccess;
  // What the report and the run log's end record write; none for a run in
  // which nothing was tried (not confirmed, closed before updating) and for
  // a preview, which are not reported.
  std::optional<ReportResult> result;
};

// An update carried out to its end: success and waiting 0, retry 1, contact
// 2, each with its own result.
RunEnd EndOf(RunOutcome outcome);

// A run that stopped before its update outcome. `cause` is the code of the
// error that stopped it, when an error did: a stopped discovery or a bad
// configuration ends with ExitStatusFor(cause) (4 without a cause for a bad
// configuration, 1 for a stopped discovery) and the retry result; another
// copy at work 1 and retry; a blocking script 3 and blocked; the others 0,
// not reported.
RunEnd EndOf(RunStop stop, std::optional<ErrorCode> cause = std::nullopt);

// The status a run ends with when an error of `code` stops it: settings,
// configuration and usage 4; outages and refusals of the FTP server, the
// catalogue and the databases, and everything else, 1.
int ExitStatusFor(ErrorCode code);

}  // namespace vanta
