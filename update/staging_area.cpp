/*
 * Gives each installation a staging folder beside the installed files and decides how the staged
 * files move into place. PrepareStagingFolder empties or makes the folder before unpacking.
 * CollectStagedFiles then records each file's path, size and SHA-256 after flushing it to disk.
 * FileMatches later checks an installed or backed-up file against such a record. SwapOrder and
 * InstalledPath put the executable first and keep its installed name. RestoreFromBackup and
 * RemoveStagingFolder undo or clean up after an installation.
 */
#include "update/staging_area.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>

#include "platform/file_system.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// Lower-case hex, two digits per byte, high nibble first: byte 0xA7 gives "a7", so a SHA-256
// digest gives 64 characters.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The size and SHA-256 of the regular file `path` (not a link); with
// `sync`, the file is flushed to the disk first. Empty when it cannot be
// read.
std::optional<StagedFileRecord> Examine(FileSystem& files, const std::string& path, bool sync) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::uint64_t size = 0;
  const bool read = files.ReadBlocks(path, sync, [&](const char* data, std::size_t count) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(count));
    size += count;
  });
  if (!read) return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // The path is left empty here; CollectStagedFiles fills in the file's path inside the staging
  // folder.
  return StagedFileRecord{"", size, Hex(digest, sizeof digest)};
}

// A folder's path without its final "\", as a name inside its own folder.
std::string WithoutSeparator(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

}  // namespace

std::string StagingFolderFor(const std::string& destination) { return destination + kStagingFolderName + "\\"; }

bool PrepareStagingFolder(FileSystem& files, const std::string& staging) {
  // Each step runs only if the one before succeeded. The folder is removed first so nothing from a
  // cut installation survives, then made, then the folder holding it is synced by passing the path
  // without its trailing "\".
  return RemoveStagingFolder(files, staging) && files.CreateFolders(staging) &&
         files.SyncFolderOf(WithoutSeparator(staging));
}

std::optional<std::vector<StagedFileRecord>> CollectStagedFiles(FileSystem& files, const std::string& staging) {
  const std::optional<FolderTree> tree = files.ListTree(staging);
  if (!tree) return std::nullopt;
  for (const std::string& folder : tree->folders) {
    // Any folder that cannot be synced fails the whole collection; no partial list is returned.
    if (!files.SyncFolder(staging + folder)) return std::nullopt;
  }
  std::vector<StagedFileRecord> staged;
  for (const std::string& path : tree->files) {
    std::optional<StagedFileRecord> file = Examine(files, staging + path, /*sync=*/true);
    if (!file) return std::nullopt;
    file->path = path;
    staged.push_back(*file);
  }
  // The staging folder itself is synced last, after every file and subfolder under it.
  if (!files.SyncFolder(staging)) return std::nullopt;
  // Plain byte comparison, so the order is case-sensitive and the same on every run for the same
  // tree.
  std::sort(staged.begin(), staged.end(),
            [](const StagedFileRecord& a, const StagedFileRecord& b) { return a.path < b.path; });
  return staged;
}

bool FileMatches(FileSystem& files, const std::string& path, const StagedFileRecord& record) {
  // No flush is needed just to read the file back and compare it.
  const std::optional<StagedFileRecord> found = Examine(files, path, /*sync=*/false);
  return found && found->size == record.size && found->sha256 == record.sha256;
}

bool IsSafeStagedPath(const std::string& path) {
  // A leading "\" is rooted, ":" could name a drive and "/" is another separator, so each is
  // refused outright.
  if (path.empty() || path.front() == '\\' || path.find_first_of(":/") != std::string::npos) return false;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  // Each "\"-separated part is checked. An empty part catches a doubled or trailing "\":
  // "bin\..\x" fails at "..", while "bin\app.exe" passes.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('\\', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool MakeParentFolders(FileSystem& files, const std::string& path) {
  const std::size_t last = path.find_last_of('\\');
  // "sub\dir\f.dll" asks for "sub\dir".
  return files.CreateFolders(last == std::string::npos ? std::string() : path.substr(0, last));
}

std::string FileNamePart(const std::string& path) {
  // "C:\Lumo\App.exe" and "C:App.exe" both give "App.exe".
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::vector<StagedFileRecord> SwapOrder(std::vector<StagedFileRecord> files, const std::string& target) {
  // The stable partition moves the staged file named like the target, compared case-insensitively,
  // to the front and keeps the sorted order of the rest. An empty target moves nothing.
  std::stable_partition(files.begin(), files.end(), [&](const StagedFileRecord& file) {
    return !target.empty() && SameText(file.path, FileNamePart(target));
  });
  return files;
}

std::string InstalledPath(const std::string& target, const std::string& destination, const StagedFileRecord& file) {
  // This is the same test as in SwapOrder, so the file moved first is the one written over
  // `target`.
  if (!target.empty() && SameText(file.path, FileNamePart(target))) return target;
  return destination + file.path;
}

bool RestoreFromBackup(FileSystem& files, const std::string& target, const std::string& backup) {
  const std::string copy = target + ".restaurando";
  // A copy left over from an earlier failed restore is removed before copying.
  files.DeleteFile(copy);
  // ReplaceFile counts as failed on any nonzero result. Either failure deletes the copy so it
  // never lingers.
  if (!files.CopyFile(backup, copy, /*failIfExists=*/false) || files.ReplaceFile(copy, target) != 0) {
    files.DeleteFile(copy);
    return false;
  }
  // Success is only claimed when the target's contents are shown to equal the backup.
  return files.SameContents(backup, target);
}

bool RemoveStagingFolder(FileSystem& files, const std::string& staging) {
  // A staging folder that does not exist already counts as removed.
  if (!files.Exists(staging)) return true;
  return files.RemoveTree(staging) && files.SyncFolderOf(WithoutSeparator(staging));
}

}  // namespace vanta
