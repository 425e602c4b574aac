#pragma once

#include <functional>
#include <memory>
#include <string>

#include "installation/run_log.h"
#include "platform/installation_lock.h"

class QApplication;

// The program run with its windows: the installation lock, the confirmation
// window, the main window and the message loop, and the run log's end record.
namespace vanta {

// What a second copy started on the same installation shows before closing.
inline constexpr const char* kAlreadyRunningMessage =
    "J\xE1 existe uma atualiza\xE7\xE3o em andamento nesta instala\xE7\xE3o.";

// Takes the installation lock on the working folder, to be held for the whole
// run. When another process holds it, shows kAlreadyRunningMessage through
// `showMessage` and returns nullptr; when the lock file cannot be made or
// locked, shows why and returns nullptr. Touches nothing else.
std::unique_ptr<InstallationLock> LockInstallation(const std::function<void(const std::string&)>& showMessage);

// One run of the program on an application object that exists: sets the
// application's title, creates the main window (not shown), shows the
// confirmation window modally, queues the termination request when the user
// did not confirm, shows the main window (its show handler runs before any
// message is processed) and processes messages until the application ends.
// Returns the message loop's exit code. Every window it created is gone when
// it returns. When `log` is given, the installation found and the run's end
// (its outcome, or why there was none) are recorded in it. With `preview`,
// "&Atualizar agora" previews the update instead of running it.
int RunProgram(QApplication& app, RunLog* log = nullptr, bool preview = false);

}  // namespace vanta
