#pragma once

#include <optional>
#include <string>

#include "installation/update_plan.h"
#include "platform/cancel_token.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "update/local_hash_cache.h"
#include "update/program_installation.h"
#include "update/publication_source.h"
#include "update/run_observer.h"
#include "update/run_plan.h"
#include "update/schema_stage.h"
#include "update/whole_file_fetch.h"

// Carries out the plan of an update run (run_plan.h) and tells
// `observer` what happens, in the order it happens.
namespace vanta {

// How a run that was carried out to its end went.
struct RunResult {
  RunOutcome outcome = RunOutcome::kSuccess;
  // The code of the first failure that decided the outcome; none when
  // nothing failed.
  std::optional<ErrorCode> failure;
};

class RunExecutor {
 public:
  // `update` gives the archiver's root and, when the schema stage starts,
  // the ticked databases; `settings` the retries of a cut transfer and the
  // archiver's time limit; `installation` the working folder's files, the
  // pauses, the message box and the archiver's start; `hashes` the local
  // copies' SHA-256 (null without signed releases). `source` is open where
  // the planner left it. All must outlive the executor.
  RunExecutor(const UpdatePlan& update, RunObserver& observer, SchemaStage& schema, PublicationSource& source,
              const InstallationServices& installation, const Settings& settings, LocalHashCache* hashes,
              const CancelToken& cancel);

  // Carries `plan` out. A signed publication is told first
  // (PublicationChecked): a refused one is shown and fails the run, which
  // then changes nothing; an accepted one released to this store is
  // recorded as the highest release (when it is higher) and the patches a
  // cut run left are removed. Then each folder in turn: an unusable
  // listing is shown and fails the run; the folder is shown (WalkFolder),
  // each entry to fetch fetched under a guard (any error marks the entry
  // failed, is shown and fails the run, which goes on with the next entry;
  // a session the failure cost is reopened), the publication's files the
  // server lacks are shown and fail the run; the kind's program is
  // installed from its archive when something of the folder was fetched,
  // the archive is at hand and nothing failed so far (a failed installation
  // marks the archive failed; an archive fetched now is deleted when an
  // earlier failure skips its installation, so that the next run fetches
  // and installs it). A fetch is whole or fails: the local copy is replaced
  // only by a whole file (with a publication, one that matches its line,
  // by a patch when it has one, else whole); a cut transfer is tried again
  // FtpRetries times after pauses of 2 s, 4 s, ... Then the session is
  // closed, the hashes saved, and when nothing failed and the publication is
  // released to this store, the ticked databases (read now) are handed to
  // the schema stage with the publication's scripts. The run finishes
  // (RunFinished) with the outcome's sentence. Raises CancelledError before a
  // fetch, an installation or the schema stage once `cancel` is set (the
  // file being fetched is then removed, the session stays as it was), and
  // the errors outside the per-entry guard: writing the highest release,
  // a folder's failure (FolderPlan::failure) when it comes to that folder,
  // entering a folder, reopening the session after a failed fetch, closing
  // it, the schema stage's own errors; then the run does not finish.
  RunResult Execute(const RunPlan& plan);

 private:
  void StartPublication(const PublicationPlan& publication);
  void ExecuteFolder(const FolderPlan& folder);
  void FetchFolder(const FolderPlan& folder, bool& fetchedAny, bool& archiveFetched);
  bool FetchEntry(const FolderPlan& folder, int item, const PlannedEntry& entry);
  void FetchVerified(const FolderPlan& folder, const PlannedEntry& entry);
  bool FetchedByPatch(const FolderPlan& folder, const PlannedEntry& entry, std::optional<DateTime> modified);
  FetchPolicy RetryPolicy(DateTime serverTime);
  void InstallFolder(const FolderPlan& folder, bool archiveFetched);
  bool Install(const FolderPlan& folder);
  void MarkArchiveFailed(const FolderPlan& folder);
  void RunSchemaStage(const RunPlan& plan);
  void ShowMessage(const std::string& text);
  void Fail(ErrorCode code);
  RunOutcome Outcome() const;

  const UpdatePlan& update_;
  RunObserver& observer_;
  SchemaStage& schema_;
  PublicationSource& source_;
  const InstallationServices& installation_;
  FileSystem& files_;
  const Settings& settings_;
  LocalHashCache* hashes_;
  const CancelToken& cancel_;
  // The accepted publication's release; -1 without one.
  std::int64_t release_ = -1;
  bool updateFailed_ = false;
  bool scriptFailed_ = false;
  bool outsideWave_ = false;
  std::optional<ErrorCode> failure_;
};

}  // namespace vanta
