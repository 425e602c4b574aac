#include "update/run_executor.h"

#include <chrono>
#include <exception>

#include "ftp/network_errors.h"
#include "platform/strings.h"
#include "update/partial_origin.h"
#include "update/patch_apply.h"
#include "update/patch_fetch.h"
#include "update/publication_fetch.h"
#include "update/run_messages.h"

namespace vanta {

RunExecutor::RunExecutor(const UpdatePlan& update, RunObserver& observer, SchemaStage& schema,
                         PublicationSource& source, const InstallationServices& installation,
                         const Settings& settings, LocalHashCache* hashes, const CancelToken& cancel)
    : update_(update),
      observer_(observer),
      schema_(schema),
      source_(source),
      installation_(installation),
      files_(installation.files),
      settings_(settings),
      hashes_(hashes),
      cancel_(cancel) {}

RunResult RunExecutor::Execute(const RunPlan& plan) {
  if (plan.publication) StartPublication(*plan.publication);
  for (const FolderPlan& folder : plan.folders) ExecuteFolder(folder);
  source_.Close();
  if (hashes_) hashes_->Save();
  if (!updateFailed_ && !outsideWave_) RunSchemaStage(plan);
  const RunOutcome outcome = Outcome();
  observer_.RunFinished(outcome == RunOutcome::kWaiting ? WaitingSentence(release_) : OutcomeSentence(outcome));
  return {outcome, failure_};
}

// A refusal is shown and changes nothing. A publication outside this
// store's wave changes nothing either, not even the highest release.
void RunExecutor::StartPublication(const PublicationPlan& publication) {
  observer_.PublicationChecked(publication.checked);
  if (!publication.Accepted()) {
    ShowMessage(publication.checked.reason);
    Fail(ErrorCode::kSignature);
    return;
  }
  release_ = publication.manifest->release;
  outsideWave_ = publication.outsideWave;
  if (outsideWave_) return;
  if (publication.RaisesHighest()) WriteHighestRelease(files_, release_);
  RemoveLeftPatches(files_);
}

void RunExecutor::ExecuteFolder(const FolderPlan& folder) {
  if (folder.failure) std::rethrow_exception(folder.failure);
  if (!folder.unusable.empty()) {
    ShowMessage(folder.unusable);
    Fail(ErrorCode::kProtocol);
    return;
  }
  bool fetchedAny = false;
  bool archiveFetched = false;
  FetchFolder(folder, fetchedAny, archiveFetched);
  // A file the publication lists here but the server lacks fails the kind:
  // what would be installed is not the publication.
  for (const std::string& message : folder.missing) {
    ShowMessage(message);
    Fail(ErrorCode::kSignature);
  }
  if (fetchedAny) InstallFolder(folder, archiveFetched);
}

void RunExecutor::FetchFolder(const FolderPlan& folder, bool& fetchedAny, bool& archiveFetched) {
  WalkFolder(folder, observer_, [&](int item, const PlannedEntry& entry) {
    fetchedAny = true;
    cancel_.ThrowIfCancelled();
    source_.EnterFolder(folder.info.folder);
    const bool fetched = FetchEntry(folder, item, entry);
    if (fetched && SameText(entry.source.name, folder.info.archive)) archiveFetched = true;
    if (!fetched && !source_.Usable()) source_.Reopen();
  });
}

// The bytes of a whole fetched copy: the size the server gave (the fetch
// checked it), else the file's own.
namespace {
std::int64_t FetchedSize(FileSystem& files, const std::string& name, std::int64_t expected) {
  if (expected >= 0) return expected;
  return files.FileSize(name).value_or(-1);
}
}  // namespace

// The guarded fetch of one entry: any error marks the entry failed, is
// shown and fails the run. False then.
bool RunExecutor::FetchEntry(const FolderPlan& folder, int item, const PlannedEntry& entry) {
  const ProgramKind kind = folder.info.kind;
  const std::string& name = entry.source.name;
  try {
    observer_.EntryStateChanged(kind, item, EntryState::kFetching);
    // The name comes from the server: only a plain file name may become a
    // file of the working folder.
    if (!IsPlainFileName(name)) throw Error(ErrorCode::kTransfer, RefusedNameMessage(name));
    const auto started = std::chrono::steady_clock::now();
    FetchVerified(folder, entry);
    const auto duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    observer_.EntryStateChanged(kind, item, EntryState::kCurrent);
    observer_.FileFetched({kind, name, FetchedSize(files_, name, entry.size), entry.source.modified, duration});
    return true;
  } catch (const std::exception& error) {
    if (IsCancelled(error)) throw;
    observer_.EntryStateChanged(kind, item, EntryState::kFailed);
    const std::string message =
        FromServerOrNetwork(CodeOf(error)) ? FetchFailedMessage(name, error.what()) : std::string(error.what());
    observer_.FetchFailed({kind, EscapeControlCharacters(name), message});
    ShowMessage(message);
    Fail(CodeOf(error));
    return false;
  }
}

// The fetch itself. With a publication the complete temporary file must
// have the size and SHA-256 of its line before it takes the local copy's
// name.
void RunExecutor::FetchVerified(const FolderPlan& folder, const PlannedEntry& entry) {
  const std::string& name = entry.source.name;
  const std::string localCopy = ".\\" + name;
  // An archive takes the server's time only once its program is installed:
  // until then the next run fetches and installs it again.
  std::optional<DateTime> modified = entry.source.modified;
  if (SameText(name, folder.info.archive)) modified.reset();
  FetchPolicy policy = RetryPolicy(entry.source.modified);
  if (!entry.listed) {
    FetchWholeFile(source_, name, localCopy, entry.size, modified, files_, {}, policy);
    return;
  }
  const ManifestFile& listed = *entry.listed;
  policy.requireWhole = [&](const std::string& partial) { RequireListedContent(files_, partial, listed, release_); };
  if (entry.patch && FetchedByPatch(folder, entry, modified)) {
    hashes_->Remember(name, listed.sha256);
    return;
  }
  if (entry.patch) {
    // The whole file, measured against its own size, in a session that the
    // failed patch may have cost.
    observer_.EntrySizeKnown(ShownSize(entry.size));
    if (!source_.Usable()) source_.Reopen();
  }
  FetchWholeFile(source_, name, localCopy, listed.size, modified, files_, {}, policy);
  hashes_->Remember(name, listed.sha256);
  // A cut part of the patch fits no copy any more.
  if (entry.patch) RemovePartial(files_, PartialFileName(PatchLocalPath(*entry.patch)));
}

// The local copy brought up to its line with the entry's patch. False when
// the patch could not be used: that is told with the reason and the whole
// file is fetched next.
bool RunExecutor::FetchedByPatch(const FolderPlan& folder, const PlannedEntry& entry,
                                 std::optional<DateTime> modified) {
  const ManifestPatch& patch = *entry.patch;
  TriedPatch tried{folder.info.kind, entry.source.name, patch.patchName, patch.size, false, {}};
  try {
    if (!entry.patchServerTime)
      throw Error(ErrorCode::kTransfer, MissingOnServerMessage(patch.folder, patch.patchName, release_));
    observer_.EntrySizeKnown(ShownSize(patch.size));
    FetchByPatch(source_,
                 {patch, *entry.listed, release_, ".\\" + entry.source.name, modified,
                  RetryPolicy(*entry.patchServerTime)},
                 files_);
    tried.applied = true;
  } catch (const std::exception& error) {
    if (IsCancelled(error)) throw;
    tried.reason = error.what();
  }
  observer_.PatchTried(tried);
  return tried.applied;
}

// A cut transfer is tried again FtpRetries times, after pauses that grow
// (2 s, 4 s, ...), in a session opened again in the same folder when the
// cut closed it; it continues from the partial file while the server's file
// keeps the listing's size and time.
FetchPolicy RunExecutor::RetryPolicy(DateTime serverTime) {
  static constexpr std::chrono::milliseconds kRetryPause{2000};
  FetchPolicy policy;
  policy.serverTime = serverTime;
  policy.retries = settings_.ftpRetries;
  policy.pause = [this](int retry) { installation_.sleep(kRetryPause * retry); };
  policy.reconnect = [this] { source_.Reopen(); };
  return policy;
}

void RunExecutor::InstallFolder(const FolderPlan& folder, bool archiveFetched) {
  if (!files_.FileExists(folder.info.archive)) return;
  if (!updateFailed_) {
    cancel_.ThrowIfCancelled();
    if (!Install(folder)) MarkArchiveFailed(folder);
  } else if (archiveFetched) {
    // An earlier failure skips the installation. The archive fetched now
    // carries the server's time, so the next run would take it for current
    // and never install it: it goes, and the next run fetches and installs it.
    files_.DeleteFile(folder.info.archive);
  }
}

// True when the kind's new executables are in place; otherwise the
// installation has shown why, put the previous program back and failed the
// run.
bool RunExecutor::Install(const FolderPlan& folder) {
  const ProgramKindInfo& info = folder.info;
  InstallationServices installation = installation_;
  installation.archiverTimeout = settings_.archiverTimeout;
  installation.showMessage = [this](const std::string& text) {
    installation_.showMessage(text);
    observer_.MessageShown(text);
  };
  InstallationReport report;
  const std::optional<DateTime> archiveTime = folder.ArchiveTime();
  const bool installed =
      info.kind == ProgramKind::kMultiCompany
          ? InstallMultiCompany(update_.archiverRoot, updateFailed_, installation, &report, archiveTime)
          : InstallExecutable(info.archive, info.backup, folder.program, update_.archiverRoot, updateFailed_,
                              installation, &report, archiveTime);
  const InstalledProgram event{info.kind, report.program, report.backup, report.archiverOutcome,
                               installed, report.failure, archiveTime};
  if (installed) {
    observer_.ProgramInstalled(event);
  } else {
    if (!failure_) failure_ = ErrorCode::kOther;
    observer_.InstallationFailed(event);
  }
  return installed;
}

// A failed installation marks the archive's entry failed: what was fetched
// did not become the installed program.
void RunExecutor::MarkArchiveFailed(const FolderPlan& folder) {
  for (int item = 0; item < static_cast<int>(folder.entries.size()); ++item) {
    if (SameText(folder.entries[item].source.name, folder.info.archive))
      observer_.EntryStateChanged(folder.info.kind, item, EntryState::kFailed);
  }
}

void RunExecutor::RunSchemaStage(const RunPlan& plan) {
  cancel_.ThrowIfCancelled();
  schema_.RequirePublishedScripts(PublishedScripts(plan));
  // The ticks are read now: the user may change them until the stage
  // starts.
  const SchemaStageResult stage = schema_.Run(TickedDatabases(update_), observer_);
  observer_.SchemaStageEnded(stage);
  if (stage == SchemaStageResult::kScriptFailed) {
    scriptFailed_ = true;
    Fail(ErrorCode::kDatabase);
  } else if (stage == SchemaStageResult::kStageError) {
    Fail(ErrorCode::kDatabase);  // an error outside the scripts: the retry outcome
  }
}

void RunExecutor::ShowMessage(const std::string& text) {
  observer_.ShowInformation(text);
  observer_.MessageShown(text);
}

void RunExecutor::Fail(ErrorCode code) {
  updateFailed_ = true;
  if (!failure_) failure_ = code;
}

RunOutcome RunExecutor::Outcome() const {
  if (outsideWave_) return RunOutcome::kWaiting;
  if (scriptFailed_) return RunOutcome::kContact;
  return updateFailed_ ? RunOutcome::kRetry : RunOutcome::kSuccess;
}

}  // namespace vanta
