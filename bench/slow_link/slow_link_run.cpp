// One update run against an FTP server, for the slow-link benchmark
// (bench/slow_link/run_slow_link_bench.sh): the program kinds named by their
// server folders are updated, each replacing its program in the working
// folder (the current folder; the archiver under the prefix's
// "C:\Program Files"). The catalogue is left out: the FTP password is given
// and no database is ticked. Prints the outcome sentence and the messages
// the run showed; exits 0 when the run succeeded, 1 when it did not, 2 on an
// error that ended it.
//
// Usage: slow_link_run HOST PORT USER PASSWORD KEY FOLDER...
//   KEY: the publisher's public key line (UpdatePublicKey), or "-" for
//   releases that are not signed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"
#include "installation/update_plan.h"
#include "update/update_run.h"

namespace {

using namespace vanta;

// The catalogue's part of a run, without a catalogue.
class NoCatalogue : public SchemaStage {
 public:
  explicit NoCatalogue(std::string password) : password_(std::move(password)) {}
  // The stored form with key digit 0 is the text itself after the digit.
  std::string ReadStoredFtpPassword() override { return "0" + password_; }
  SchemaStageResult Run(const std::vector<DatabasePlan>&, RunEvents&) override { return SchemaStageResult::kDone; }
  void RequirePublishedScripts(const std::optional<ScriptPublication>&) override {}
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>&) override { return {}; }

 private:
  std::string password_;
};

class PrintedMessages : public RunObserver {
 public:
  void ShowInformation(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void RunFinished(const std::string& sentence) override { std::printf("%s\n", sentence.c_str()); }
};

// The plan for the kinds whose folders are named; false for an unknown one.
bool PlanKinds(UpdatePlan& plan, char** folders, int count) {
  plan.archiverRoot = "C:\\Program Files";
  plan.ready = true;
  for (int i = 0; i < count; ++i) {
    bool known = false;
    for (const ProgramKindInfo& info : ProgramKinds()) {
      if (folders[i] != std::string(info.folder)) continue;
      const std::string archive = info.archive;
      ProgramPlan& program = plan.program(info.kind);
      program.update = true;
      program.program = archive.substr(0, archive.rfind('.')) + ".exe";
      known = true;
    }
    if (!known) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: slow_link_run HOST PORT USER PASSWORD KEY|- FOLDER...\n");
    return 2;
  }
  UpdatePlan plan;
  if (!PlanKinds(plan, argv + 6, argc - 6)) {
    std::fprintf(stderr, "unknown folder\n");
    return 2;
  }
  Settings settings;
  settings.updateServer = argv[1];
  settings.updateServerPort = static_cast<std::uint16_t>(std::atoi(argv[2]));
  settings.ftpUser = argv[3];
  if (std::string(argv[5]) != "-") settings.updatePublicKey = argv[5];
  NoCatalogue catalogue(argv[4]);
  PrintedMessages observer;
  const UpdateRunServices services{[settings] { return settings; },
                                   RealInstallationServices([](const std::string&) {})};
  FtpClient ftp;
  try {
    const CancelToken cancel;
    return RunUpdate(plan, observer, catalogue, ftp, services, cancel) == RunOutcome::kSuccess ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
