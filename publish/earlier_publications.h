#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "publish/lumo_tree.h"
#include "update/release_manifest.h"

// The publisher's folder of earlier publications (vanta-publish --earlier
// DIR), from which patches are made: every published file is kept as
// DIR/<folder>/<name>/<release>-<sha256>, where <release> is the last
// publication that carried that content. Only the last `keep` contents of
// each file are kept.
namespace vanta {

inline constexpr int kDefaultEarlierKeep = 3;
// A kept content of a file.
struct EarlierVersion {
  std::int64_t release = 0;
  std::string sha256;
  std::filesystem::path path;
};

// The kept contents of `folder`/`name` (host name), newest first.
std::vector<EarlierVersion> EarlierVersions(FileSystem& files, const std::filesystem::path& earlier,
                                            const std::string& folder, const std::string& name);

// The patches of every file of `manifest` (made from `files`, in the same
// order) from each kept content other than its own (a kept file whose bytes
// no longer have the SHA-256 of its name is passed over): written beside the file
// at compression level `level`; a patch that is not below half of the file
// is left out. A patch that `present` (the publication being replaced)
// lists for the same base and the same content of the file, and that is
// still as listed, is kept as it is. Raises what MakePatch raises.
std::vector<ManifestPatch> MakePatches(FileSystem& disk, const std::filesystem::path& earlier,
                                       const std::vector<LumoFile>& files, const ReleaseManifest& manifest,
                                       const std::optional<ReleaseManifest>& present, int level);

// Keeps the content of every file of `manifest` (from `files`) in
// `earlier` as carried by its release, and drops the older contents past
// `keep` per file. Raises vanta::Error (kFileSystem) when a file cannot be
// copied.
void KeepPublished(FileSystem& disk, const std::filesystem::path& earlier, const std::vector<LumoFile>& files,
                   const ReleaseManifest& manifest, int keep);

// Removes the patch files of the program folders that `manifest` does not list.
void RemoveUnlistedPatches(FileSystem& disk, const std::vector<LumoFile>& patchFiles, const ReleaseManifest& manifest);

}  // namespace vanta
