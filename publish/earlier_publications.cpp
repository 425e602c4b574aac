/*
 * Keeps earlier published copies of each file under earlier/folder/name, named
 * "<release>-<sha256>", and makes patches from them to the file now published. EarlierVersions
 * lists those copies, newest release first. MakePatches reuses a patch that the present manifest
 * still lists and whose file is unchanged; otherwise it builds one from each kept copy.
 * KeepPublished then stores the new content and trims to `keep` copies. RemoveUnlistedPatches
 * deletes patch files the manifest does not name. files[i] and manifest.files[i] are taken as the
 * same file throughout.
 */
#include "publish/earlier_publications.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"
#include "publish/patch_maker.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// A patch name carries the first 16 hex digits of its base hash.
constexpr std::size_t kPatchHashDigits = 16;

fs::path FileFolder(const fs::path& earlier, const std::string& folder, const std::string& name) {
  return earlier / folder / name;
}

// "<release>-<sha256>": its parts; false for any other name.
bool ParseVersionName(const std::string& text, EarlierVersion& version) {
  const std::size_t dash = text.find('-');
  // The part after the first dash must be exactly 64 characters, and the whole part before it must
  // be a number. "12-" followed by 64 characters gives release 12; "12a-..." or a shorter hash is
  // skipped.
  if (dash == std::string::npos || text.size() - dash - 1 != 64) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + dash, version.release);
  if (failure != std::errc() || end != text.data() + dash) return false;
  version.sha256 = text.substr(dash + 1);
  return true;
}

[[noreturn]] void CopyFailed(const fs::path& path, int error) {
  throw Error(ErrorCode::kFileSystem,
              "Não foi possível guardar "_cp1252 + ProgramName(path) + ": " + std::strerror(error) + ".", error);
}

// The errno of a file operation that said only that it failed.
int LastError() { return errno != 0 ? errno : EIO; }

// `source` as `kept`, whole or not at all: copied under a temporary name,
// then renamed.
void CopyInto(FileSystem& files, const fs::path& source, const fs::path& kept) {
  // errno is cleared before each call, so LastError reports EIO instead of a stale code when a
  // call fails without setting errno.
  errno = 0;
  if (!files.CreateFolders(kept.parent_path().string())) CopyFailed(kept.parent_path(), LastError());
  // The copy goes to a sibling with an added suffix and is then renamed over `kept`. A failed copy
  // therefore never leaves a partial file under a name that ParseVersionName accepts.
  const fs::path temporary = kept.string() + ".gravando";
  errno = 0;
  int error = files.CopyFile(source.string(), temporary.string(), false) ? 0 : LastError();
  // ReplaceFile returns an error number (0 on success), unlike CopyFile's bool.
  if (error == 0) error = files.ReplaceFile(temporary.string(), kept.string());
  if (error != 0) {
    files.DeleteFile(temporary.string());
    CopyFailed(kept, error);
  }
}

// For example, name "a.exe" with a base hash starting "0123456789abcdef" gives
// "a.exe.0123456789abcdef" followed by kPatchSuffix.
std::string PatchName(const std::string& name, const std::string& baseSha256) {
  return name + "." + baseSha256.substr(0, kPatchHashDigits) + kPatchSuffix;
}

// The patch of `present` from `baseSha256` to the content `listed` has now,
// when its file is still as listed there; null otherwise.
const ManifestPatch* StillPublished(FileSystem& files, const std::optional<ReleaseManifest>& present,
                                    const ManifestFile& listed, const std::string& baseSha256, const fs::path& folder) {
  // A patch is reused only when all of these hold: present lists the same file with the same hash,
  // present lists a patch from this base, and the patch file on disk still has the listed size and
  // hash. Any difference makes MakePatches build the patch again.
  if (!present) return nullptr;
  const ManifestFile* before = present->FindFile(listed.folder, listed.name);
  const ManifestPatch* patch = present->FindPatch(listed.folder, listed.name, baseSha256);
  if (before == nullptr || before->sha256 != listed.sha256 || patch == nullptr) return nullptr;
  const fs::path path = folder / Utf8FromCp1252(patch->patchName);
  const std::optional<std::int64_t> size = files.FileSize(path.string());
  if (size != patch->size || Sha256OfHostFile(files, path) != patch->sha256) return nullptr;
  return patch;
}

}  // namespace

