#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "publish/catalogue_scripts.h"
#include "publish/lumo_tree.h"
#include "update/release_manifest.h"
#include "update/release_signature.h"

// Checking a published folder "lumo" as a store would check it: the
// manifest (present, signed by the key, well formed, not expired), every
// file of the five folders against its manifest line, and every released
// script of the catalogue against its manifest record.
namespace vanta {

// The public key given as the base64 line itself or as the path of a
// minisign .pub file (its key line, read through `files`). Raises
// vanta::Error (kUsage) when it is neither.
MinisignPublicKey ReadPublicKeyArgument(FileSystem& files, const std::string& argument);

// The manifest's verdict: the bytes and signature in `lumo` judged with
// `key` at `now` (no installation's release: every store's highest accepted
// release is unknown here).
ManifestVerdict JudgePublishedFolder(FileSystem& files, const std::filesystem::path& lumo, const MinisignPublicKey& key,
                                     UtcTime now);

// The files of the tree against the manifest: each listed file or patch
// missing, differing in size or SHA-256, and each file not listed. Raises
// what Sha256OfHostFile raises.
std::vector<std::string> CompareFiles(FileSystem& disk, const ReleaseManifest& manifest,
                                      const std::vector<LumoFile>& files);

// The released scripts against the manifest: each one missing from it or
// with another hash.
std::vector<std::string> CompareScripts(const ReleaseManifest& manifest, const std::vector<ReleasedScript>& scripts);

}  // namespace vanta
