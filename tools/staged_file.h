#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

// A file written whole or not at all: the data go to a temporary name beside
// the target, and only Commit() renames it over the target. A staged file that
// is not committed is removed when the object goes away, so a failure (a full
// disk, a damaged archive, a cut entry) leaves the target as it was.
namespace vanta {

class StagedFile {
 public:
  // Creates the temporary file beside `target`, a path inside the folder
  // `folder` ("/" between folders) on `files`, which must outlive the object.
  // Messages name `target` as given. On failure ok() is false and error()
  // says why.
  StagedFile(FileSystem& files, const std::string& folder, const std::string& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Writes `size` bytes at `offset`; false (and error() set) on any failure,
  // including a short write.
  bool Write(const void* data, std::size_t size, std::int64_t offset);
  // Gives the file its length (for a sparse end), permission bits and time,
  // flushes it to the disk and renames it over the target. False (and the
  // target untouched) on any failure.
  bool Commit(std::int64_t length, unsigned permissions, std::chrono::sys_seconds modified);

 private:
  bool Fail(const std::string& what, int error);

  FileSystem& files_;
  std::string target_;  // as messages name it
  std::string path_;    // the target on `files_`
  std::string temporary_;
  std::unique_ptr<WritableFile> file_;
  bool committed_ = false;
  std::string error_;
};

// A symbolic link holding `linkText` (or, when `hard`, a hard link to the
// file `linkText`, a path inside `folder`) made at a temporary name beside
// `target` (a path inside `folder`) and renamed over it. Empty on success,
// otherwise why it failed.
std::string PlaceLink(FileSystem& files, const std::string& folder, const std::string& target,
                      const std::string& linkText, bool hard);

// `path` (a path inside `folder`, "/" between folders; "" for the folder
// itself) as a file system names it. `folder` is "" or "." for the current
// folder, and has no final "/".
std::string InFolder(const std::string& folder, const std::string& path);

}  // namespace vanta
