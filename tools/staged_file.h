#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

// A file written whole or not at all: the data go to a temporary name beside
// the target, and only Commit() renames it over the target. A staged file that
// is not committed is removed when the object goes away, so a failure (a full
// disk, a damaged archive, a cut entry) leaves the target as it was.
namespace vanta {

class StagedFile {
 public:
  // Creates the temporary file beside `target` (a host path). On failure
  // ok() is false and error() says why.
  explicit StagedFile(const std::string& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Writes `size` bytes at `offset`; false (and error() set) on any failure,
  // including a short write.
  bool Write(const void* data, size_t size, off_t offset);
  // Gives the file its length (for a sparse end), permission bits and time,
  // flushes it to the disk and renames it over the target. False (and the
  // target untouched) on any failure.
  bool Commit(off_t length, mode_t permissions, std::time_t modified);

 private:
  bool Fail(const std::string& what);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
};

// A symbolic link holding `linkText` (or, when `hard`, a hard link to the
// file `linkText`) made at a temporary name beside `target` and renamed over
// it. Empty on success, otherwise why it failed.
std::string PlaceLink(const std::string& target, const std::string& linkText, bool hard);

}  // namespace vanta
