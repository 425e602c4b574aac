#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

// Reads the file headers of a RAR 4 archive by themselves, for what
// libarchive does not check: the data CRC of stored (uncompressed) entries.
namespace vanta {

struct Rar4FileHeader {
  std::uint8_t method = 0;    // 0x30: stored, 0x31..0x35: compressed
  std::uint32_t dataCrc = 0;  // CRC-32 of the unpacked data
  std::uint64_t unpackedSize = 0;
  bool directory = false;
  bool stored() const { return method == 0x30; }
};

// The file headers of the RAR 4 archive `path` on `files`, in archive order (one per
// entry libarchive reports). Stops at the end-of-archive block, at the end of
// the file or at the first header that is cut or malformed, so the list may
// be shorter than the archive; whoever reads the entries then meets the
// damage itself. Empty when the file is no RAR 4 archive (RAR 5, unreadable).
std::vector<Rar4FileHeader> ReadRar4FileHeaders(FileSystem& files, const std::string& path);

}  // namespace vanta
