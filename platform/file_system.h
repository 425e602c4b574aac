#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

// The file operations the program performs, on Windows paths (Windows-1252,
// mapped with HostPath). One real implementation; tests substitute a fake
// where a fault must be shown (a file that cannot be deleted, ...).
namespace vanta {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing file; a folder is not a file.
  virtual bool FileExists(const std::string& path) = 0;
  // Deletes a file; false when it could not be deleted or did not exist.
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
  // Gives the file `from` the name `to` in one step, replacing a file of that
  // name: at every moment `to` is either the old file or the whole new one.
  // The folder is synced after the rename, so the new name survives a power
  // cut. 0 on success, or the errno of the failure (a folder named `to`, ...).
  virtual int ReplaceFile(const std::string& from, const std::string& to) = 0;
};

// The host's files. The instance lives for the whole process.
FileSystem& RealFileSystem();

// True when the files `a` and `b` (Windows paths) both exist and hold the
// same bytes; false when either cannot be read.
bool SameFileContents(const std::string& a, const std::string& b);

// Flushes the folder that holds `windowsPath` to the disk, so that names
// made or removed in it survive a power cut. False when it cannot be done.
bool SyncFolderOf(const std::string& windowsPath);

// Writes `bytes` as the whole file `windowsPath`: under a temporary name
// beside it (a hidden one, which no mask of the program matches), synced,
// then renamed over it and the folder synced. 0 on success, or the errno of
// the failure; then the previous file, if any, is as it was and no
// temporary file is left.
int WriteWholeFile(const std::string& windowsPath, const std::string& bytes);

// Flushes the file `windowsPath` to the disk. False when it cannot be done.
bool SyncFile(const std::string& windowsPath);

// Pauses the calling thread.
void SleepMs(unsigned milliseconds);

}  // namespace vanta
