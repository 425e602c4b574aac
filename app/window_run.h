#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"
#include "installation/run_log.h"
#include "installation/update_plan.h"
#include "platform/cancel_token.h"

// The update run (or its preview) as the main window starts it: on the
// window's worker thread, told to the window through queued calls.
namespace vanta {

class MainWindow;
class WaitWindow;
class WindowThreadCalls;

// What the window hands its worker when a run starts.
struct WindowRunRequest {
  UpdatePlan plan;  // a copy: the user's ticks as they were at the start
  bool preview = false;
  RunLog* log = nullptr;                 // not owned; nullptr: nothing is recorded
  WaitWindow* waitWindow = nullptr;      // the schema stage's; nullptr: none was made
};

// How a run that raised nothing ended.
struct WindowRunResult {
  std::optional<RunOutcome> outcome;                       // an update's
  std::optional<std::vector<std::string>> previewLines;    // a preview's
  bool cancelled = false;  // the user left: the run unwound and the session was ended
};

// Runs the update (or the preview) of `request` over `ftp` on the calling
// (worker) thread. What happens reaches `window` through `calls`; its
// messages are shown there and waited for. `cancel` stops the run: the
// transfer under way ends within a keep-alive slice, the file being
// fetched is removed, then the session is ended (told to the window) and
// the result says cancelled. Raises what the run raises outside its
// guards (the session then stays open), and what ending the session after
// a cancellation raises. Records nothing of the run's end (the window does).
WindowRunResult RunForWindow(const WindowRunRequest& request, FtpClient& ftp, MainWindow& window,
                             WindowThreadCalls& calls, const CancelToken& cancel);

// Ends the session of `ftp` when it is open, its status told to `window`
// through `calls`. Raises what the disconnection raises.
void EndSessionForWindow(FtpClient& ftp, MainWindow& window, WindowThreadCalls& calls);

}  // namespace vanta
