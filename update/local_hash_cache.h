#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

// The SHA-256 of the local copies in the working folder, remembered between
// runs by each file's size and modification time, so that a run with a
// publication reads only the files that changed since the last one. A cache
// file that is missing or damaged only costs time: every file is read again.
namespace vanta {

inline constexpr const char* kHashCacheFile = "VantaUpdate.hashes";

class LocalHashCache {
 public:
  // Loads the cache file through `files`, which must outlive the cache.
  explicit LocalHashCache(FileSystem& files);

  // The SHA-256 of the local copy `name` (a file of the working folder);
  // empty when there is no such file or it cannot be read.
  std::string HashOf(const std::string& name);

  // Notes that the local copy `name`, as it is now, has `sha256` (a file
  // just fetched and checked); nothing when it has no copy.
  void Remember(const std::string& name, const std::string& sha256);

  // Writes the cache file when anything changed; a failure is ignored.
  void Save();

 private:
  struct Entry {
    std::string key;  // size and time
    std::string sha256;
  };
  FileSystem& files_;
  std::map<std::string, Entry> entries_;
  bool changed_ = false;
};

}  // namespace vanta
