#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/regular_file.h"  // kNotARegularFile

// The file operations the programs perform, on Windows paths (Windows-1252,
// mapped with HostPath) or, for the tools, host paths. One real
// implementation; tests substitute a fake
// where a fault must be shown (a full disk, a file that cannot be deleted,
// ...). Errors are errno values, as the host gives them.
namespace vanta {

// A file open for writing (FileSystem::CreateFile), written from its start
// on. Dropping it without Finish closes it without flushing it to the disk.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Appends all `size` bytes at the write position. 0, or the errno of the
  // failure (EIO when nothing was written without a reason); part of the
  // bytes may then be in the file.
  virtual int Write(const char* data, std::size_t size) = 0;
  // The file's size as the file system has it; -1 when it cannot be told.
  virtual std::int64_t Size() const = 0;
  // Cuts the file at `size` bytes. 0 or the errno.
  virtual int Truncate(std::int64_t size) = 0;
  // Writes all `size` bytes at `offset`, whatever the write position (which
  // it leaves where it was); a gap before `offset` reads as zeros. 0, or the
  // errno of the failure (ENOSPC when the disk took none of the bytes); part
  // of the bytes may then be in the file.
  virtual int WriteAt(std::int64_t offset, const char* data, std::size_t size) = 0;
  // Gives the file the permission bits `permissions` (0777 and below). 0 or
  // the errno.
  virtual int SetPermissions(unsigned permissions) = 0;
  // Sets the file's modification (and access) time, to the second. 0 or the
  // errno.
  virtual int SetModified(std::chrono::sys_seconds time) = 0;
  // Flushes the file to the disk and closes it: 0, or the errno of the flush
  // (else of the close) when either failed and the data may not be whole.
  // Nothing may be called after it.
  virtual int Finish() = 0;
};

// A file open for reading (FileSystem::OpenFile), read from its start on.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes into `buffer`: how many (0 at the end), or -1
  // with `error` set to the errno of the failure.
  virtual long Read(char* buffer, std::size_t size, int& error) = 0;
  // Reads up to `size` bytes from `offset` into `buffer`, whatever the read
  // position (which it leaves where it was): how many (0 at or past the
  // end), or -1 with `error` set to the errno of the failure.
  virtual long ReadAt(std::int64_t offset, char* buffer, std::size_t size, int& error) = 0;
};

// What a name is, as FileSystem::KindOf tells it without following a link.
enum class EntryKind {
  kNone,    // nothing has the name (or it cannot be examined)
  kFile,    // a regular file
  kFolder,  // a folder
  kLink,    // a symbolic link, whatever it points at
  kOther,   // a FIFO, a device, a socket
};

// The regular files and folders under a folder (FileSystem::ListTree), each
// by its path inside it, "\" between folders. A symbolic link is neither and
// is not followed.
struct FolderTree {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing file; a folder is not a file.
  virtual bool FileExists(const std::string& path) = 0;
  // Deletes a file (or a symbolic link itself); false when it could not be
  // deleted or did not exist.
  virtual bool DeleteFile(const std::string& path) = 0;
  // Copies a file; with failIfExists, false when `to` already exists. The
  // copy is on the disk (file and folder synced) when this returns true.
  virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;
  // The file's modification time as a local date-time at the two-second
  // resolution of the DOS file date (odd seconds truncated); empty when there
  // is no such file (a folder is not a file).
  virtual std::optional<DateTime> FileAge(const std::string& path) = 0;
  // Sets the file's modification time from a local date-time, truncated to
  // two seconds. False (nothing changed) when the time is outside 1980-2107 or
  // the file cannot be opened for writing.
  virtual bool SetFileDate(const std::string& path, DateTime time) = 0;
  // Names (without folder, Windows-1252) of every entry of the current folder
  // that matches the Windows wildcard `mask`, files and folders alike, except
  // names that begin with "."; in the folder's order, not sorted.
  virtual std::vector<std::string> FindNames(const std::string& mask) = 0;
  // Gives the file (or the symbolic link itself) `from` the name `to` in one
  // step, replacing a file of that name: at every moment `to` is either the old file or the whole new one.
  // The folder is synced after the rename, so the new name survives a power
  // cut. 0 on success, or the errno of the failure (a folder named `to`, ...).
  virtual int ReplaceFile(const std::string& from, const std::string& to) = 0;

