#pragma once

class QApplication;

namespace vanta {

// One run of the program on an application object that exists: sets the
// application's title, creates the main window (not shown), shows the
// confirmation window modally, queues the termination request when the user
// did not confirm, shows the main window (its show handler runs before any
// message is processed) and processes messages until the application ends.
// Returns the message loop's exit code. Every window it created is gone when
// it returns.
int RunProgram(QApplication& app);

}  // namespace vanta
