#pragma once

#include "installation/run_log.h"
#include "update/run_gate.h"

class QApplication;

// The program run with its windows, once it passed the run gate: the
// confirmation window, the main window and the message loop, and the run
// log's end record.
namespace vanta {

// One run of the program on an application object that exists: sets the
// application's title, creates the main window (not shown), shows the
// confirmation window modally (which, when `gate` is blocked by a saved
// failed script, hands over to the script error window), queues the termination request when the user
// did not confirm, shows the main window (its show handler runs before any
// message is processed) and processes messages until the application ends.
// Returns the message loop's exit code. Every window it created is gone when
// it returns. When `log` is given, the installation found and the run's end
// (its outcome, or why there was none, with what support must do about a
// saved failed script) are recorded in it. With `preview`,
// "&Atualizar agora" previews the update instead of running it.
int RunProgram(QApplication& app, const RunGate& gate, RunLog* log = nullptr, bool preview = false);

}  // namespace vanta