  // Creates (or empties) the file `path` for writing. Empty, with `error`
  // set to the errno, when it cannot be created.
  virtual std::unique_ptr<WritableFile> CreateFile(const std::string& path, int& error) = 0;
  // Opens the existing regular file `path` (never through a symbolic link)
  // for writing after its last byte. Empty, with `error` set to the errno,
  // when it cannot be opened.
  virtual std::unique_ptr<WritableFile> OpenFileForAppend(const std::string& path, int& error) = 0;
  // Opens the file `path` for reading. Empty, with `error` set to the errno,
  // when it cannot be opened.
  virtual std::unique_ptr<ReadableFile> OpenFile(const std::string& path, int& error) = 0;
  // Reads the regular file `path` from its start, at most `maxBytes` bytes,
  // into `content`. A folder, FIFO or device under that name is refused
  // without blocking. 0, the errno of the failure (ENOENT when there is no
  // such name), or kNotARegularFile (platform/regular_file.h); `content` is then empty.
  virtual int ReadFile(const std::string& path, std::string& content, std::size_t maxBytes) = 0;
  // Reads the regular file `path` (never through a symbolic link) block by
  // block, passing each to `consume`; with `sync` it is flushed to the disk
  // first. False when it cannot be opened, synced or read.
  virtual bool ReadBlocks(const std::string& path, bool sync,
                          const std::function<void(const char* data, std::size_t size)>& consume) = 0;
  // Writes `bytes` as the whole file `path`: under a temporary name beside
  // it (a hidden one, which no mask of the program matches), synced, then
  // renamed over it and the folder synced. 0 on success, or the errno of the
  // failure; then the previous file, if any, is as it was and no temporary
  // file is left.
  virtual int WriteFileAtomically(const std::string& path, const std::string& bytes) = 0;
  // True when the files `a` and `b` both exist and hold the same bytes;
  // false when either cannot be read.
  virtual bool SameContents(const std::string& a, const std::string& b) = 0;
  // The size of the regular file `path`; empty when there is none.
  virtual std::optional<std::int64_t> FileSize(const std::string& path) = 0;
  // Flushes the file `path` to the disk. False when it cannot be done.
  virtual bool SyncFile(const std::string& path) = 0;
  // Flushes the folder that holds `path` to the disk, so that names made or
  // removed in it survive a power cut. False when it cannot be done.
  virtual bool SyncFolderOf(const std::string& path) = 0;
  // Flushes the folder `folder` itself (named with or without a final "\").
  virtual bool SyncFolder(const std::string& folder) = 0;
  // True when anything (a file, a folder, a link, ...) has the name `path`.
  virtual bool Exists(const std::string& path) = 0;
  // Makes the folder `folder` and every missing folder above it; true when
  // it is there then (also when it already was).
  virtual bool CreateFolders(const std::string& folder) = 0;
  // Removes `folder` with everything in it (a link in it is removed, never
  // followed). True when nothing of it is left, also when it was never there.
  virtual bool RemoveTree(const std::string& folder) = 0;
  // What is under `folder` (FolderTree), in no particular order. Empty when
  // it cannot be listed whole.
  virtual std::optional<FolderTree> ListTree(const std::string& folder) = 0;
  // The names (without folder) of the regular files in `folder` itself, a
  // symbolic link to one counted as one, in no particular order. 0, or the
  // errno of the failure (ENOENT or ENOTDIR when there is no such folder);
  // `names` is then empty.
  virtual int ListFiles(const std::string& folder, std::vector<std::string>& names) = 0;

  // Creates the file `path` for writing, which must not exist: EEXIST (and
  // nothing touched) when anything has the name, a symbolic link included,
  // which is never followed. Empty, with `error` set to the errno, when it
  // cannot be created.
  virtual std::unique_ptr<WritableFile> CreateNewFile(const std::string& path, int& error) = 0;
  // What `path` names, a symbolic link itself rather than what it points at.
  virtual EntryKind KindOf(const std::string& path) = 0;
  // True when `path` names a folder or a symbolic link to one.
  virtual bool FolderExists(const std::string& path) = 0;
  // Makes the one folder `folder`, whose parent must exist. 0, or the errno
  // (EEXIST when anything has the name already).
  virtual int CreateFolder(const std::string& folder) = 0;
  // The names (without folder) of every entry of `folder` (files, folders,
  // links, ...; never "." or ".."), in the folder's order. 0, or the errno of
  // the failure; `names` is then empty.
  virtual int ListNames(const std::string& folder, std::vector<std::string>& names) = 0;
  // Makes a symbolic link `path` that holds `linkText` (or, CreateHardLink, a
  // second name `path` for the existing file `existing`; a link of that name
  // gets the second name itself). 0, or the errno (EEXIST when anything has the name `path`).
  virtual int CreateSymbolicLink(const std::string& path, const std::string& linkText) = 0;
  virtual int CreateHardLink(const std::string& path, const std::string& existing) = 0;
};

// The host's files, named by the program's Windows paths. The instance lives
// for the whole process.
FileSystem& RealFileSystem();

// The same host files named by the host's own paths (UTF-8, "/" between
// folders, no prefix), for the tools whose command lines name host files;
// names it returns are UTF-8 and ListTree puts "/" between folders. The
// instance lives for the whole process.
FileSystem& HostFileSystem();

// Pauses the calling thread.
void Pause(std::chrono::milliseconds duration);

}  // namespace vanta
