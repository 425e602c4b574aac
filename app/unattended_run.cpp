#include "app/unattended_run.h"

#include <exception>
#include <string>
#include <vector>

#include "app/console_run_view.h"
#include "discovery/installation_discovery.h"
#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/installation_lock.h"
#include "platform/settings.h"
#include "platform/text_encoding.h"
#include "schema/failed_script.h"
#include "update/engine_schema_stage.h"
#include "update/program_installation.h"

namespace vanta {
namespace {

constexpr const char* kAlreadyRunning = "J\xE1 existe uma atualiza\xE7\xE3o em andamento nesta instala\xE7\xE3o.";
constexpr const char* kSavedScript = "SCRIPT EM EXECU\xC7\xC3O SALVO: ";

void Line(std::ostream& stream, const std::string& cp1252) {
  stream << Utf8FromCp1252(cp1252) << '\n' << std::flush;
}

int StatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kSuccess:
      return kExitSuccess;
    case RunOutcome::kRetry:
      return kExitRetry;
    case RunOutcome::kContact:
      return kExitContact;
  }
  return kExitRetry;
}

// What discovery found, one line per program to update and per database.
void PrintPlan(const UpdatePlan& plan, std::ostream& out) {
  for (const ProgramPlan& program : plan.programs) {
    if (program.update) Line(out, program.caption);
  }
  for (const DatabasePlan& database : plan.databases) {
    Line(out, "Banco " + database.alias + (database.ticked ? "" : " (n\xE3o marcado)"));
  }
}

class UnattendedRun {
 public:
  UnattendedRun(const UnattendedOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int Execute() {
    InstallationLock lock(".");
    if (lock.state() == InstallationLock::State::kHeldByAnother) {
      Line(err_, kAlreadyRunning);
      return kExitRetry;
    }
    if (lock.state() == InstallationLock::State::kFailed) {
      Line(err_, "N\xE3o foi poss\xEDvel bloquear a instala\xE7\xE3o (" + Cp1252FromUtf8(lock.error()) + ").");
      return kExitRetry;
    }
    std::vector<std::string> saved;
    ListFiles(RealFileSystem(), kFailedScriptMask, saved);
    if (!saved.empty()) {
      Line(err_, kSavedScript + saved.front());
      return kExitBlocked;
    }
    return DiscoverAndRun();
  }

 private:
  int DiscoverAndRun() {
    Settings settings;
    std::string archiverRoot;
    try {
      settings = LoadSettings();
      archiverRoot = FindWinrarRoot();
    } catch (const std::exception& error) {
      Line(err_, error.what());
      return kExitConfiguration;
    }
    DiscoveryDatabases databases(settings);
    ConsoleDiscoveryView discoveryView(out_, err_);
    UpdatePlan plan;
    try {
      plan = DiscoverInstallation(discoveryView, databases, settings, archiverRoot);
    } catch (const std::exception& error) {
      Line(err_, error.what());
      return kExitConfiguration;
    }
    if (discoveryView.stopped() || !plan.ready || discoveryView.engine() == nullptr) return kExitConfiguration;
    PrintPlan(plan, out_);
    return Update(plan, *discoveryView.engine());
  }

  int Update(const UpdatePlan& plan, SchemaEngine& engine) {
    ConsoleRunView view(out_, err_, options_.liveBar);
    FtpClient ftp;
    ftp.Passive = true;
    view.Attach(ftp);
    EngineSchemaStage::Callbacks callbacks;
    callbacks.scriptSaved = [this](const std::string& fileName, const std::string& message) {
      Line(err_, message);
      Line(err_, kSavedScript + fileName);
    };
    callbacks.stageError = [this](const std::string& message) { Line(err_, message); };
    EngineSchemaStage stage(engine, callbacks);
    const UpdateRunServices services{LoadSettings,
                                     RealInstallationServices([this](const std::string& text) { Line(err_, text); })};
    try {
      return StatusOf(RunUpdate(plan, view, stage, ftp, services));
    } catch (const std::exception& error) {
      Line(err_, error.what());
      if (ftp.Connected()) {
        try {
          ftp.Disconnect();
        } catch (const std::exception&) {
          // Already failing: the message above says what matters.
        }
      }
      return std::string(error.what()) == kNoUpdateServerMessage ? kExitConfiguration : kExitRetry;
    }
  }

  const UnattendedOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunUnattended(const UnattendedOptions& options, std::ostream& out, std::ostream& err) {
  try {
    return UnattendedRun(options, out, err).Execute();
  } catch (const std::exception& error) {
    Line(err, error.what());
    return kExitRetry;
  }
}

}  // namespace vanta
