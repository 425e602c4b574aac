#include "update/staging_area.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The size and SHA-256 of the regular file `host`; with `sync`, the file is
// flushed to the disk first. Empty when it cannot be read.
std::optional<StagedFileRecord> Examine(const fs::path& host, bool sync) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!sync || ::fsync(fd) == 0);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::uint64_t size = 0;
  static thread_local unsigned char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    crypto_hash_sha256_update(&state, buffer, static_cast<unsigned long long>(got));
    size += static_cast<std::uint64_t>(got);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return StagedFileRecord{"", size, Hex(digest, sizeof digest)};
}

// The staging folder on the host, without the final separator.
fs::path StagingHost(const std::string& staging) {
  std::string folder = staging;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return fs::absolute(HostPath(folder));
}

bool SyncHostFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  return ::close(fd) == 0 && synced;
}

}  // namespace

std::string StagingFolderFor(const std::string& destination) { return destination + kStagingFolderName + "\\"; }

bool PrepareStagingFolder(const std::string& staging) {
  if (!RemoveStagingFolder(staging)) return false;
  std::error_code error;
  const fs::path host = StagingHost(staging);
  fs::create_directories(host, error);
  return !error && SyncHostFolder(host.parent_path());
}

std::optional<std::vector<StagedFileRecord>> CollectStagedFiles(const std::string& staging) {
  const fs::path root = StagingHost(staging);
  std::vector<StagedFileRecord> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      if (!SyncHostFolder(it->path())) return std::nullopt;
      continue;
    }
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    std::optional<StagedFileRecord> file = Examine(it->path(), /*sync=*/true);
    if (!file) return std::nullopt;
    std::string relative = Cp1252FromUtf8(it->path().lexically_relative(root).generic_string());
    std::replace(relative.begin(), relative.end(), '/', '\\');
    file->path = relative;
    files.push_back(*file);
  }
  if (error || !SyncHostFolder(root)) return std::nullopt;
  std::sort(files.begin(), files.end(),
            [](const StagedFileRecord& a, const StagedFileRecord& b) { return a.path < b.path; });
  return files;
}

bool FileMatches(const std::string& path, const StagedFileRecord& record) {
  const std::optional<StagedFileRecord> found = Examine(HostPath(path), /*sync=*/false);
  return found && found->size == record.size && found->sha256 == record.sha256;
}

bool IsSafeStagedPath(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.find_first_of(":/") != std::string::npos) return false;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('\\', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool MakeParentFolders(const std::string& path) {
  std::error_code error;
  fs::create_directories(fs::absolute(HostPath(path)).parent_path(), error);
  return !error;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::vector<StagedFileRecord> SwapOrder(std::vector<StagedFileRecord> files, const std::string& target) {
  std::stable_partition(files.begin(), files.end(), [&](const StagedFileRecord& file) {
    return !target.empty() && SameText(file.path, FileNamePart(target));
  });
  return files;
}

std::string InstalledPath(const std::string& target, const std::string& destination, const StagedFileRecord& file) {
  if (!target.empty() && SameText(file.path, FileNamePart(target))) return target;
  return destination + file.path;
}

bool RestoreFromBackup(FileSystem& files, const std::string& target, const std::string& backup) {
  const std::string copy = target + ".restaurando";
  files.DeleteFile(copy);
  if (!files.CopyFile(backup, copy, /*failIfExists=*/false) || files.ReplaceFile(copy, target) != 0) {
    files.DeleteFile(copy);
    return false;
  }
  return SameFileContents(backup, target);
}

bool RemoveStagingFolder(const std::string& staging) {
  const fs::path host = StagingHost(staging);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(host, error))) return true;
  fs::remove_all(host, error);
  if (error || fs::exists(fs::symlink_status(host, error))) return false;
  return SyncHostFolder(host.parent_path());
}

}  // namespace vanta
