/*
 * Walks the blocks of a RAR 4 archive from just past its marker and collects each file header's
 * unpacked size, data CRC, method and folder bit. MarkerEnd searches the first mebibyte for the
 * marker, so archives with a program in front are read too. Each block is read in two steps: first
 * its seven-byte base header, then the whole header once its size is known. The offset then
 * advances by the header size plus any data size the block declares. A short read or a header too
 * small for what it must hold ends the walk with what was gathered.
 */
#include "tools/rar4_headers.h"

#include <optional>
#include <string>

namespace vanta {

namespace {

constexpr char kMarker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::size_t kMarkerSize = sizeof kMarker;
// Self-extracting archives put a program before the marker.
constexpr std::size_t kMarkerSearchLimit = 1 << 20;
constexpr std::uint8_t kFileHead = 0x74, kEndHead = 0x7B;
constexpr std::uint16_t kLongBlock = 0x8000, kLargeFile = 0x0100, kDirectoryMask = 0x00E0;
constexpr std::size_t kBaseHeaderSize = 7, kFileFieldsSize = 25;

// Little-endian value of `bytes` bytes (at most four) from `at`, built from the last byte down;
// bytes 0x34 0x12 give 0x1234. The caller must check that they lie within `b`.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Reads `size` bytes at `offset` into `out`; false when fewer are there or
// they cannot be read.
bool ReadAt(ReadableFile& in, std::uint64_t offset, std::string& out, std::size_t size) {
  out.assign(size, '\0');
  // A read may return fewer bytes than asked, so the loop gathers the rest; a zero or negative
  // count (end of file or error) stops it, and `out` is cut to what arrived.
  std::size_t got = 0;
  while (got < size) {
    int error = 0;
    const long n = in.ReadAt(static_cast<std::int64_t>(offset + got), out.data() + got, size - got, error);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return got == size;
}

std::optional<std::uint64_t> MarkerEnd(ReadableFile& in) {
  std::string head;
  // The result is ignored on purpose: a file shorter than the limit still yields all its bytes to
  // search.
  ReadAt(in, 0, head, kMarkerSearchLimit);
  std::size_t at = head.find(std::string(kMarker, kMarkerSize));
  if (at == std::string::npos) return std::nullopt;
  return at + kMarkerSize;
}

}  // namespace

std::vector<Rar4FileHeader> ReadRar4FileHeaders(FileSystem& files, const std::string& path) {
  std::vector<Rar4FileHeader> headers;
  int error = 0;
  const std::unique_ptr<ReadableFile> file = files.OpenFile(path, error);
  if (!file) return headers;
  ReadableFile& in = *file;
  std::optional<std::uint64_t> offset = MarkerEnd(in);
  if (!offset) return headers;
  std::string block;
  // Each pass reads the base header at `offset`: CRC in bytes 0 and 1, type in 2, flags in 3 and
  // 4, header size in 5 and 6.
  while (ReadAt(in, *offset, block, kBaseHeaderSize)) {
    const std::uint8_t type = static_cast<std::uint8_t>(block[2]);
    const std::uint16_t flags = static_cast<std::uint16_t>(Le(block, 3, 2));
    const std::uint16_t headSize = static_cast<std::uint16_t>(Le(block, 5, 2));
    // A header size below seven would not move `offset` past the base header, so the loop could
    // stall; it is taken as damage.
    if (type == kEndHead || headSize < kBaseHeaderSize) break;
    if (!ReadAt(in, *offset, block, headSize)) break;
    std::uint64_t dataSize = 0;
    if (type == kFileHead) {
      // The fields read below reach offset 31, so a shorter file header would be read past its
      // end.
      if (headSize < kBaseHeaderSize + kFileFieldsSize) break;
      Rar4FileHeader header;
      // PACK_SIZE sits at 7, UNP_SIZE at 11, the host byte at 15, FILE_CRC at 16 and the method at
      // 25, the layout WriteRar4's FileBlock produces.
      dataSize = Le(block, 7, 4);
      header.unpackedSize = Le(block, 11, 4);
      header.dataCrc = Le(block, 16, 4);
      header.method = static_cast<std::uint8_t>(block[25]);
      header.directory = (flags & kDirectoryMask) == kDirectoryMask;
      // With the large-file flag, the eight bytes from offset 32 hold the high halves of both
      // sizes; a high pack half of 1 over a low half of 0 means 4294967296 data bytes to skip.
      if (flags & kLargeFile) {
        if (headSize < kBaseHeaderSize + kFileFieldsSize + 8) break;
        dataSize |= static_cast<std::uint64_t>(Le(block, 32, 4)) << 32;
        header.unpackedSize |= static_cast<std::uint64_t>(Le(block, 36, 4)) << 32;
      }
      headers.push_back(header);
    } else if (flags & kLongBlock) {
      if (headSize < kBaseHeaderSize + 4) break;
      dataSize = Le(block, 7, 4);
    }
    *offset += headSize + dataSize;
  }
  return headers;
}

}  // namespace vanta
