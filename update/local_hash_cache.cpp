/*
 * Keeps a map from file name to SHA-256, loaded from the cache file. Each entry is tagged with a
 * key built from the file's size and modification time. HashOf trusts an entry only while its key
 * still matches, and otherwise hashes the file again. HashOf and Remember mark the map changed,
 * and Save rewrites the file whole only then.
 */
#include "update/local_hash_cache.h"

#include <optional>
#include <sstream>

#include "platform/sha256.h"

namespace vanta {
namespace {

constexpr std::size_t kMaxCacheFileSize = 4 << 20;

// "<size> <time>" of a local file; empty when it has none.
std::string KeyOf(FileSystem& files, const std::string& name) {
  const std::optional<std::int64_t> size = files.FileSize(name);
  const std::optional<DateTime> age = files.FileAge(name);
  if (!size || !age) return {};
  // For example, a 1024-byte file whose time converts to Unix time 5000 gets the key "1024 5000".
  return std::to_string(*size) + " " + std::to_string(ToUnixTime(*age));
}

}  // namespace

LocalHashCache::LocalHashCache(FileSystem& files) : files_(files) {
  std::string text;
  // A missing, unreadable or oversized cache file leaves the map empty, so every file is hashed
  // again.
  if (files_.ReadFile(kHashCacheFile, text, kMaxCacheFileSize) != 0) return;
  std::istringstream lines(text);
  std::string line;
  // name <TAB> key <TAB> sha256
  while (std::getline(lines, line)) {
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // Lines with fewer than two tabs are skipped. A later line for the same name replaces an
    // earlier one.
    if (second == std::string::npos) continue;
    entries_[line.substr(0, first)] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
  }
}

std::string LocalHashCache::HashOf(const std::string& name) {
  const std::string key = KeyOf(files_, name);
  if (key.empty()) return {};
  const auto found = entries_.find(name);
  if (found != entries_.end() && found->second.key == key) return found->second.sha256;
  const FileHash hash = Sha256OfFile(files_, name);
  if (!hash.Ok()) return {};
  entries_[name] = {key, hash.sha256};
  changed_ = true;
  return hash.sha256;
}

void LocalHashCache::Remember(const std::string& name, const std::string& sha256) {
  const std::string key = KeyOf(files_, name);
  if (key.empty()) return;
  entries_[name] = {key, sha256};
  changed_ = true;
}

void LocalHashCache::Save() {
  if (!changed_) return;
  std::string text;
  for (const auto& [name, entry] : entries_) text += name + "\t" + entry.key + "\t" + entry.sha256 + "\n";
  // On a failed write changed_ stays set, so a later Save tries again.
  if (files_.WriteFileAtomically(kHashCacheFile, text) == 0) changed_ = false;
}

}  // namespace vanta
