#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"

// Writes RAR archives of format version 4 with stored (uncompressed) entries,
// so that tests and the demo can make real archives without a RAR packer.
// Headers and data carry correct CRCs; libarchive reads them.
namespace vanta {

struct RarEntry {
  std::string name;  // stored path; archives made on Windows separate with "\"
  std::string data;  // the contents (the target, for a symbolic link)
  bool directory = false;
  // When set, the entry is stored as made on Unix with this mode (0120777 for
  // a symbolic link); otherwise as made on Windows with the archive attribute.
  std::optional<std::uint32_t> unixMode = std::nullopt;
  DateTimeParts time{2026, 3, 5, 14, 7, 0, 0};  // kept at two-second resolution
  // When set, the unpacked size the header declares instead of the data's
  // (a lying header, for tests of damaged archives).
  std::optional<std::uint32_t> declaredSize = std::nullopt;
};

// The CRC-32 that RAR uses (that of zip and PNG).
std::uint32_t Crc32(const std::string& bytes);

// The archive's bytes: marker block, archive header, one file header (with its
// data) per entry and, when `endBlock`, the end-of-archive block.
std::string Rar4Archive(const std::vector<RarEntry>& entries, bool endBlock = true);

// Writes Rar4Archive(entries) as the file `path` on `files`, created or
// emptied; raises std::runtime_error on failure.
void WriteRar4(FileSystem& files, const std::string& path, const std::vector<RarEntry>& entries);

}  // namespace vanta
