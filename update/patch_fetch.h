#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "update/release_manifest.h"
#include "update/whole_file_fetch.h"

// Bringing a local copy up to a publication's file with one of its patches
// instead of the whole file: the patch is fetched like any file (size cap,
// time limits, least rate, continuation of a cut transfer), checked, applied
// onto the copy, and the result checked against the file's manifest line
// before it takes the copy's name.
namespace vanta {

struct PatchFetch {
  const ManifestPatch& patch;
  const ManifestFile& listed;        // the file the patch must give
  std::int64_t release;              // names the publication in the messages
  std::string localCopy;             // Windows path: the patch's base and the file's place
  std::optional<DateTime> modified;  // stamped on the new copy when given
  FetchPolicy policy;                // for the patch's transfer; its requireWhole is set here
};

// Fetches `fetch.patch` from the source's entered folder into the working
// folder under its own name, requires its size and SHA-256, decodes it onto
// the local copy into the copy's temporary file (PartialFileName; a partial
// file left there by a cut whole fetch is dropped), requires the result to
// match `fetch.listed` and places it (PlaceFetchedFile). The patch's file is
// removed in every case. On any failure the local copy is as it was and
// nothing is left beside it; raises what FetchWholeFile raises for the
// patch, EPublicationRefused when the patch or the result does not match its
// line, EPatchFailed when it cannot be applied.
void FetchByPatch(PublicationSource& source, const PatchFetch& fetch, FileSystem& files);

// The patch's name in the working folder while it is used.
std::string PatchLocalPath(const ManifestPatch& patch);

// Removes every patch file (IsPatchFileName) from the working folder. A
// patch lies there under its own name only while FetchByPatch applies it,
// so one found before a run fetches anything was left by a run that was cut
// (a power cut while it was applied) and is of no more use. Partial files of
// a cut patch transfer are kept for their continuation. Never raises; a file
// that cannot be removed stays.
void RemoveLeftPatches(FileSystem& files);

}  // namespace vanta
