#include "update/update_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "ftp/network_errors.h"
#include "ftp/tls_channel.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/secret_scrubber.h"
#include "platform/store_identity.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "schema/schema_engine.h"
#include "update/local_hash_cache.h"
#include "update/partial_origin.h"
#include "update/patch_apply.h"
#include "update/patch_fetch.h"
#include "update/publication_fetch.h"
#include "update/release_signature.h"
#include "update/release_wave.h"
#include "update/remote_selection.h"
#include "update/whole_file_fetch.h"

namespace vanta {
namespace {

constexpr const char* kRemoteRoot = "lumo";
// Entries of the multi-company folder that are never fetched.
constexpr const char* kDllFolder = "Arquivos_dlls";
constexpr const char* kNfeFolder = "NFe";

// A size as the progress display takes it: -1 for one it cannot hold.
std::int32_t ShownSize(std::int64_t size) {
  return size >= 0 && size <= INT32_MAX ? static_cast<std::int32_t>(size) : -1;
}

// The state of one run.
struct RunState {
  bool updateFailed = false;
  bool scriptFailed = false;
  bool folderFetched = false;
  // The publication is not yet released to this store: nothing is done.
  bool outsideWave = false;
};

// While it lives, the client's status and transfer notifications go to the
// observer; the handlers set before are put back when it goes.
class ObservedClient {
 public:
  ObservedClient(FtpClient& ftp, RunObserver& observer)
      : ftp_(ftp),
        onStatus_(std::move(ftp.OnStatus)),
        onWorkBegin_(std::move(ftp.OnWorkBegin)),
        onWork_(std::move(ftp.OnWork)),
        onWorkEnd_(std::move(ftp.OnWorkEnd)) {
    ftp.OnStatus = [&observer](ConnectionStatus status, const std::string& text) {
      observer.ConnectionStatusChanged(status, text);
    };
    ftp.OnWorkBegin = [&observer](WorkMode mode, std::int64_t countMax) { observer.TransferBegan(mode, countMax); };
    ftp.OnWork = [&observer](WorkMode mode, std::int64_t count) { observer.TransferProgressed(mode, count); };
    ftp.OnWorkEnd = [&observer](WorkMode mode) { observer.TransferEnded(mode); };
  }
  ~ObservedClient() {
    ftp_.OnStatus = std::move(onStatus_);
    ftp_.OnWorkBegin = std::move(onWorkBegin_);
    ftp_.OnWork = std::move(onWork_);
    ftp_.OnWorkEnd = std::move(onWorkEnd_);
  }
  ObservedClient(const ObservedClient&) = delete;
  ObservedClient& operator=(const ObservedClient&) = delete;

 private:
  FtpClient& ftp_;
  StatusEvent onStatus_;
  WorkBeginEvent onWorkBegin_;
  WorkEvent onWork_;
  WorkEndEvent onWorkEnd_;
};

// Everything one run works with.
class Run {
 public:
  // A preview when `preview` is given: it is filled instead of anything
  // being fetched, installed or run.
  Run(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
      const UpdateRunServices& services, RunPreview* preview = nullptr)
      : plan_(plan),
        observer_(observer),
        schema_(schema),
        ftp_(ftp),
        services_(services),
        files_(services.installation.files),
        preview_(preview) {}

  RunOutcome Execute();

 private:
  void Connect();
  void Login();
  void ProcessKind(const ProgramKindInfo& info);
  void ProcessFolder(const ProgramKindInfo& info);
  bool ListFolder(const ProgramKindInfo& info);
  void FailFolder(const std::string& message);
  void MarkEntries(ProgramKind kind);
  template <typename Act>
  void EachEntryToFetch(const ProgramKindInfo& info, Act act);
  void FetchEntries(const ProgramKindInfo& info);
  void NoteFetches(const ProgramKindInfo& info);
  void NoteReinstall(const ProgramKindInfo& info);
  void RunSchemaStage();
  void ShowMessage(const std::string& text);
  std::int64_t FetchedSize(const std::string& name, std::int64_t expected);
  bool FetchEntry(ProgramKind kind, int item, int index, const std::string& name, std::int64_t size);
  void FetchVerified(int index, const std::string& name, std::int64_t size);
  const ManifestPatch* PatchFor(const std::string& name);
  std::int64_t PatchSize(const std::string& name);
  bool FetchedByPatch(const ManifestPatch& patch, const std::string& name, const ManifestFile& listed,
                      std::optional<DateTime> modified);
  std::optional<int> ListingIndex(const std::string& name);
  std::int64_t EntrySize(const ProgramKindInfo& info, int index, const std::string& name, bool fetched);
  FetchPolicy RetryPolicy(int index);
  void Reopen();
  void EnterRoot();
  void EnterFolder(const ProgramKindInfo& info);
  bool Install(const ProgramKindInfo& info, const std::string& targetExe);
  void MarkArchiveFailed(const ProgramKindInfo& info);
  std::optional<DateTime> ArchiveServerTime(const ProgramKindInfo& info);
  bool EntryChanged(const std::string& name, int index);
  bool CheckPublication();
  bool InReleaseWave();
  const ManifestFile* Listed(const std::string& name) const;
  void MarkUnpublished(const ProgramKindInfo& info);
  void RequirePublishedFiles(const ProgramKindInfo& info);
  void HandOverPublishedScripts();
  RunOutcome Outcome() const;

