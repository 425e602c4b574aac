// VantaUpdate: the updater of the textile ERP installation in the current
// folder. Without arguments it opens its window; the command line asks for
// the usage, the version, or a run without a window (app/command_line.h).
#include <cstdio>
#include <string>

#include <QApplication>

#include "app/command_line.h"
#include "app/program_entry.h"
#include "platform/prefix_check.h"
#include "platform/termination.h"
#include "platform/text_encoding.h"
#include "widgets/qt_text.h"

namespace {

// Writes Windows-1252 text to `stream` as UTF-8, with a final line break.
// False when the text could not be written.
bool PrintLine(std::FILE* stream, const std::string& cp1252) {
  const std::string text = vanta::Utf8FromCp1252(cp1252) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

// The run without a window. Only its start-up checks exist yet: the run
// itself comes with the unattended front end.
int RunUnattended() {
  if (const std::string problem = vanta::PrefixProblem(); !problem.empty()) {
    PrintLine(stderr, problem);
    return vanta::kExitUsage;
  }
  PrintLine(stderr, "A atualiza\xE7\xE3o sem janela ainda n\xE3o est\xE1 dispon\xEDvel nesta vers\xE3o.");
  return vanta::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any thread exists: SIGTERM and SIGINT end the program even
  // after the Firebird client has installed its own handlers.
  vanta::EndProgramOnTerminationSignals();

  // What needs neither a plan nor a display is answered before any Qt object
  // exists, so it works without DISPLAY and without a Qt platform plugin.
  const vanta::ParsedCommandLine commandLine = vanta::ParseCommandLine(argc, argv);
  switch (vanta::ChooseStartMode(commandLine)) {
    case vanta::StartMode::kPrintHelp:
      return PrintLine(stdout, vanta::UsageText()) ? vanta::kExitSuccess : vanta::kExitUsage;
    case vanta::StartMode::kPrintVersion:
      return PrintLine(stdout, vanta::VersionText()) ? vanta::kExitSuccess : vanta::kExitUsage;
    case vanta::StartMode::kBadUsage:
      PrintLine(stderr, commandLine.error);
      return vanta::kExitUsage;
    case vanta::StartMode::kRefuse:
      PrintLine(stderr, vanta::RefusalText());
      return vanta::kExitUsage;
    case vanta::StartMode::kUnattended:
      return RunUnattended();
    case vanta::StartMode::kWindow:
      break;
  }
  if (commandLine.options.dryRun) {
    // Never an update in place of the preview that was asked for.
    PrintLine(stderr, "A pr\xE9via ainda n\xE3o est\xE1 dispon\xEDvel nesta vers\xE3o.");
    return vanta::kExitUsage;
  }

  QApplication app(argc, argv);
  vanta::InstallMessageBoxErrorReporter();
  // Nothing can work without the folder that stands in for Windows: say which
  // folder was looked for and how to set it, before any other window.
  if (const std::string problem = vanta::PrefixProblem(); !problem.empty()) {
    QCoreApplication::setApplicationName(QStringLiteral("VantaUpdate"));
    vanta::ShowMessage(problem);
    return vanta::kExitUsage;
  }
  // One run per installation; a second copy says so and touches nothing.
  std::unique_ptr<vanta::InstallationLock> lock =
      vanta::LockInstallation([](const std::string& text) { vanta::ShowMessage(text); });
  if (!lock) return 1;
  return vanta::RunProgram(app);
}
