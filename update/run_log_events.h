#pragma once

#include "installation/run_log.h"
#include "update/run_events.h"

// The run's events written to the run log: each file fetched, each program
// installed or not, each script applied or failed, the publication checked
// and each server entry it does not list. Messages are not taken
// from here: the front end records every message it shows itself. The run's
// report (RunLog::report) gets the bytes fetched, the programs installed with
// their archives' times, the scripts applied with their catalogue keys and
// the accepted publication. The log belongs to the caller and must outlive
// this object.
namespace vanta {

class RunLogEvents : public RunEvents {
 public:
  explicit RunLogEvents(RunLog& log) : log_(log) {}

  void ServerConnected(const ServerSession& session) override;
  void FileFetched(const FetchedFile& file) override;
  void FetchFailed(const FailedFetch& failure) override;
  void ProgramInstalled(const InstalledProgram& program) override;
  void InstallationFailed(const InstalledProgram& program) override;
  void ScriptApplied(const AppliedScript& script) override;
  void PublicationChecked(const CheckedPublication& publication) override;
  void EntryNotPublished(const UnpublishedEntry& entry) override;
  void PatchTried(const TriedPatch& patch) override;
  void PreviewFound(const std::vector<std::string>& lines) override;

 private:
  RunLog& log_;
};

}  // namespace vanta
