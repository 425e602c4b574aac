// VantaUpdate: the updater of the textile ERP installation in the current
// folder. Without arguments it opens its window; the command line asks for
// the usage, the version, or a run without a window (app/command_line.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <QApplication>

#include "app/command_line.h"
#include "app/run_reporting.h"
#include "app/unattended_run.h"
#include "app/update_application.h"
#include "installation/run_end.h"
#include "installation/run_log.h"
#include "platform/background_work.h"
#include "platform/secret_scrubber.h"
#include "platform/settings.h"
#include "platform/termination.h"
#include "platform/text_encoding.h"
#include "schema/schema_engine.h"
#include "update/run_gate.h"
#include "widgets/qt_text.h"

namespace {

// Writes Windows-1252 text to `stream` as UTF-8, with a final line break and
// every known secret hidden.
// False when the text could not be written.
bool PrintLine(std::FILE* stream, const std::string& cp1252) {
  const std::string text = vanta::Utf8FromCp1252(vanta::WithoutSecrets(cp1252)) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

// The settings' passwords, also unscrambled, never reach the log. Settings
// that cannot be read hide nothing here: the run reports them itself.
void HideSecrets(vanta::RunLog& log) {
  try {
    const vanta::Settings settings = vanta::LoadSettings();
    log.AddSecrets(settings);
    if (settings.cataloguePassword) log.AddSecret(vanta::DecodeStoredPassword(*settings.cataloguePassword));
  } catch (const std::exception&) {
    // Nothing to hide yet.
  }
}

// The run without a window. A preview is never replaced by an update.
int RunWithoutWindow(const vanta::CommandLine& options) {
  vanta::UnattendedOptions unattended;
  unattended.preview = options.dryRun;
  unattended.programVersion = vanta::ProgramVersion();
  unattended.liveBar = ::isatty(STDOUT_FILENO) == 1;
  return vanta::RunUnattended(unattended, std::cout, std::cerr);
}

// While the window toolkit starts: a display named but not answering (or a
// platform plugin that cannot start) is fatal to it; the program ends with
// the same line as without a display. Other messages go to standard error.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    PrintLine(stderr, vanta::NoDisplayText());
    std::_Exit(vanta::kExitConfiguration);
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

// The program, with the status it ends with.
static int RunProgram(int argc, char** argv) {
  // What needs neither a plan nor a display is answered before any Qt object
  // exists, so it works without DISPLAY and without a Qt platform plugin.
  const vanta::ParsedCommandLine commandLine = vanta::ParseCommandLine(argc, argv);
  switch (vanta::ChooseStartMode(commandLine)) {
    case vanta::StartMode::kPrintHelp:
      return PrintLine(stdout, vanta::UsageText()) ? vanta::kExitSuccess : vanta::kExitConfiguration;
    case vanta::StartMode::kPrintVersion:
      return PrintLine(stdout, vanta::VersionText()) ? vanta::kExitSuccess : vanta::kExitConfiguration;
    case vanta::StartMode::kBadUsage:
      PrintLine(stderr, commandLine.error);
      return vanta::ExitStatusFor(vanta::ErrorCode::kUsage);
    case vanta::StartMode::kRefuse:
      PrintLine(stderr, vanta::RefusalText());
      return vanta::ExitStatusFor(vanta::ErrorCode::kUsage);
    case vanta::StartMode::kUnattended:
      return RunWithoutWindow(commandLine.options);
    case vanta::StartMode::kWindow:
      break;
  }
  const bool preview = commandLine.options.dryRun;
  // Without a display the window toolkit would abort in English: one line
  // says what to do instead.
  if (!vanta::DisplayConfigured()) {
    PrintLine(stderr, vanta::NoDisplayText());
    return vanta::kExitConfiguration;
  }
  const QtMessageHandler toolkitHandler = qInstallMessageHandler(EndWithoutDisplay);
  QApplication app(argc, argv);
  qInstallMessageHandler(toolkitHandler);
  vanta::InstallMessageBoxErrorReporter();
  // The run log is started once the prefix is found; a record that cannot
  // be written is said once.
  std::optional<vanta::RunLog> log;
  std::optional<vanta::TerminationRecord> interruption;
  const vanta::RunGate gate = vanta::PassRunGate(preview, [&] {
    log.emplace(vanta::kRunLogFile, [](const std::string& failure) { PrintLine(stderr, failure); });
    HideSecrets(*log);
    // A termination signal ends the program with the log's end record.
    interruption.emplace([&log](int signal) { log->RunInterrupted(signal); });
    vanta::SetShownMessageObservers([&log](const std::string& text) { log->MessageShown(text); },
                                    [&log](const std::string& text) { log->ErrorReported(text); });
    log->RunStarted(vanta::ProgramVersion(), preview ? vanta::RunMode::kPreview : vanta::RunMode::kWindow);
  });
  switch (gate.verdict) {
    case vanta::RunGate::Verdict::kConfiguration:
      // Nothing can work without the folder that stands in for Windows: say
      // which folder was looked for and how to set it, before any other window.
      QCoreApplication::setApplicationName(QStringLiteral("VantaUpdate"));
      vanta::ShowMessage(gate.Message());
      return vanta::EndOf(gate.Stop()).exitStatus;
    case vanta::RunGate::Verdict::kAlreadyRunning:
    case vanta::RunGate::Verdict::kLockFailed: {
      // One run per installation; a second copy says so and touches nothing.
      vanta::ShowMessage(gate.Message());
      log->RunEnded(gate.Stop());
      vanta::SetShownMessageObservers({}, {});
      // The other copy holds the installation and its kept reports: this
      // report is sent or dropped.
      const int status = vanta::EndOf(gate.Stop()).exitStatus;
      vanta::DeliverRunReport(*log, status, false);
      return status;
    }
    case vanta::RunGate::Verdict::kProceed:
    case vanta::RunGate::Verdict::kBlockedByScript:
      break;
  }
  // A cut installation was finished or rolled back before anything looks at
  // the installation; the windows show a saved failed script.
  if (!gate.recoveryNote.empty()) vanta::ShowMessage(gate.recoveryNote);
  vanta::UpdateApplication application(&*log, preview);
  const int status = application.Run(app, gate);
  vanta::SetShownMessageObservers({}, {});
  return status;
}

int main(int argc, char** argv) {
  // First, before any thread exists: SIGTERM and SIGINT end the program even
  // after the Firebird client has installed its own handlers.
  const vanta::TerminationSignalWatch terminationSignals = vanta::EndProgramOnTerminationSignals();
  // A report still being sent was stopped when its budget ran out, and ends
  // at once; a name lookup past its deadline waits no longer than this.
  return vanta::EndBackgroundWork(RunProgram(argc, argv), std::chrono::milliseconds(200));
}
