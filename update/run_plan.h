#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installation/update_plan.h"
#include "platform/file_system.h"
#include "schema/script_publication.h"
#include "update/release_manifest.h"
#include "update/run_events.h"
#include "update/run_observer.h"
#include "update/publication_source.h"
#include "update/run_preview.h"

// The plan of one update run: what the publication is and whether it is
// trusted, what each updated program folder holds and what becomes of each
// of its entries (shown as current or differing, fetched whole or by a
// patch, refused), which program each folder reinstalls, and, for a preview,
// the scripts per database. The planner (run_planner.h) makes it having read
// the server and the working folder and changed nothing; the executor
// (run_executor.h) carries it out; a preview shows it. A plain value: it
// refers to no session, file or window. Texts are Windows-1252.
namespace vanta {

struct ProgramKindInfo {
  ProgramKind kind;
  const char* folder;   // remote folder inside the publication's root
  const char* archive;  // fetched archive the installation unpacks
  const char* backup;   // backup name of the replaced executable
};

// The table of kinds, in processing order. The factory's backup is
// "Tecelo.old", the same as the branches'.
const std::array<ProgramKindInfo, kProgramKindCount>& ProgramKinds();

// True when `name`, a file name taken from the server's listing, names a
// file directly inside the working folder: not empty, no "/", "\" or ":"
// (no folder, no drive, no alternate stream), no control character (codes 0
// to 31 and 127: nothing a terminal or a file name should get from a server)
// and not made of dots only ("." and ".." name folders). Only such names are
// fetched.
bool IsPlainFileName(const std::string& name);

// A size as the progress display takes it: -1 for one it cannot hold.
std::int32_t ShownSize(std::int64_t size);

// One entry of a folder and what the run does with it.
struct PlannedEntry {
  SourceEntry source;
  // How the folder shows it first: kDiffers or kCurrent.
  EntryState listedState = EntryState::kCurrent;
  // Why the signed publication keeps it from being fetched (it does not
  // list it): the entry is then shown failed. Empty otherwise.
  std::string unpublished;
  // Whether the run fetches it: it differs from its local copy (a name that
  // is no plain file name is refused at its fetch) and is no folder that is
  // never fetched.
  bool fetch = false;
  // The size the fetch is measured against: the listing's, or the source's
  // for a fetched entry whose listing gave none; -1 when neither did.
  std::int64_t size = -1;
  // With a signed publication, for a fetched entry: its line, which the
  // fetched file must match.
  std::optional<ManifestFile> listed;
  // The publication's patch from the local copy's content, when it has
  // one; and the server's time of the patch, none when the server lacks it
  // (the patch is then tried and refused, and the whole file fetched).
  std::optional<ManifestPatch> patch;
  std::optional<DateTime> patchServerTime;

  // The size of the patch that would come instead of the file (-1: the
  // whole file would).
  std::int64_t PatchSize() const { return patch && patchServerTime ? patch->size : -1; }
};

// One updated program kind's folder.
struct FolderPlan {
  ProgramKindInfo info{};
  // The executable an installation replaces ("" for the multi-company kind,
  // whose archive names its programs itself).
  std::string program;
  // Why the folder's listing is no picture of it (shown; the run fails and
  // takes nothing of it); empty when it is.
  std::string unusable;
  // The error that kept the folder from being read at all (no such folder,
  // a listing the server broke off) while the session stayed usable: the
  // run carries out the folders before this one and ends with it here, as
  // it would have, had it listed this folder only now. It is the plan's
  // last folder.
  std::exception_ptr failure;
  // In the listing's order.
  std::vector<PlannedEntry> entries;
  // The messages of the files the publication lists in this folder and the
  // server lacks: each fails the run.
  std::vector<std::string> missing;

  bool FetchesAny() const;
  // Whether the kind's archive is among the fetched entries.
  bool FetchesArchive() const;
  // The server's time of the kind's archive; none when the folder has none.
  std::optional<DateTime> ArchiveTime() const;
};

// The signed publication as the planner judged it.
struct PublicationPlan {
  CheckedPublication checked;
  // The verified manifest; none when it was refused.
  std::optional<ReleaseManifest> manifest;
  // The highest release this installation accepted before.
  std::optional<std::int64_t> highest;
  // The accepted publication is not yet released to this store: nothing is
  // done.
  bool outsideWave = false;

  bool Accepted() const { return manifest.has_value(); }
  // Whether the run records the manifest's release as the highest accepted.
  bool RaisesHighest() const { return manifest && (!highest || manifest->release > *highest); }
};

struct RunPlan {
  // None when releases are not signed.
  std::optional<PublicationPlan> publication;
  // The kinds the update plan updates, in processing order; none when the
  // publication was refused or is not released to this store.
  std::vector<FolderPlan> folders;
  // A preview's scripts per ticked database (PlanScripts); a run asks the
  // schema stage when it comes to it.
  std::vector<DatabasePreview> databases;

  // False when a signed publication keeps the run from doing anything.
  bool Proceeds() const { return !publication || (publication->Accepted() && !publication->outsideWave); }
};

// The scripts of the verified publication, which the schema stage holds
// every pending script to; none without signed releases.
std::optional<ScriptPublication> PublishedScripts(const RunPlan& plan);

// Tells `observer` how the folder is shown, in the order a run shows it:
// its entries (FolderListed), those the publication does not list (failed,
// EntryNotPublished), then for each entry in turn its name (EntryInWork)
// and size (EntrySizeKnown), calling `fetch(item, entry)` for each entry
// that is fetched. A folder whose listing is unusable is not shown.
void WalkFolder(const FolderPlan& folder, RunObserver& observer,
                const std::function<void(int item, const PlannedEntry& entry)>& fetch);

// What a preview shows of `plan`: the files each folder would fetch
// (refused names among them), whether its program would be reinstalled
// (something changes, the archive is fetched or in the working folder, read
// through `files`, and nothing failed before), the refusals of the
// publication and the plan's scripts per database.
RunPreview PreviewOfPlan(const RunPlan& plan, FileSystem& files);

}  // namespace vanta
