/*
 * Updates a local copy with a patch: the patch is fetched under its own name into the working
 * folder, then decoded onto the copy into the copy's partial file. That result is checked against
 * the file's manifest line and moved into the copy's place. Two guards tie the patch file and the
 * result file to this call, and only the result's guard is told to keep its file.
 */
#include "update/patch_fetch.h"

#include "ftp/byte_stream.h"
#include "update/partial_origin.h"
#include "update/patch_apply.h"
#include "update/publication_fetch.h"

namespace vanta {
namespace {

// The patch's own line: its name, size and SHA-256 in the patched file's folder.
ManifestFile PatchLine(const ManifestPatch& patch) { return {patch.folder, patch.patchName, patch.size, patch.sha256}; }

}  // namespace

std::string PatchLocalPath(const ManifestPatch& patch) { return ".\\" + patch.patchName; }

void RemoveLeftPatches(FileSystem& files) {
  // The wildcard match is checked again with IsPatchFileName, so only names it accepts are
  // deleted.
  for (const std::string& name : files.FindNames(std::string("*") + kPatchSuffix)) {
    if (IsPatchFileName(name)) files.DeleteFile(".\\" + name);
  }
}

void FetchByPatch(PublicationSource& source, const PatchFetch& fetch, FileSystem& files) {
  const std::string patchPath = PatchLocalPath(fetch.patch);
  const PartialFileGuard patchFile(files, patchPath);
  FetchPolicy policy = fetch.policy;
  const ManifestFile patchLine = PatchLine(fetch.patch);
  // The hook captures `files` and the local `patchLine` by reference; both outlive the
  // FetchWholeFile call that uses it.
  policy.requireWhole = [&](const std::string& partial) {
    RequireListedContent(files, partial, patchLine, fetch.release);
  };
  FetchWholeFile(source, fetch.patch.patchName, patchPath, fetch.patch.size, std::nullopt, files, {}, policy);

  const std::string result = PartialFileName(fetch.localCopy);
  // Drops any partial file a cut whole fetch left under the same name before the decoded result is
  // written there.
  RemovePartial(files, result);
  PartialFileGuard resultFile(files, result);
  {
    const std::unique_ptr<FileOutputStream> stream = FileOutputStream::Create(files, result);
    ApplyPatch(files, fetch.localCopy, fetch.patch.baseSha256, patchPath, fetch.listed.size, *stream);
    stream->Finish();
  }
  RequireListedContent(files, result, fetch.listed, fetch.release);
  PlaceFetchedFile(files, fetch.localCopy, fetch.modified);
  resultFile.Keep();
}

}  // namespace vanta
