// VantaUpdate: the updater of the textile ERP installation in the current
// folder. Reads no command-line arguments.
#include <QApplication>

#include "app/program_entry.h"
#include "platform/termination.h"
#include "widgets/qt_text.h"

int main(int argc, char** argv) {
  // First, before any thread exists: SIGTERM and SIGINT end the program even
  // after the Firebird client has installed its own handlers.
  vanta::EndProgramOnTerminationSignals();
  QApplication app(argc, argv);
  vanta::InstallMessageBoxErrorReporter();
  // One run per installation; a second copy says so and touches nothing.
  std::unique_ptr<vanta::InstallationLock> lock =
      vanta::LockInstallation([](const std::string& text) { vanta::ShowMessage(text); });
  if (!lock) return 1;
  return vanta::RunProgram(app);
}
