#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/date_time.h"
#include "platform/file_system.h"

// The record kept beside a partial file (`<name>.baixando`) of what the
// server's file was when the partial file's bytes were fetched: its size and
// its time. A later fetch continues the partial file only while the server's
// file still has both. Paths are Windows paths.
namespace vanta {

// `partial` + ".origem".
std::string PartialOriginName(const std::string& partial);

// The record's text for a server file of `size` bytes stamped `modified`.
std::string OriginRecord(std::int64_t size, DateTime modified);

// Writes `record` beside `partial`, synced (before the partial file gets its
// first byte). False when it cannot be written; nothing is left then.
bool WriteOrigin(FileSystem& files, const std::string& partial, const std::string& record);

// True when the record beside `partial` holds exactly `record`.
bool OriginMatches(FileSystem& files, const std::string& partial, const std::string& record);

// Removes the partial file and its record, whichever exists.
void RemovePartial(FileSystem& files, const std::string& partial);

// Removes a partial file and its record (RemovePartial) when it goes,
// unless told to keep them: a fetch that completed, or a cut after which
// the partial file is continued. `files` must outlive it.
class PartialFileGuard {
 public:
  PartialFileGuard(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~PartialFileGuard() {
    if (!kept_) RemovePartial(files_, path_);
  }
  PartialFileGuard(const PartialFileGuard&) = delete;
  PartialFileGuard& operator=(const PartialFileGuard&) = delete;
  void Keep(bool keep = true) { kept_ = keep; }

 private:
  FileSystem& files_;
  std::string path_;
  bool kept_ = false;
};

}  // namespace vanta
