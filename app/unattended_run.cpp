#include "app/unattended_run.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/console_run_view.h"
#include "app/early_end.h"
#include "app/run_reporting.h"
#include "discovery/installation_discovery.h"
#include "installation/lookups.h"
#include "installation/run_log.h"
#include "platform/aliases.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/prefix_check.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "platform/termination.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "schema/failed_script.h"
#include "schema/schema_engine.h"
#include "update/engine_schema_stage.h"
#include "update/program_installation.h"
#include "update/run_gate.h"
#include "update/run_log_events.h"
#include "update/run_preview.h"

namespace vanta {
namespace {

void Line(std::ostream& stream, const std::string& cp1252) { stream << ConsoleText(cp1252) << '\n' << std::flush; }

// What discovery found, one line per program to update and per database.
void PrintPlan(const UpdatePlan& plan, std::ostream& out) {
  for (const ProgramPlan& program : plan.programs) {
    if (program.update) Line(out, program.caption);
  }
  for (const DatabasePlan& database : plan.databases) {
    Line(out, "Banco " + database.alias + (database.ticked ? "" : " (não marcado)"_cp1252));
  }
}

// Why the working folder is not an installation: neither the multi-company
// program nor the store's program with its settings file is there. Empty
// when it is one.
std::string NotAnInstallationProblem() {
  FileSystem& files = RealFileSystem();
  if (files.FileExists("Grupex.exe") || (files.FileExists("Tecelo.exe") && files.FileExists("Tecelo.INI"))) return {};
  std::error_code ignored;
  return "A pasta " + ProgramName(std::filesystem::current_path(ignored)) +
         " não é uma instalação do sistema: nela não há \"Grupex.exe\" nem \"Tecelo.exe\" com "
         "\"Tecelo.INI\"."_cp1252;
}

class UnattendedRun {
 public:
  UnattendedRun(const UnattendedOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int Execute() {
    // A folder that is not an installation is left as it was found: no lock,
    // no log. Without a prefix, that is said first (by the gate).
    if (const std::string problem = PrefixProblem().empty() ? NotAnInstallationProblem() : std::string();
        !problem.empty()) {
      Line(err_, problem);
      return EndEarly(EndOf(RunStop::kBadConfiguration).exitStatus);
    }
    // The log is started only once the prefix is found: a run without one
    // records nothing.
    const RunGate gate = PassRunGate(options_.preview, [this] { StartLog(); });
    const int status = PassedGate(gate);
    // Reported last, while the installation is still held: the output is
    // already complete.
    if (log_) DeliverRunReport(*log_, status, gate.lock != nullptr);
    return status;
  }

 private:
  int PassedGate(const RunGate& gate) {
    switch (gate.verdict) {
      case RunGate::Verdict::kConfiguration:
        // No log without a prefix: nothing records the end.
        Line(err_, gate.Message());
        return EndEarly(EndOf(gate.Stop()).exitStatus);
      case RunGate::Verdict::kAlreadyRunning:
      case RunGate::Verdict::kLockFailed:
        Say(gate.Message());
        return Stop(gate.Stop());
      case RunGate::Verdict::kProceed:
      case RunGate::Verdict::kBlockedByScript:
        break;
    }
    if (!gate.recoveryNote.empty()) Say(gate.recoveryNote);
    if (gate.verdict == RunGate::Verdict::kBlockedByScript) {
      Say(gate.Message());
      AdviseSupport(gate.supportAdvice);
      return Stop(gate.Stop());
    }
    return DiscoverAndRun();
  }

  // A message the window would show in a box: a line on the error stream,
  // and a record.
  void Say(const std::string& text) {
    Line(err_, text);
    log_->MessageShown(text);
  }
  // An error that ends the run early, said with where it happened: a line
  // on the error stream and a record.
  void Report(const std::string& text) {
    Line(err_, text);
    log_->ErrorReported(text);
  }
  // Records every later step; a record that cannot be written is said once.
  void StartLog() {
    log_.emplace(kRunLogFile, [this](const std::string& failure) { Line(err_, failure); });
    interruption_.emplace([this](int signal) { log_->RunInterrupted(signal); });
    log_->RunStarted(options_.programVersion, options_.preview ? RunMode::kPreview : RunMode::kUnattended);
  }
  // What support must do about the saved failed script: lines on the error
  // stream and records of the log.
  void AdviseSupport(const std::vector<std::string>& advice) {
    for (const std::string& line : advice) {
      Line(err_, line);
      log_->SupportAdvised(line);
    }
  }
  // Every run that ends before its update ends its output with the retry
  // sentence: the output's last line is always an outcome.
  int EndEarly(int status) {
    Line(out_, OutcomeSentence(RunOutcome::kRetry));
    return status;
  }
  // Ends a run that stopped before its update outcome (an error of `cause`
  // stopped it, when one did) with its record and its status.
  int Stop(RunStop stop, std::optional<ErrorCode> cause = std::nullopt) {
    log_->RunEnded(stop);
    return EndEarly(EndOf(stop, cause).exitStatus);
  }
  // Ends an update that an error of `code` stopped, with its record and its
  // status: a bad configuration, or the retry outcome.
  int StopUpdate(ErrorCode code) {
    if (ExitStatusFor(code) == kExitConfiguration) return Stop(RunStop::kBadConfiguration, code);
    log_->RunEnded(RunOutcome::kRetry);
    return EndEarly(EndOf(RunOutcome::kRetry).exitStatus);
  }
  // The passwords the settings hold, also unscrambled, never reach the log.
  void HideSecrets(const Settings& settings) {
    log_->AddSecrets(settings);
    if (settings.cataloguePassword) log_->AddSecret(DecodeStoredPassword(*settings.cataloguePassword));
  }

  int DiscoverAndRun() {
    Settings settings;
    std::string archiverRoot;
    try {
      settings = LoadSettings();
      HideSecrets(settings);
      archiverRoot = FindWinrarRoot(RealFileSystem());
    } catch (const std::exception& error) {
      Report(SettingsEndText(error.what()));
      return Stop(RunStop::kBadConfiguration, CodeOf(error));
    }
    DiscoveryDatabases databases(settings);
    ConsoleDiscoveryView discoveryView(out_, err_, [this](const std::string& text) { log_->MessageShown(text); });
    UpdatePlan plan;
    try {
      plan = DiscoverInstallation(discoveryView, databases, settings, archiverRoot, RealFileSystem());
    } catch (const std::exception& error) {
      Report(OneLine(error.what()));
      return Stop(RunStop::kDiscoveryStopped, CodeOf(error));
    }
    log_->InstallationFound(plan);
    if (discoveryView.stopped() || !plan.ready || discoveryView.engine() == nullptr) {
      if (!plan.catalogueFailure.empty()) Report(CatalogueEndText(plan.catalogueFailure));
      return Stop(RunStop::kDiscoveryStopped, plan.stopCode);
    }
    PrintPlan(plan, out_);
    return Update(plan, *discoveryView.engine());
  }

  int Update(const UpdatePlan& plan, SchemaEngine& engine) {
    ConsoleRunView view(out_, err_, options_.liveBar, options_.preview,
                        [this](const std::string& text) { log_->MessageShown(text); });
    FtpClient ftp;
    ftp.Passive = true;
    EngineSchemaStage::Callbacks callbacks;
    callbacks.scriptSaved = [this](const std::string& fileName, const std::string& message) {
      Line(err_, message);
      Say(kSavedScriptCaption + fileName);
    };
    // Said once per database that another update holds.
    callbacks.waiting = [this, told = std::string()](const std::string& alias, const std::string& message) mutable {
      if (told == alias) return;
      told = alias;
      Say(message);
    };
    callbacks.stageError = [this](const std::string& message) {
      Line(err_, message);
      log_->ErrorReported(message);
    };
    EngineSchemaStage stage(engine, callbacks);
    RunLogEvents events(*log_);
    LoggedRunObserver observer(view, &events);
    const UpdateRunServices services{LoadSettings,
                                     RealInstallationServices([this](const std::string& text) { Say(text); })};
    // Nothing cancels the run from here: a signal ends the program.
    const CancelToken cancel;
    try {
      if (options_.preview) {
        for (const std::string& line : PreviewLines(PreviewUpdate(plan, observer, stage, ftp, services, cancel)))
          Line(out_, line);
        log_->RunEnded(RunStop::kPreviewDone);
        return EndOf(RunStop::kPreviewDone).exitStatus;
      }
      const RunOutcome outcome = RunUpdate(plan, observer, stage, ftp, services, cancel);
      log_->RunEnded(outcome);
      return EndOf(outcome).exitStatus;
    } catch (const AliasDatabaseError& error) {
      // The alias database layer serves the catalogue alone once discovery
      // is over.
      return EndFailedUpdate(CatalogueEndText(error.what()), error.Code(), ftp);
    } catch (const std::exception& error) {
      return EndFailedUpdate(UpdateEndText(error, ServerPlace{ftp.Host, ftp.Port, ftp.Username}), CodeOf(error), ftp);
    }
  }

  // Says `line`, ends the session and the update that an error of `code`
  // stopped.
  int EndFailedUpdate(const std::string& line, ErrorCode code, FtpClient& ftp) {
    Report(line);
    if (ftp.Connected()) {
      try {
        ftp.Disconnect();
      } catch (const std::exception&) {
        // Already failing: the message above says what matters.
      }
    }
    return StopUpdate(code);
  }

  const UnattendedOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  // Started by the gate once the prefix is found (StartLog); every step after
  // the gate has it.
  std::optional<RunLog> log_;
  // A termination signal ends the run with the log's end record.
  std::optional<TerminationRecord> interruption_;
};

}  // namespace

int RunUnattended(const UnattendedOptions& options, std::ostream& out, std::ostream& err) {
  try {
    return UnattendedRun(options, out, err).Execute();
  } catch (const std::exception& error) {
    Line(err, OneLine(error.what()));
    Line(out, OutcomeSentence(RunOutcome::kRetry));
    return ExitStatusFor(CodeOf(error));
  }
}

}  // namespace vanta
