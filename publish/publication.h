#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "publish/catalogue_scripts.h"
#include "publish/lumo_tree.h"
#include "update/release_manifest.h"

// Writing a publication: the manifest of the folder "lumo" (every file of
// the five program folders and every released catalogue script, by size and
// SHA-256), with the next release number and a validity, signed by the
// publisher's key.
namespace vanta {

// The manifest already in `lumo` (read through `files`), none when there is none. Raises
// vanta::Error when one is there but cannot be read or parsed: the next
// number would be unknown, and a lower one would be refused by every store
// that accepted the present one.
std::optional<ReleaseManifest> PresentManifest(FileSystem& files, const std::filesystem::path& lumo);

// The manifest of `files` and `scripts` as release `release`, issued at
// `issued` and valid for `validDays` days, with each file's time as a "time"
// record (kFileTimeRecord). Hashes every file (raises what Sha256OfHostFile
// raises). Names are kept as the manifest's model wants them
// (Windows-1252).
ReleaseManifest ComposeManifest(FileSystem& disk, std::int64_t release, UtcTime issued, int validDays,
                                const std::vector<LumoFile>& files, const std::vector<ReleasedScript>& scripts);

// The folder of `lumo` that holds the released scripts as files, one a
// script: "scripts/<programa>/<versao>.sql", the bytes the catalogue holds.
inline constexpr const char* kScriptFolder = "scripts";

// The path of a script's file under the publication's root, "/" between
// its parts (Windows-1252, as the model's texts).
std::string ScriptFilePath(const std::string& programa, const std::string& versao);

// Writes every script of `scripts` as its file under `lumo` (through
// `files`), each synced under a temporary name and renamed into place; a
// file that already holds the script's bytes is left as it is. Raises
// vanta::Error naming the script when its key or version could not be a
// file name (empty, "/", "\", ":", a control character, dots only), and
// as WriteFailed when a file cannot be written; what was written stays.
void WriteScriptFiles(FileSystem& files, const std::filesystem::path& lumo, const std::vector<ReleasedScript>& scripts);

// The trusted comment that names a release inside its signature.
std::string ReleaseComment(const ReleaseManifest& manifest);

// Raises vanta::Error (kFileSystem) naming `path`: it could not be written
// (`error` is the errno).
[[noreturn]] void WriteFailed(const std::filesystem::path& path, int error);

// `bytes` as the new file `path` (created or emptied), synced to the disk.
// Raises as WriteFailed.
void WriteSynced(FileSystem& files, const std::filesystem::path& path, const std::string& bytes);

// What publishing needs besides the folder's content.
struct PublishRequest {
  std::filesystem::path lumo;
  std::filesystem::path secretKey;
  // Names the environment variable that the signing command must not get.
  std::string hiddenVariable;
};

// Writes `manifest` as `lumo`/release.manifest with its signature
// release.manifest.minisig: both are written under temporary names in the
// same folder, synced, signed, and only then renamed into place, the
// signature first. On failure the temporary files are removed, the present
// publication stays as it was, and vanta::Error is raised.
void WriteSignedManifest(FileSystem& files, const PublishRequest& request, const ReleaseManifest& manifest);

}  // namespace vanta
