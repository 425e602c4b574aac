#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"

// A file system held in memory, for tests that must show what the program
// does when the disk fails: a disk that fills up, a file that cannot be
// opened, renamed, deleted or synced. Paths are Windows paths, compared
// without regard to case; "x", ".\x" and "./x" name the same file of the
// current folder, which always exists, as do drive roots ("C:"). A file open
// for writing keeps its bytes when its name is removed or given to another
// file, as on the host. A symbolic link is kept as its text and never
// followed; a hard link shares its file's bytes.
namespace vanta::test {

// The faults the memory file system shows; each names paths as the program
// gives them (compared as the file system compares them).
struct FileSystemFaults {
  // Bytes the disk still takes. A write, copy or whole-file write that needs
  // more fails with ENOSPC; a write or copy puts the bytes that fit first.
  std::optional<std::size_t> spaceLeft;
  // Paths that cannot be opened, for reading or writing: the errno given.
  std::map<std::string, int> unopenable;
  // Paths that cannot be deleted, nor replaced by a rename (EBUSY), as the
  // file of a program that is still running.
  std::set<std::string> undeletable;
  // Paths that no file can be renamed to: the errno given.
  std::map<std::string, int> failingRenames;
  // Every flush to the disk (file or folder) fails.
  bool syncFails = false;
};

class MemoryFileSystem final : public FileSystem {
 public:
  FileSystemFaults faults;

  // Puts the file `path` with `bytes` and the modification time `time`
  // (now when not given), making the folders above it; no fault applies.
  void Put(const std::string& path, const std::string& bytes, std::optional<DateTime> time = std::nullopt);
  // The bytes of the file `path`; empty when there is no such file.
  std::optional<std::string> Contents(const std::string& path) const;
  // Every file's path (as it was created, without ".\"), in order of path.
  std::vector<std::string> FilePaths() const;

  bool FileExists(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
  std::optional<DateTime> FileAge(const std::string& path) override;
  bool SetFileDate(const std::string& path, DateTime time) override;
  std::vector<std::string> FindNames(const std::string& mask) override;
  int ReplaceFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<WritableFile> CreateFile(const std::string& path, int& error) override;
  std::unique_ptr<WritableFile> OpenFileForAppend(const std::string& path, int& error) override;
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path, int& error) override;
  int ReadFile(const std::string& path, std::string& content, std::size_t maxBytes) override;
  bool ReadBlocks(const std::string& path, bool sync,
                  const std::function<void(const char* data, std::size_t size)>& consume) override;
  int WriteFileAtomically(const std::string& path, const std::string& bytes) override;
  bool SameContents(const std::string& a, const std::string& b) override;
  std::optional<std::int64_t> FileSize(const std::string& path) override;
  bool SyncFile(const std::string& path) override;
  bool SyncFolderOf(const std::string& path) override;
  bool SyncFolder(const std::string& folder) override;
  bool Exists(const std::string& path) override;
  bool CreateFolders(const std::string& folder) override;
  bool RemoveTree(const std::string& folder) override;
  std::optional<FolderTree> ListTree(const std::string& folder) override;
  int ListFiles(const std::string& folder, std::vector<std::string>& names) override;
  std::unique_ptr<WritableFile> CreateNewFile(const std::string& path, int& error) override;
  EntryKind KindOf(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  int CreateFolder(const std::string& folder) override;
  int ListNames(const std::string& folder, std::vector<std::string>& names) override;
  int CreateSymbolicLink(const std::string& path, const std::string& linkText) override;
  int CreateHardLink(const std::string& path, const std::string& existing) override;

  // The contents of a file; shared with the files open for writing on it.
  struct Data {
    std::string bytes;
    DateTime time;
    unsigned permissions = 0644;
  };

 private:
  struct File {
    std::string path;  // as created
    std::shared_ptr<Data> data;
  };

  File* Find(const std::string& path);
  bool IsFolder(const std::string& key) const;
  bool FolderOfExists(const std::string& key) const;
  int Fault(const std::map<std::string, int>& faults, const std::string& path) const;
  bool Undeletable(const std::string& path) const;

  struct Link {
    std::string path;  // as created
    std::string text;
  };

  std::map<std::string, File> files_;           // by key
  std::map<std::string, std::string> folders_;  // key -> path as created
  std::map<std::string, Link> links_;           // by key
};

}  // namespace vanta::test