  const UpdatePlan& plan_;
  RunObserver& observer_;
  SchemaStage& schema_;
  FtpClient& ftp_;
  const UpdateRunServices& services_;
  FileSystem& files_;
  RunPreview* preview_;
  RunState state_;
  unsigned archiverTimeoutSeconds_ = Settings().archiverTimeoutSeconds;
  int ftpRetries_ = Settings().ftpRetries;
  // The publisher's key when releases must be signed (UpdatePublicKey).
  std::optional<MinisignPublicKey> releaseKey_;
  // Who this store is in a publication's wave, when releases are signed.
  std::string storeId_;
  // The verified publication when releases are signed.
  std::optional<ReleaseManifest> manifest_;
  // The hashes of the local copies, made when a publication needs them.
  std::optional<LocalHashCache> hashes_;
  // The current kind's folder.
  std::string currentFolder_;
  // The listing entries of the current folder shown as items, by item.
  std::vector<int> entries_;
  // Whether the current kind's archive was fetched whole in this run.
  bool archiveFetched_ = false;
  // The current kind's archive name.
  std::string currentArchive_;
  // The kind whose folder is being worked on.
  const ProgramKindInfo* currentKind_ = nullptr;
  // The program folder the session is in; empty: the root ("lumo").
  std::string enteredFolder_;
};

RunOutcome Run::Execute() {
  const ObservedClient observed(ftp_, observer_);
  observer_.RunStarted();

  // Round trips cost more than bytes on a slow link. A run with nothing to
  // fetch sends the login (USER, PASS, TYPE I, SYST), CWD to the root, the
  // manifest and its signature (PASV and RETR each, with signed releases),
  // one listing per updated folder (PASV, "LIST <folder>" from the root),
  // and nothing else: sizes come from the listing, and a folder is entered
  // (CWD) only to fetch from it.
  Connect();
  ftp_.ChangeDir(kRemoteRoot);
  // A refused publication, or one not yet released to this store, changes
  // nothing: no folder is walked and no script is run.
  const bool published = !releaseKey_ || CheckPublication();
  for (const ProgramKindInfo& info : ProgramKinds()) {
    if (!published) break;
    ProcessKind(info);
  }
  ftp_.Disconnect();
  // A preview writes nothing, not even the hashes it made.
  if (hashes_ && !preview_) hashes_->Save();

  if (preview_ && published) {
    HandOverPublishedScripts();
    preview_->databases = schema_.Preview(TickedDatabases(plan_));
  } else if (!preview_ && !state_.updateFailed && !state_.outsideWave) {
    RunSchemaStage();
  }
  const RunOutcome outcome = Outcome();
  if (preview_) {
    observer_.RunFinished(kPreviewDoneSentence);
  } else {
    observer_.RunFinished(outcome == RunOutcome::kWaiting ? WaitingSentence(manifest_->release)
                                                          : OutcomeSentence(outcome));
  }
  return outcome;
}

// The scripts of the verified publication go to the schema stage, which
// checks every pending script against them; without signed releases it
// checks nothing.
void Run::HandOverPublishedScripts() {
  std::optional<ScriptPublication> publication;
  if (manifest_) {
    publication.emplace();
    publication->release = manifest_->release;
    for (const ManifestScript& script : manifest_->scripts)
      publication->sha256[{script.programa, script.versao}] = script.sha256;
  }
  schema_.RequirePublishedScripts(publication);
}

// The publication is fetched, judged and, when accepted and released to
// this store, its release recorded as the highest this installation
// accepted before anything else happens. A refusal is shown (a preview notes
// it), fails the run and changes nothing. A publication outside this
// store's wave changes nothing either, not even the highest release. False
// then.
bool Run::CheckPublication() {
  const PublishedManifest published = FetchPublishedManifest(ftp_);
  const std::optional<std::int64_t> highest = ReadHighestRelease(files_);
  ManifestVerdict verdict = JudgeReleaseManifest(published, *releaseKey_, highest, UtcNow());
  observer_.PublicationChecked(
      {verdict.manifest ? verdict.manifest->release : -1, verdict.trustedComment, verdict.Accepted(), verdict.message});
  if (!verdict.Accepted()) {
    state_.updateFailed = true;
    if (preview_) {
      preview_->refusals.push_back(verdict.message);
    } else {
      ShowMessage(verdict.message);
    }
    return false;
  }
  manifest_ = std::move(verdict.manifest);
  if (!InReleaseWave()) return false;
  if (!preview_ && (!highest || manifest_->release > *highest)) WriteHighestRelease(files_, manifest_->release);
  if (!preview_) RemoveLeftPatches(files_);
  hashes_.emplace(files_);
  return true;
}

// A store outside the publication's wave keeps what it has: the run ends
// with the waiting outcome, whose sentence a preview lists. False then.
bool Run::InReleaseWave() {
  if (InWave(*manifest_, storeId_)) return true;
  state_.outsideWave = true;
  if (preview_) preview_->outsideWave = WaitingSentence(manifest_->release);
  return false;
}

void Run::RunSchemaStage() {
  HandOverPublishedScripts();
  // The ticks are read now: the user may change them until the stage
  // starts.
  const SchemaStageResult stage = schema_.Run(TickedDatabases(plan_), observer_);
  observer_.SchemaStageEnded(stage);
  if (stage == SchemaStageResult::kScriptFailed) {
    state_.scriptFailed = true;
    state_.updateFailed = true;
  } else if (stage == SchemaStageResult::kStageError) {
    state_.updateFailed = true;  // an error outside the scripts: the retry outcome
  }
}

void Run::ShowMessage(const std::string& text) {
  observer_.ShowInformation(text);
  observer_.MessageShown(text);
}

void Run::Connect() {
  const Settings settings = services_.loadSettings();
  if (!settings.updateServer || settings.updateServer->empty()) throw ConfigurationError(kNoUpdateServerMessage);
  // A key or CA file that cannot be used ends the run before the server is
  // asked for anything.
  if (settings.updatePublicKey) {
    releaseKey_ = PublicKeyFromSetting(*settings.updatePublicKey);
    storeId_ = StoreIdentity(settings);
  }
  ftp_.Tls.reset();
  if (settings.ftpTls == FtpTlsMode::kRequired) ftp_.Tls = TlsClientContext::FromSetting(settings.ftpCaFile);
  ftp_.Host = *settings.updateServer;
  ftp_.Port = settings.updateServerPort;
  archiverTimeoutSeconds_ = settings.archiverTimeoutSeconds;
  ftpRetries_ = settings.ftpRetries;
  ftp_.Username = settings.ftpUser;
  // Hidden from every text the program shows or writes from the moment it is
  // read, in both forms: a server may quote it in its refusal.
  const std::string storedFtpPassword = schema_.ReadStoredFtpPassword();
  ProgramSecrets().AddSecret(storedFtpPassword);
  ftp_.Password = DecodeStoredPassword(storedFtpPassword);
  ProgramSecrets().AddSecret(ftp_.Password);
  // No wait on the server is without a limit.
  ftp_.ConnectTimeout = settings.ftpConnectTimeoutSeconds * 1000;
  ftp_.ReadTimeout = settings.ftpReadTimeoutSeconds * 1000;
  ftp_.MinRateBytesPerSecond = settings.ftpMinRateBytesPerSecond;
  ftp_.ListingMaxBytes = settings.ftpListingMaxBytes;
  ftp_.ListingMaxLines = settings.ftpListingMaxLines;
  Login();
}

void Run::Login() {
  ftp_.Passive = true;
  ftp_.Connect(true, -1);
  observer_.ServerConnected({ftp_.Host, ftp_.Port, ftp_.Secured(), ftp_.PeerSubject()});
  ftp_.SetTransferType(ftBinary);
}

// After a failed fetch that cost the session (a server that stalled or sent
// an endless reply is not trusted to stay in step): a new session in the
// same folder, so that the run goes on with the next entry.
void Run::Reopen() {
  Login();
  ftp_.ChangeDir(kRemoteRoot);
  if (!enteredFolder_.empty()) ftp_.ChangeDir(enteredFolder_);
}

// Back to the root, where the folders are listed from; nothing is sent when
// the session is there.
void Run::EnterRoot() {
  if (enteredFolder_.empty()) return;
  ftp_.ChangeDirUp();
  enteredFolder_.clear();
}

// Into the kind's folder, to fetch from it; nothing is sent when the
// session is there.
void Run::EnterFolder(const ProgramKindInfo& info) {
  if (enteredFolder_ == info.folder) return;
  EnterRoot();
  ftp_.ChangeDir(info.folder);
  enteredFolder_ = info.folder;
}

void Run::ProcessKind(const ProgramKindInfo& info) {
  const bool multiCompany = info.kind == ProgramKind::kMultiCompany;
  // The multi-company kind forgets the previous folder's fetches before it
  // asks the plan; the others only when they are updated.
  if (multiCompany) state_.folderFetched = false;
  const ProgramPlan& program = plan_.program(info.kind);
  if (!program.update) return;
  // The multi-company archive names its programs itself.
  std::string targetExe;
  if (!multiCompany) {
    targetExe = program.program;
    state_.folderFetched = false;
  }
  archiveFetched_ = false;
  currentArchive_ = info.archive;
  currentKind_ = &info;
  currentFolder_ = info.folder;
  if (preview_) preview_->kinds.push_back({info.kind, multiCompany ? "Grupex.exe" : targetExe, {}, false});
  ProcessFolder(info);
  if (preview_) {
    NoteReinstall(info);
    return;
  }
  if (!state_.folderFetched || !files_.FileExists(info.archive)) return;
  if (!state_.updateFailed) {
    if (!Install(info, targetExe)) MarkArchiveFailed(info);
  } else if (archiveFetched_) {
    // An earlier failure skips the installation. The archive fetched now
    // carries the server's time, so the next run would take it for current
    // and never install it: it goes, and the next run fetches and installs it.
    files_.DeleteFile(info.archive);
  }
}

void Run::ProcessFolder(const ProgramKindInfo& info) {
  if (!ListFolder(info)) return;
  MarkEntries(info.kind);
  if (manifest_) MarkUnpublished(info);
  if (preview_) {
    NoteFetches(info);
  } else {
    FetchEntries(info);
  }
  if (manifest_) RequirePublishedFiles(info);
}

// The publication's entry of `name` in the current folder; null when it
// does not list it.
const ManifestFile* Run::Listed(const std::string& name) const { return manifest_->FindFile(currentFolder_, name); }

// An entry the publication does not list is never fetched: it is marked
// failed and said so in the log (the multi-company folder's sub-folders are
// no entries of a publication).
void Run::MarkUnpublished(const ProgramKindInfo& info) {
  const ListingItems& listing = ftp_.DirectoryListing();
  for (int item = 0; item < static_cast<int>(entries_.size()); ++item) {
    const std::string name = listing.Items(entries_[item]).FileName;
    if (info.kind == ProgramKind::kMultiCompany && (name == kDllFolder || name == kNfeFolder)) continue;
    if (Listed(name) || manifest_->IsPatchName(currentFolder_, name)) continue;
    observer_.EntryStateChanged(info.kind, item, EntryState::kFailed);
    observer_.EntryNotPublished({info.kind, EscapeControlCharacters(name),
                                 NotPublishedMessage(info.folder, EscapeControlCharacters(name), manifest_->release)});
  }
}

// A file the publication lists in this folder but the server does not have
// fails the kind: what would be installed is not the publication.
void Run::RequirePublishedFiles(const ProgramKindInfo& info) {
  const ListingItems& listing = ftp_.DirectoryListing();
  for (const ManifestFile& file : manifest_->files) {
    if (file.folder != info.folder) continue;
    bool present = false;
    for (int index : entries_) present = present || listing.Items(index).FileName == file.name;
    if (present) continue;
    const std::string message = MissingOnServerMessage(file.folder, file.name, manifest_->release);
    state_.updateFailed = true;
    if (preview_) {
      preview_->refusals.push_back(message);
    } else {
      ShowMessage(message);
    }
  }
}

// Lists the folder. A listing the server broke off ends the run. A listing
// over a limit, or with a line that is no entry, is no trustworthy picture of
// the folder either (entries missing from it would count as current): the
// folder is left as it is, the message shown, the run fails and goes on with
// the next folder (a preview ends with the message). False then.
bool Run::ListFolder(const ProgramKindInfo& info) {
  EnterRoot();
  try {
    ftp_.List(nullptr, info.folder, true);
  } catch (const ListingTooLongError& error) {
    // The client has put the session back in step or closed it.
    if (!preview_ && !ftp_.Connected()) Reopen();
    FailFolder(ListingTooLongMessage(info.folder, error.Limit(), error.LimitUnit()));
    return false;
  }
  if (ftp_.LastTransferAborted()) throw Error(ListingAbortedMessage(info.folder, ftp_.AbortReply().NumericCode));
  if (const std::optional<std::string>& line = ftp_.DirectoryListing().FirstUnreadableLine()) {
    FailFolder(UnreadableListingMessage(info.folder, *line));
    return false;
  }
  return true;
}

void Run::FailFolder(const std::string& message) {
  if (preview_) throw Error(message);
  ShowMessage(message);
  state_.updateFailed = true;
}

// First pass: one shown entry per entry of the parsed listing (its listing
// line as text; a server's "total" line and blank lines are no entries),
// differing from its local copy or current.
void Run::MarkEntries(ProgramKind kind) {
  const ListingItems& listing = ftp_.DirectoryListing();
  entries_.clear();
  std::vector<FolderEntry> shown;
  for (int i = 0; i < listing.Count(); ++i) {
    const std::string name = listing.Items(i).FileName;
    entries_.push_back(i);
    shown.push_back({listing.Items(i).Data, EntryChanged(name, i) ? EntryState::kDiffers : EntryState::kCurrent});
  }
  observer_.FolderListed(kind, shown);
}

// Second pass, shared by the run and the preview: the size of every entry,
// then `act(item, index, name, size)` on each entry that would be fetched
// (it differs from its local copy and is no folder that is never fetched).
// Names come from the parsed listing for every kind, so a name with blanks
// is taken whole.
template <typename Act>
void Run::EachEntryToFetch(const ProgramKindInfo& info, Act act) {
  const bool multiCompany = info.kind == ProgramKind::kMultiCompany;
  for (int item = 0; item < static_cast<int>(entries_.size()); ++item) {
    const int i = entries_[item];
    const std::string name = ftp_.DirectoryListing().Items(i).FileName;
    observer_.EntryInWork(EscapeControlCharacters(name));
    const bool fetched = !(multiCompany && (name == kDllFolder || name == kNfeFolder)) && EntryChanged(name, i) &&
                         (!manifest_ || Listed(name));
    const std::int64_t size = EntrySize(info, i, name, fetched);
    observer_.EntrySizeKnown(ShownSize(size));
    if (!fetched) continue;
    state_.folderFetched = true;
    act(item, i, name, size);
  }
}

// The size of listing entry `index`: the listing's, when its format gives
// sizes; otherwise, for an entry that is fetched, the server's SIZE (asked
// in the kind's folder, where the fetch follows); -1 when neither gives
// one. A control character has no place in a command line (a CR could end
// it early): such a name is refused without asking its size.
std::int64_t Run::EntrySize(const ProgramKindInfo& info, int index, const std::string& name, bool fetched) {
  const ListingItems& listing = ftp_.DirectoryListing();
  if (listing.ListFormat == flfUnix || listing.ListFormat == flfDos) {
    const ListingItem& item = listing.Items(index);
    return item.ItemType == ditFile ? item.Size : -1;
  }
  if (!fetched || HasControlCharacter(name)) return -1;
  EnterFolder(info);
  return ftp_.Size(name);
}

// The run: each entry that differs is fetched, in the kind's folder.
void Run::FetchEntries(const ProgramKindInfo& info) {
  EachEntryToFetch(info, [&](int item, int i, const std::string& name, std::int64_t size) {
    EnterFolder(info);
    const bool fetched = FetchEntry(info.kind, item, i, name, size);
    if (fetched && SameText(name, info.archive)) archiveFetched_ = true;
    if (!fetched && !ftp_.Connected()) Reopen();
  });
}

// The preview: each entry that would be fetched is noted. A name that would
// be refused fails the run as its fetch would.
void Run::NoteFetches(const ProgramKindInfo& info) {
  std::vector<PreviewFile>& files = preview_->kinds.back().files;
  EachEntryToFetch(info, [&](int, int i, const std::string& name, std::int64_t size) {
    const bool plain = IsPlainFileName(name);
    // A refused name is only shown: with its control characters escaped.
    files.push_back({plain ? name : EscapeControlCharacters(name), plain ? files_.FileAge(name) : std::nullopt,
                     ftp_.DirectoryListing().Items(i).ModifiedDate, size, !plain, plain ? PatchSize(name) : -1});
    if (!plain) state_.updateFailed = true;
    if (plain && SameText(name, info.archive)) archiveFetched_ = true;
  });
}

// The size of the patch the run would fetch instead of `name`: one from the
// local copy's content that the server has; -1 when the whole file would
// come.
std::int64_t Run::PatchSize(const std::string& name) {
  if (!manifest_) return -1;
  const ManifestPatch* patch = PatchFor(name);
  return patch != nullptr && ListingIndex(patch->patchName) ? patch->size : -1;
}

// The kind's program would be reinstalled as ProcessKind decides after its
// fetches: something changed, the archive is at hand (fetched now or left
// from before) and nothing failed.
void Run::NoteReinstall(const ProgramKindInfo& info) {
  preview_->kinds.back().reinstall =
      state_.folderFetched && !state_.updateFailed && (archiveFetched_ || files_.FileExists(info.archive));
}

// The bytes of a whole fetched copy: the size the server gave (the fetch
// checked it), else the file's own.
std::int64_t Run::FetchedSize(const std::string& name, std::int64_t expected) {
  if (expected >= 0) return expected;
  return files_.FileSize(name).value_or(-1);
}

// The guarded fetch of one entry (shown entry `item`, listing entry `index`):
// any error marks the entry failed, is shown and fails the update; the run goes
// on with the next entry. The local copy is replaced only by a whole file
// (with signed releases, one whose signature verified). False when the
// fetch failed.
bool Run::FetchEntry(ProgramKind kind, int item, int index, const std::string& name, std::int64_t size) {
  try {
    observer_.EntryStateChanged(kind, item, EntryState::kFetching);
    // The name comes from the server: only a plain file name may become a
    // file of the working folder.
    if (!IsPlainFileName(name)) throw Error(ErrorCode::kTransfer, RefusedNameMessage(name));
    const auto started = std::chrono::steady_clock::now();
    FetchVerified(index, name, size);
    const auto duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    observer_.EntryStateChanged(kind, item, EntryState::kCurrent);
    observer_.FileFetched(
        {kind, name, FetchedSize(name, size), ftp_.DirectoryListing().Items(index).ModifiedDate, duration});
    return true;
  } catch (const std::exception& error) {
    if (IsCancelled(error)) throw;
    observer_.EntryStateChanged(kind, item, EntryState::kFailed);
    const std::string message =
        FromServerOrNetwork(CodeOf(error)) ? FetchFailedMessage(name, error.what()) : std::string(error.what());
    observer_.FetchFailed({kind, EscapeControlCharacters(name), message});
    ShowMessage(message);
    state_.updateFailed = true;
    return false;
  }
}

// The fetch itself. With signed releases the complete temporary file must
// have the size and SHA-256 of its manifest line before it takes the local
// copy's name.
void Run::FetchVerified(int index, const std::string& name, std::int64_t size) {
  const std::string localCopy = ".\\" + name;
  // An archive takes the server's time only once its program is installed:
  // until then the next run fetches and installs it again.
  std::optional<DateTime> modified = ftp_.DirectoryListing().Items(index).ModifiedDate;
  if (SameText(name, currentArchive_)) modified.reset();
  FetchPolicy policy = RetryPolicy(index);
  if (!manifest_) {
    FetchWholeFile(ftp_, name, localCopy, size, modified, files_, {}, policy);
    return;
  }
  const ManifestFile& listed = *Listed(name);
  policy.requireWhole = [&](const std::string& partial) {
    RequireListedContent(files_, partial, listed, manifest_->release);
  };
  const ManifestPatch* patch = PatchFor(name);
  if (patch != nullptr && FetchedByPatch(*patch, name, listed, modified)) {
    hashes_->Remember(name, listed.sha256);
    return;
  }
  if (patch != nullptr) {
    // The whole file, measured against its own size, in a session that the
    // failed patch may have cost.
    observer_.EntrySizeKnown(ShownSize(size));
    if (!ftp_.Connected()) Reopen();
  }
  FetchWholeFile(ftp_, name, localCopy, listed.size, modified, files_, {}, policy);
  hashes_->Remember(name, listed.sha256);
  // A cut part of the patch fits no copy any more.
  if (patch != nullptr) RemovePartial(files_, PartialFileName(PatchLocalPath(*patch)));
}

// The publication's patch of `name` from the local copy's present content;
// null when it has none. The local copy is hashed only for a file that has
// patches.
const ManifestPatch* Run::PatchFor(const std::string& name) {
  const auto patched = [&](const ManifestPatch& patch) { return patch.folder == currentFolder_ && patch.name == name; };
  if (std::none_of(manifest_->patches.begin(), manifest_->patches.end(), patched)) return nullptr;
  const std::string base = hashes_->HashOf(name);
  return base.empty() ? nullptr : manifest_->FindPatch(currentFolder_, name, base);
}

// The local copy `name` brought up to `listed` with `patch`. False when the
// patch could not be used: that is told with the reason and the whole file
// is fetched next.
bool Run::FetchedByPatch(const ManifestPatch& patch, const std::string& name, const ManifestFile& listed,
                         std::optional<DateTime> modified) {
  TriedPatch tried{currentKind_->kind, name, patch.patchName, patch.size, false, {}};
  try {
    const std::optional<int> index = ListingIndex(patch.patchName);
    if (!index) throw EPatchFailed(MissingOnServerMessage(patch.folder, patch.patchName, manifest_->release));
    observer_.EntrySizeKnown(ShownSize(patch.size));
    FetchByPatch(ftp_, {patch, listed, manifest_->release, ".\\" + name, modified, RetryPolicy(*index)}, files_);
    tried.applied = true;
  } catch (const std::exception& error) {
    if (IsCancelled(error)) throw;
    tried.reason = error.what();
  }
  observer_.PatchTried(tried);
  return tried.applied;
}

// The listing entry of the current folder named `name` (exact name); none
// when the folder has none.
std::optional<int> Run::ListingIndex(const std::string& name) {
  const ListingItems& listing = ftp_.DirectoryListing();
  for (int index : entries_) {
    if (listing.Items(index).FileName == name) return index;
  }
  return std::nullopt;
}

// A cut transfer of listing entry `index` is tried again FtpRetries times,
// after pauses that grow (2 s, 4 s, ...), in a session opened again in the
// same folder when the cut closed it; it continues from the partial file
// while the server's file keeps the listing's size and time.
FetchPolicy Run::RetryPolicy(int index) {
  constexpr unsigned kRetryPauseMs = 2000;
  FetchPolicy policy;
  policy.serverTime = ftp_.DirectoryListing().Items(index).ModifiedDate;
  policy.retries = ftpRetries_;
  policy.pause = [this](int retry) { services_.installation.sleep(kRetryPauseMs * static_cast<unsigned>(retry)); };
  policy.reconnect = [this] { Reopen(); };
  return policy;
}

// True when the kind's new executables are in place; otherwise the
// installation has shown why, put the previous program back and set
// UpdateFailed.
bool Run::Install(const ProgramKindInfo& info, const std::string& targetExe) {
  const std::string& winrarRoot = plan_.archiverRoot;
  InstallationServices installation = services_.installation;
  installation.archiverTimeoutSeconds = archiverTimeoutSeconds_;
  installation.showMessage = [this](const std::string& text) {
    services_.installation.showMessage(text);
    observer_.MessageShown(text);
  };
  InstallationReport report;
  const std::optional<DateTime> archiveTime = ArchiveServerTime(info);
  const bool installed = info.kind == ProgramKind::kMultiCompany
                             ? InstallMultiCompany(winrarRoot, state_.updateFailed, installation, &report, archiveTime)
                             : InstallExecutable(info.archive, info.backup, targetExe, winrarRoot, state_.updateFailed,
                                                 installation, &report, archiveTime);
  const InstalledProgram event{info.kind, report.program, report.backup, report.archiverOutcome,
                               installed, report.failure, archiveTime};
  if (installed) {
    observer_.ProgramInstalled(event);
  } else {
    observer_.InstallationFailed(event);
  }
  return installed;
}

// The server's time of the kind's archive, from the folder's listing; the
// archive takes it once its program is installed.
std::optional<DateTime> Run::ArchiveServerTime(const ProgramKindInfo& info) {
  ListingItems& listing = ftp_.DirectoryListing();
  for (int index : entries_) {
    if (SameText(listing.Items(index).FileName, info.archive)) return listing.Items(index).ModifiedDate;
  }
  return std::nullopt;
}

// A failed installation marks the archive's entry failed: what was fetched
// did not become the installed program.
void Run::MarkArchiveFailed(const ProgramKindInfo& info) {
  ListingItems& listing = ftp_.DirectoryListing();
  for (int item = 0; item < static_cast<int>(entries_.size()); ++item) {
    if (SameText(listing.Items(entries_[item]).FileName, info.archive))
      observer_.EntryStateChanged(info.kind, item, EntryState::kFailed);
  }
}

// A name that is no plain file name can have no local copy: it counts as
// changed, and its fetch is refused. With a publication a listed entry
// differs when the local copy's size or SHA-256 differs from its line; the
// kind's archive also while it does not carry the server's time (it takes it
// only once its program is installed, so an archive whose installation did
// not happen is installed again). An entry the publication does not list
// counts as changed (it is marked and never fetched); a patch it lists counts
// as current (it is fetched only to bring its file up to date).
bool Run::EntryChanged(const std::string& name, int index) {
  if (!IsPlainFileName(name)) return true;
  if (manifest_ && name == kDllFolder) return false;
  const auto timeDiffers = [&] {
    return RemoteFileChanged(
        name, [this, index] { return ftp_.DirectoryListing().Items(index).ModifiedDate; }, files_);
  };
  // A patch is fetched only to bring its file up to date, which takes a
  // publication that lists it: without one it stays on the server.
  if (!manifest_) return !IsPatchFileName(name) && timeDiffers();
  if (manifest_->IsPatchName(currentFolder_, name)) return false;
  const ManifestFile* listed = Listed(name);
  if (!listed) return true;
  const std::optional<std::int64_t> size = files_.FileSize(name);
  if (!size || *size != listed->size || hashes_->HashOf(name) != listed->sha256) return true;
  return SameText(name, currentArchive_) && timeDiffers();
}

RunOutcome Run::Outcome() const {
  if (state_.outsideWave) return RunOutcome::kWaiting;
  if (state_.scriptFailed) return RunOutcome::kContact;
  return state_.updateFailed ? RunOutcome::kRetry : RunOutcome::kSuccess;
}

}  // namespace

const std::array<ProgramKindInfo, kProgramKindCount>& ProgramKinds() {
  static const std::array<ProgramKindInfo, kProgramKindCount> kinds = {{
      {ProgramKind::kMultiCompany, "grupex", "Grupex.rar", "Grupex.old"},
      {ProgramKind::kHeadOffice, "matriz", "TeceloLoja.rar", "TeceloLoja.old"},
      {ProgramKind::kBranches, "filiais", "Tecelo.rar", "Tecelo.old"},
      {ProgramKind::kFactory, "fabrica", "TeceloF.rar", "Tecelo.old"},
      {ProgramKind::kPayroll, "folha", "Pagora.rar", "Pagora.old"},
  }};
  return kinds;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  if (HasControlCharacter(name)) return false;
  return name.find_first_not_of('.') != std::string::npos;
}

std::string ReadStoredFtpPassword(AliasQuery& catalogueQuery) {
  catalogueQuery.SetSQL("select senha_ftp from principal");
  catalogueQuery.Open();
  const std::string stored = catalogueQuery.FieldAsString("senha_ftp");
  catalogueQuery.Close();
  return stored;
}

std::string RefusedNameMessage(const std::string& name) {
  return "Arquivo \"" + EscapeControlCharacters(name) +
         "\" do servidor recusado: o nome não é de um arquivo da pasta de trabalho."_cp1252;
}

std::string ListingAbortedMessage(const std::string& folder, int replyCode) {
  return "A listagem da pasta \"" + folder + "\" do servidor foi interrompida (resposta " + std::to_string(replyCode) +
         ").";
}

std::string ListingTooLongMessage(const std::string& folder, std::int64_t limit, ListingTooLongError::Unit unit) {
  return "A listagem da pasta \"" + folder + "\" do servidor passou do limite de " + ListingLimitText(limit, unit) +
         ".";
}

std::string UnreadableListingMessage(const std::string& folder, const std::string& line) {
  // A message box holds a line, not a listing: a longer line is cut.
  constexpr std::size_t kShown = 200;
  const std::string shown = line.size() > kShown ? line.substr(0, kShown) + "..." : line;
  return "A listagem da pasta \"" + folder + "\" do servidor tem uma linha ilegível: \""_cp1252 +
         EscapeControlCharacters(shown) + "\".";
}

RunOutcome RunUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                     const UpdateRunServices& services) {
  return Run(plan, observer, schema, ftp, services).Execute();
}

RunPreview PreviewUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                         const UpdateRunServices& services) {
  RunPreview preview;
  Run(plan, observer, schema, ftp, services, &preview).Execute();
  observer.PreviewFound(PreviewLines(preview));
  return preview;
}

void DisconnectObserved(FtpClient& ftp, RunObserver& observer) {
  const ObservedClient observed(ftp, observer);
  if (ftp.Connected()) ftp.Disconnect();
}

}  // namespace vanta
