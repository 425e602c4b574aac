#pragma once

#include <map>
#include <optional>
#include <string>

#include "installation/update_plan.h"
#include "platform/cancel_token.h"
#include "platform/file_system.h"
#include "update/local_hash_cache.h"
#include "update/publication_source.h"
#include "update/release_signature.h"
#include "update/run_plan.h"
#include "update/schema_stage.h"

// Makes the plan of an update run (run_plan.h) from the source's folders and
// the working folder, changing nothing: no file is written, renamed or
// stamped, no release recorded.
namespace vanta {

// What a store trusts of a signed publication: the publisher's key and who
// the store is in a publication's wave (store_identity.h).
struct PublicationTrust {
  MinisignPublicKey key;
  std::string storeId;
};

class RunPlanner {
 public:
  // `source` is open in the publication's root; `files` is the working
  // folder; `hashes` caches the local copies' SHA-256 (null without signed
  // releases). All must outlive the planner.
  RunPlanner(PublicationSource& source, FileSystem& files, LocalHashCache* hashes, const CancelToken& cancel);

  // The plan of a run of `update`. With `trust` the publication's manifest
  // and signature are fetched from the root and judged first (the highest
  // release accepted so far read from the working folder); a refused
  // publication, or one not released to this store, gets no folder. Then
  // every updated kind's folder is listed, in processing order, and each
  // entry decided: it differs when its time to the minute differs from the
  // local copy's (with a publication: when the copy's size or SHA-256 differs
  // from its line, the kind's archive also by its time; an entry it does not
  // list counts as differing and is never fetched, a patch it lists as
  // current). A file that an earlier folder of the plan fetches is judged as
  // that fetch will leave it. The multi-company folder's "Arquivos_dlls" and
  // "NFe" are never fetched. A folder the source cannot picture gets its
  // reason and no entries. A folder that cannot be read at all while the
  // session stays usable ends the plan: it is the last folder, with the
  // error (FolderPlan::failure). Raises CancelledError between folders once
  // `cancel` is set, what the source's List and Size raise when the session
  // is lost, and what fetching the manifest and ReadHighestRelease raise.
  RunPlan Plan(const UpdatePlan& update, const std::optional<PublicationTrust>& trust);

 private:
  PublicationPlan JudgePublication(const PublicationTrust& trust);
  FolderPlan PlanFolder(const ProgramKindInfo& info, const std::string& program);
  void ReadFolder(FolderPlan& folder);
  PlannedEntry PlanEntry(const FolderPlan& folder, const SourceFolder& listing, const SourceEntry& entry);
  bool Changed(const FolderPlan& folder, const SourceEntry& entry);
  bool TimeDiffers(const SourceEntry& entry);
  std::optional<ManifestPatch> PatchFor(const std::string& folder, const std::string& name);
  std::string HashOf(const std::string& name);
  void RememberFetch(const PlannedEntry& entry);

  PublicationSource& source_;
  FileSystem& files_;
  LocalHashCache* hashes_;
  const CancelToken& cancel_;
  // The verified manifest while folders are planned; null without one.
  const ReleaseManifest* manifest_ = nullptr;
  // The local copies as the fetches planned so far will leave them: the
  // server's time and, with a publication, the content's line.
  struct PlannedCopy {
    DateTime time{};
    std::optional<ManifestFile> content;
  };
  std::map<std::string, PlannedCopy> planned_;
};

// A preview's scripts: when the plan proceeds, hands the publication's
// scripts to `schema` (RequirePublishedScripts) and asks it for the pending
// scripts of `update`'s ticked databases. Raises what SchemaStage::Preview
// raises.
void PlanScripts(RunPlan& plan, SchemaStage& schema, const UpdatePlan& update);

}  // namespace vanta