std::vector<EarlierVersion> EarlierVersions(FileSystem& files, const fs::path& earlier, const std::string& folder,
                                            const std::string& name) {
  std::vector<EarlierVersion> versions;
  const fs::path kept = FileFolder(earlier, folder, name);
  std::vector<std::string> names;
  files.ListFiles(kept.string(), names);  // none kept yet: no folder
  for (const std::string& entry : names) {
    EarlierVersion version;
    version.path = kept / entry;
    if (ParseVersionName(entry, version)) versions.push_back(std::move(version));
  }
  // Sorted newest release first. KeepPublished's trim relies on this: entries from index keep
  // onward are the oldest.
  std::sort(versions.begin(), versions.end(),
            [](const EarlierVersion& a, const EarlierVersion& b) { return a.release > b.release; });
  return versions;
}

std::vector<ManifestPatch> MakePatches(FileSystem& disk, const fs::path& earlier, const std::vector<LumoFile>& files,
                                       const ReleaseManifest& manifest, const std::optional<ReleaseManifest>& present,
                                       int level) {
  std::vector<ManifestPatch> patches;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LumoFile& file = files[i];
    const ManifestFile& listed = manifest.files[i];
    for (const EarlierVersion& version : EarlierVersions(disk, earlier, file.folder, file.name)) {
      // A kept copy equal to the current content needs no patch.
      if (version.sha256 == listed.sha256) continue;
      if (const ManifestPatch* kept = StillPublished(disk, present, listed, version.sha256, file.path.parent_path())) {
        patches.push_back(*kept);
        continue;
      }
      // A kept copy changed since it was kept would make a patch no store can use.
      if (Sha256OfHostFile(disk, version.path) != version.sha256) continue;
      const std::string name = PatchName(file.name, version.sha256);
      const fs::path path = file.path.parent_path() / name;
      const std::uintmax_t size = MakePatch(disk, version.path, file.path, path, level);
      // A patch not below half of the file saves too little to be worth it.
      if (size * 2 >= file.size) {
        disk.DeleteFile(path.string());
        continue;
      }
      // The entry's hash is read back from the patch file just written.
      patches.push_back({listed.folder, listed.name, version.sha256, ProgramName(name), static_cast<std::int64_t>(size),
                         Sha256OfHostFile(disk, path)});
    }
  }
  return patches;
}

void KeepPublished(FileSystem& disk, const fs::path& earlier, const std::vector<LumoFile>& files,
                   const ReleaseManifest& manifest, int keep) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LumoFile& file = files[i];
    const std::string& sha256 = manifest.files[i].sha256;
    const fs::path kept =
        FileFolder(earlier, file.folder, file.name) / (std::to_string(manifest.release) + "-" + sha256);
    std::vector<EarlierVersion> versions = EarlierVersions(disk, earlier, file.folder, file.name);
    const auto same = std::find_if(versions.begin(), versions.end(),
                                   [&](const EarlierVersion& version) { return version.sha256 == sha256; });
    // A kept copy with the same content is renamed to the new release's name instead of copied
    // again. Each content is then kept once and moves up to the newest release.
    if (same != versions.end()) {
      if (const int error = disk.ReplaceFile(same->path.string(), kept.string()); error != 0) CopyFailed(kept, error);
    } else {
      CopyInto(disk, file.path, kept);
    }
    // The copies are listed again so the trim sees the renamed or copied file in its place.
    versions = EarlierVersions(disk, earlier, file.folder, file.name);
    for (std::size_t old = static_cast<std::size_t>(keep); old < versions.size(); ++old)
      disk.DeleteFile(versions[old].path.string());
  }
}

void RemoveUnlistedPatches(FileSystem& disk, const std::vector<LumoFile>& patchFiles, const ReleaseManifest& manifest) {
  for (const LumoFile& file : patchFiles) {
    // The name is looked up in the same ProgramName form that MakePatches gives patchName.
    if (manifest.IsPatchName(file.folder, ProgramName(file.name))) continue;
    disk.DeleteFile(file.path.string());
  }
}

}  // namespace vanta
