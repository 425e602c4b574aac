#include "update/run_planner.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/strings.h"
#include "update/publication_fetch.h"
#include "update/release_wave.h"
#include "update/remote_selection.h"

namespace vanta {
namespace {

// Entries of the multi-company folder that are never fetched.
constexpr const char* kDllFolder = "Arquivos_dlls";
constexpr const char* kNfeFolder = "NFe";

bool NeverFetched(const ProgramKindInfo& info, const std::string& name) {
  return info.kind == ProgramKind::kMultiCompany && (name == kDllFolder || name == kNfeFolder);
}

// Times are compared to the minute: seconds never count.
std::string ToTheMinute(DateTime time) { return FormatDateTime("dd/mm/yyyy HH:mm", time); }

}  // namespace

RunPlanner::RunPlanner(PublicationSource& source, FileSystem& files, LocalHashCache* hashes,
                       const CancelToken& cancel)
    : source_(source), files_(files), hashes_(hashes), cancel_(cancel) {}

RunPlan RunPlanner::Plan(const UpdatePlan& update, const std::optional<PublicationTrust>& trust) {
  RunPlan plan;
  if (trust) plan.publication = JudgePublication(*trust);
  if (!plan.Proceeds()) return plan;
  manifest_ = plan.publication ? &*plan.publication->manifest : nullptr;
  planned_.clear();
  for (const ProgramKindInfo& info : ProgramKinds()) {
    const ProgramPlan& program = update.program(info.kind);
    if (!program.update) continue;
    cancel_.ThrowIfCancelled();
    // The multi-company archive names its programs itself.
    plan.folders.push_back(PlanFolder(info, info.kind == ProgramKind::kMultiCompany ? "" : program.program));
    if (plan.folders.back().failure) break;
  }
  manifest_ = nullptr;
  return plan;
}

// The publication is fetched from the root and judged against the highest
// release accepted so far.
PublicationPlan RunPlanner::JudgePublication(const PublicationTrust& trust) {
  const PublishedManifest published = FetchPublishedManifest(source_);
  PublicationPlan publication;
  publication.highest = ReadHighestRelease(files_);
  ManifestVerdict verdict = JudgeReleaseManifest(published, trust.key, publication.highest, UtcNow());
  publication.checked = {verdict.manifest ? verdict.manifest->release : -1, verdict.trustedComment,
                         verdict.Accepted(), verdict.message};
  if (!verdict.Accepted()) return publication;
  publication.manifest = std::move(verdict.manifest);
  publication.outsideWave = !InWave(*publication.manifest, trust.storeId);
  return publication;
}

// An error that leaves the session usable is kept for the executor: the
// folders before this one are carried out first, as when each folder was
// listed only at its turn. One that cost the session, or a cancellation,
// ends the plan at once.
FolderPlan RunPlanner::PlanFolder(const ProgramKindInfo& info, const std::string& program) {
  FolderPlan folder{info, program, {}, {}, {}, {}};
  try {
    ReadFolder(folder);
  } catch (const std::exception& error) {
    if (IsCancelled(error) || !source_.Usable()) throw;
    folder.entries.clear();
    folder.missing.clear();
    folder.failure = std::current_exception();
  }
  return folder;
}

void RunPlanner::ReadFolder(FolderPlan& folder) {
  const ProgramKindInfo& info = folder.info;
  SourceFolder listing = source_.List(info.folder);
  if (!listing.unusable.empty()) {
    folder.unusable = std::move(listing.unusable);
    return;
  }
  for (const SourceEntry& entry : listing.entries) folder.entries.push_back(PlanEntry(folder, listing, entry));
  if (!manifest_) return;
  // A file the publication lists here but the server lacks: what would be
  // installed is not the publication.
  for (const ManifestFile& file : manifest_->files) {
    if (file.folder != info.folder) continue;
    const bool present = std::any_of(listing.entries.begin(), listing.entries.end(),
                                     [&](const SourceEntry& entry) { return entry.name == file.name; });
    if (!present) folder.missing.push_back(MissingOnServerMessage(file.folder, file.name, manifest_->release));
  }
}

PlannedEntry RunPlanner::PlanEntry(const FolderPlan& folder, const SourceFolder& listing, const SourceEntry& entry) {
  const ProgramKindInfo& info = folder.info;
  const std::string& name = entry.name;
  PlannedEntry planned;
  planned.source = entry;
  const bool changed = Changed(folder, entry);
  planned.listedState = changed ? EntryState::kDiffers : EntryState::kCurrent;
  const ManifestFile* listed = manifest_ ? manifest_->FindFile(info.folder, name) : nullptr;
  // The multi-company folder's sub-folders are no entries of a publication.
  if (manifest_ && !listed && !NeverFetched(info, name) && !manifest_->IsPatchName(info.folder, name))
    planned.unpublished = NotPublishedMessage(info.folder, EscapeControlCharacters(name), manifest_->release);
  planned.fetch = !NeverFetched(info, name) && changed && (!manifest_ || listed);
  planned.size = entry.size;
  if (!entry.sizeListed && planned.fetch) {
    source_.EnterFolder(info.folder);
    planned.size = source_.Size(name);
  }
  if (!planned.fetch) return planned;
  if (listed) {
    planned.listed = *listed;
    planned.patch = PatchFor(info.folder, name);
  }
  if (planned.patch) {
    for (const SourceEntry& other : listing.entries) {
      if (other.name == planned.patch->patchName) planned.patchServerTime = other.modified;
    }
  }
  RememberFetch(planned);
  return planned;
}

// A name that is no plain file name can have no local copy: it counts as
// changed, and its fetch is refused. Without a publication a patch stays on
// the server: it is fetched only to bring its file up to date.
bool RunPlanner::Changed(const FolderPlan& folder, const SourceEntry& entry) {
  const std::string& name = entry.name;
  if (!IsPlainFileName(name)) return true;
  if (manifest_ && name == kDllFolder) return false;
  if (!manifest_) return !IsPatchFileName(name) && TimeDiffers(entry);
  if (manifest_->IsPatchName(folder.info.folder, name)) return false;
  const ManifestFile* listed = manifest_->FindFile(folder.info.folder, name);
  if (!listed) return true;
  const auto copy = planned_.find(name);
  const std::optional<std::int64_t> size =
      copy != planned_.end() && copy->second.content ? copy->second.content->size : files_.FileSize(name);
  if (!size || *size != listed->size || HashOf(name) != listed->sha256) return true;
  // The archive takes the server's time only once its program is
  // installed: until then it is fetched and installed again.
  return SameText(name, folder.info.archive) && TimeDiffers(entry);
}

bool RunPlanner::TimeDiffers(const SourceEntry& entry) {
  const auto copy = planned_.find(entry.name);
  if (copy == planned_.end() || entry.name == kDllFolder) return RemoteFileChanged(entry.name, entry.modified, files_);
  return ToTheMinute(copy->second.time) != ToTheMinute(entry.modified);
}

// The publication's patch of `name` from the local copy's content; none
// when it has none. The local copy is hashed only for a file that has
// patches.
std::optional<ManifestPatch> RunPlanner::PatchFor(const std::string& folder, const std::string& name) {
  const auto patched = [&](const ManifestPatch& patch) { return patch.folder == folder && patch.name == name; };
  if (std::none_of(manifest_->patches.begin(), manifest_->patches.end(), patched)) return std::nullopt;
  const std::string base = HashOf(name);
  const ManifestPatch* patch = base.empty() ? nullptr : manifest_->FindPatch(folder, name, base);
  return patch ? std::optional<ManifestPatch>(*patch) : std::nullopt;
}

std::string RunPlanner::HashOf(const std::string& name) {
  const auto copy = planned_.find(name);
  if (copy != planned_.end() && copy->second.content) return copy->second.content->sha256;
  return hashes_->HashOf(name);
}

// A plain name fetched here is, for the folders after this one, the local
// copy the fetch leaves: the server's time and the publication's content.
void RunPlanner::RememberFetch(const PlannedEntry& entry) {
  if (!IsPlainFileName(entry.source.name)) return;
  planned_[entry.source.name] = {entry.source.modified, entry.listed};
}

void PlanScripts(RunPlan& plan, SchemaStage& schema, const UpdatePlan& update) {
  if (!plan.Proceeds()) return;
  schema.RequirePublishedScripts(PublishedScripts(plan));
  plan.databases = schema.Preview(TickedDatabases(update));
}

}  // namespace vanta
