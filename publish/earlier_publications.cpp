#include "publish/earlier_publications.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"
#include "publish/patch_maker.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPatchHashDigits = 16;

fs::path FileFolder(const fs::path& earlier, const std::string& folder, const std::string& name) {
  return earlier / folder / name;
}

// "<release>-<sha256>": its parts; false for any other name.
bool ParseVersionName(const std::string& text, EarlierVersion& version) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos || text.size() - dash - 1 != 64) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + dash, version.release);
  if (failure != std::errc() || end != text.data() + dash) return false;
  version.sha256 = text.substr(dash + 1);
  return true;
}

[[noreturn]] void CopyFailed(const fs::path& path, const std::error_code& error) {
  throw Error(ErrorCode::kFileSystem,
              "Não foi possível guardar "_cp1252 + ProgramName(path) + ": " + error.message() + ".", error.value());
}

// `source` as `kept`, whole or not at all: copied under a temporary name,
// then renamed.
void CopyInto(const fs::path& source, const fs::path& kept) {
  std::error_code error;
  fs::create_directories(kept.parent_path(), error);
  if (error) CopyFailed(kept.parent_path(), error);
  const fs::path temporary = kept.string() + ".gravando";
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(temporary, kept, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    CopyFailed(kept, error);
  }
}

std::string PatchName(const std::string& name, const std::string& baseSha256) {
  return name + "." + baseSha256.substr(0, kPatchHashDigits) + kPatchSuffix;
}

// The patch of `present` from `baseSha256` to the content `listed` has now,
// when its file is still as listed there; null otherwise.
const ManifestPatch* StillPublished(const std::optional<ReleaseManifest>& present, const ManifestFile& listed,
                                    const std::string& baseSha256, const fs::path& folder) {
  if (!present) return nullptr;
  const ManifestFile* before = present->FindFile(listed.folder, listed.name);
  const ManifestPatch* patch = present->FindPatch(listed.folder, listed.name, baseSha256);
  if (before == nullptr || before->sha256 != listed.sha256 || patch == nullptr) return nullptr;
  const fs::path path = folder / Utf8FromCp1252(patch->patchName);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || static_cast<std::int64_t>(size) != patch->size || Sha256OfHostFile(path) != patch->sha256)
    return nullptr;
  return patch;
}

}  // namespace

std::vector<EarlierVersion> EarlierVersions(const fs::path& earlier, const std::string& folder,
                                            const std::string& name) {
  std::vector<EarlierVersion> versions;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(FileFolder(earlier, folder, name), error)) {
    EarlierVersion version;
    version.path = entry.path();
    if (entry.is_regular_file(error) && ParseVersionName(entry.path().filename().string(), version))
      versions.push_back(std::move(version));
  }
  std::sort(versions.begin(), versions.end(),
            [](const EarlierVersion& a, const EarlierVersion& b) { return a.release > b.release; });
  return versions;
}

std::vector<ManifestPatch> MakePatches(const fs::path& earlier, const std::vector<LumoFile>& files,
                                       const ReleaseManifest& manifest, const std::optional<ReleaseManifest>& present,
                                       int level) {
  std::vector<ManifestPatch> patches;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LumoFile& file = files[i];
    const ManifestFile& listed = manifest.files[i];
    for (const EarlierVersion& version : EarlierVersions(earlier, file.folder, file.name)) {
      if (version.sha256 == listed.sha256) continue;
      if (const ManifestPatch* kept = StillPublished(present, listed, version.sha256, file.path.parent_path())) {
        patches.push_back(*kept);
        continue;
      }
      // A kept copy changed since it was kept would make a patch no store can use.
      if (Sha256OfHostFile(version.path) != version.sha256) continue;
      const std::string name = PatchName(file.name, version.sha256);
      const fs::path path = file.path.parent_path() / name;
      const std::uintmax_t size = MakePatch(version.path, file.path, path, level);
      // A patch not below half of the file saves too little to be worth it.
      if (size * 2 >= file.size) {
        std::error_code ignored;
        fs::remove(path, ignored);
        continue;
      }
      patches.push_back({listed.folder, listed.name, version.sha256, ProgramName(name), static_cast<std::int64_t>(size),
                         Sha256OfHostFile(path)});
    }
  }
  return patches;
}

void KeepPublished(const fs::path& earlier, const std::vector<LumoFile>& files, const ReleaseManifest& manifest,
                   int keep) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LumoFile& file = files[i];
    const std::string& sha256 = manifest.files[i].sha256;
    const fs::path kept =
        FileFolder(earlier, file.folder, file.name) / (std::to_string(manifest.release) + "-" + sha256);
    std::vector<EarlierVersion> versions = EarlierVersions(earlier, file.folder, file.name);
    const auto same = std::find_if(versions.begin(), versions.end(),
                                   [&](const EarlierVersion& version) { return version.sha256 == sha256; });
    std::error_code error;
    if (same != versions.end()) {
      fs::rename(same->path, kept, error);
      if (error) CopyFailed(kept, error);
    } else {
      CopyInto(file.path, kept);
    }
    versions = EarlierVersions(earlier, file.folder, file.name);
    for (std::size_t old = static_cast<std::size_t>(keep); old < versions.size(); ++old)
      fs::remove(versions[old].path, error);
  }
}

void RemoveUnlistedPatches(const std::vector<LumoFile>& patchFiles, const ReleaseManifest& manifest) {
  for (const LumoFile& file : patchFiles) {
    if (manifest.IsPatchName(file.folder, ProgramName(file.name))) continue;
    std::error_code ignored;
    fs::remove(file.path, ignored);
  }
}

}  // namespace vanta
