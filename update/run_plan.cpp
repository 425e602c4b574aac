/*
 * Holds the fixed table of program kinds and the plan helpers shared by the run and its preview.
 * WalkFolder replays a folder plan to the observer in order: the listing, then the unpublished
 * entries marked failed, then each entry in work with its size, calling fetch only for the entries
 * to fetch. PreviewOfPlan applies the run's decisions without fetching anything. It carries, in
 * folder order, whether the run would have failed by the time it reaches each kind's installation,
 * and from that decides whether each kind would reinstall.
 */
#include "update/run_plan.h"

#include <algorithm>

#include "platform/strings.h"

namespace vanta {

const std::array<ProgramKindInfo, kProgramKindCount>& ProgramKinds() {
  // The function-local static is built on the first call, and the same array is returned each
  // time.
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
  // Separators and the drive colon are refused, so a server name cannot point outside the working
  // folder; for example, "..\x" and "C:x" are refused.
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  if (HasControlCharacter(name)) return false;
  // Names made only of dots, such as "." and "..", are refused.
  return name.find_first_not_of('.') != std::string::npos;
}

std::int32_t ShownSize(std::int64_t size) {
  // A size that does not fit in int32 is shown as unknown; for example, 3000000000 becomes -1.
  return size >= 0 && size <= INT32_MAX ? static_cast<std::int32_t>(size) : -1;
}

bool FolderPlan::FetchesAny() const {
  return std::any_of(entries.begin(), entries.end(), [](const PlannedEntry& entry) { return entry.fetch; });
}

bool FolderPlan::FetchesArchive() const {
  return std::any_of(entries.begin(), entries.end(), [this](const PlannedEntry& entry) {
    return entry.fetch && SameText(entry.source.name, info.archive);
  });
}

std::optional<DateTime> FolderPlan::ArchiveTime() const {
  for (const PlannedEntry& entry : entries) {
    // Every entry is considered, fetched or not, and the first match by SameText gives the time.
    if (SameText(entry.source.name, info.archive)) return entry.source.modified;
  }
  return std::nullopt;
}

std::optional<ScriptPublication> PublishedScripts(const RunPlan& plan) {
  // There is nothing without a publication or without its manifest.
  if (!plan.publication || !plan.publication->manifest) return std::nullopt;
  const ReleaseManifest& manifest = *plan.publication->manifest;
  ScriptPublication publication;
  publication.release = manifest.release;
  for (const ManifestScript& script : manifest.scripts)
    publication.sha256[{script.programa, script.versao}] = script.sha256;
  return publication;
}

void WalkFolder(const FolderPlan& folder, RunObserver& observer,
                const std::function<void(int item, const PlannedEntry& entry)>& fetch) {
  // An unusable folder shows nothing and fetches nothing; the caller reports its problem.
  if (!folder.unusable.empty()) return;
  const ProgramKind kind = folder.info.kind;
  std::vector<FolderEntry> shown;
  for (const PlannedEntry& entry : folder.entries) shown.push_back({entry.source.line, entry.listedState});
  observer.FolderListed(kind, shown);
  for (int item = 0; item < static_cast<int>(folder.entries.size()); ++item) {
    const PlannedEntry& entry = folder.entries[item];
    // All unpublished entries are marked and reported before the first fetch of the folder.
    if (entry.unpublished.empty()) continue;
    observer.EntryStateChanged(kind, item, EntryState::kFailed);
    observer.EntryNotPublished({kind, EscapeControlCharacters(entry.source.name), entry.unpublished});
  }
  for (int item = 0; item < static_cast<int>(folder.entries.size()); ++item) {
    const PlannedEntry& entry = folder.entries[item];
    // Every entry, fetched or not, passes through the entry-in-work and size calls, so the display
    // steps through the whole listing.
    observer.EntryInWork(EscapeControlCharacters(entry.source.name));
    observer.EntrySizeKnown(ShownSize(entry.size));
    if (entry.fetch) fetch(item, entry);
  }
}

namespace {

// The files a folder would fetch; `failed` is set by a refused name.
std::vector<PreviewFile> PreviewFiles(const FolderPlan& folder, FileSystem& files, bool& failed) {
  std::vector<PreviewFile> shown;
  for (const PlannedEntry& entry : folder.entries) {
    if (!entry.fetch) continue;
    const std::string& name = entry.source.name;
    // A refused name gets no local age and a patch size of -1, and is flagged as refused in the
    // preview.
    const bool plain = IsPlainFileName(name);
    // A refused name is only shown: with its control characters escaped.
    shown.push_back({plain ? name : EscapeControlCharacters(name), plain ? files.FileAge(name) : std::nullopt,
                     entry.source.modified, entry.size, !plain, plain ? entry.PatchSize() : -1});
    if (!plain) failed = true;
  }
  return shown;
}

}  // namespace

RunPreview PreviewOfPlan(const RunPlan& plan, FileSystem& files) {
  RunPreview preview;
  // Whether the run would have failed by the time it reaches a kind's
  // installation: then it would not reinstall.
  bool failed = false;
  if (plan.publication && !plan.publication->Accepted()) {
    preview.refusals.push_back(plan.publication->checked.reason);
    failed = true;
  }
  // The waiting sentence takes the manifest's release.
  if (plan.publication && plan.publication->outsideWave)
    preview.outsideWave = WaitingSentence(plan.publication->manifest->release);
  for (const FolderPlan& folder : plan.folders) {
    const bool multiCompany = folder.info.kind == ProgramKind::kMultiCompany;
    // The multi-company kind always shows a fixed program name instead of the folder's program.
    KindPreview kind{folder.info.kind, multiCompany ? "Grupex.exe" : folder.program, {}, false};
    // The failure carries over: once any earlier folder failed, no later kind reinstalls. For
    // example, if the first folder has missing files, the second never reinstalls, even when it
    // fetches its archive.
    failed = failed || !folder.unusable.empty();
    kind.files = PreviewFiles(folder, files, failed);
    for (const std::string& message : folder.missing) preview.refusals.push_back(message);
    failed = failed || !folder.missing.empty();
    // Reinstalling needs something to fetch, no failure so far, and the archive either fetched now
    // or already present locally.
    kind.reinstall =
        folder.FetchesAny() && !failed && (folder.FetchesArchive() || files.FileExists(folder.info.archive));
    preview.kinds.push_back(std::move(kind));
  }
  preview.databases = plan.databases;
  return preview;
}

}  // namespace vanta
