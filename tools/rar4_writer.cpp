/*
 * Builds a whole RAR 4 archive in memory and writes it in one call. Rar4Archive joins the marker,
 * an archive header of six zero bytes, one file block per entry directly followed by its data and,
 * optionally, an end block. Block frames every header with type, flags and size, and prefixes the
 * low 16 bits of the CRC-32 of those bytes. All entries use the store method, so each packed size
 * is the length of the data.
 */
#include "tools/rar4_writer.h"

#include <memory>
#include <stdexcept>

#include "tools/crc32.h"

namespace vanta {

namespace {

constexpr char kMarker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kMainHead = 0x73, kFileHead = 0x74, kEndHead = 0x7B;
constexpr std::uint16_t kLongBlock = 0x8000;      // data follow the header
constexpr std::uint16_t kDirectoryFlag = 0x00E0;  // dictionary bits all set
constexpr std::uint8_t kHostWindows = 2, kHostUnix = 3;
constexpr std::uint8_t kMethodStore = 0x30;
constexpr std::uint32_t kAttrArchive = 0x20, kAttrDirectory = 0x10;

void Put8(std::string& out, std::uint32_t v) { out += static_cast<char>(v & 0xFF); }
void Put16(std::string& out, std::uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A block: HEAD_CRC (low half of the CRC-32 of everything after it),
// HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE, then `rest`.
std::string Block(std::uint8_t type, std::uint16_t flags, const std::string& rest) {
  std::string header;
  Put8(header, type);
  Put16(header, flags);
  // HEAD_SIZE counts the whole block: two CRC bytes, the type, the flags, the size field itself
  // and `rest`; a six-byte `rest` gives 13.
  Put16(header, static_cast<std::uint32_t>(2 + 1 + 2 + 2 + rest.size()));
  header += rest;
  std::string block;
  Put16(block, Crc32(header) & 0xFFFF);
  return block + header;
}

// Packs the time in MS-DOS form: years since 1980 from bit 25, month from 21, day from 16, hour
// from 11, minute from 5 and halved seconds in bits 0 to 4. For 14:07:00 the low half is 14 << 11
// | 7 << 5.
std::uint32_t DosTime(const DateTimeParts& t) {
  return static_cast<std::uint32_t>((t.year - 1980) << 25 | t.month << 21 | t.day << 16 | t.hour << 11 | t.minute << 5 |
                                    t.second / 2);
}

std::string FileBlock(const RarEntry& entry) {
  std::string rest;
  // Both sizes are written in 32 bits, and no large-file flag is ever set.
  Put32(rest, static_cast<std::uint32_t>(entry.data.size()));                                             // PACK_SIZE
  Put32(rest, entry.declaredSize ? *entry.declaredSize : static_cast<std::uint32_t>(entry.data.size()));  // UNP_SIZE
  // The host byte tells readers how to take the attribute field below: as Unix mode bits or as
  // Windows attributes.
  Put8(rest, entry.unixMode ? kHostUnix : kHostWindows);
  // FILE_CRC covers the stored bytes, which for the store method are also the unpacked ones;
  // declaredSize alters only UNP_SIZE, so the CRC stays that of the real data.
  Put32(rest, Crc32(entry.data));
  Put32(rest, DosTime(entry.time));
  Put8(rest, 20);  // version needed to extract: 2.0
  Put8(rest, kMethodStore);
  Put16(rest, static_cast<std::uint32_t>(entry.name.size()));
  Put32(rest, entry.unixMode ? *entry.unixMode : (entry.directory ? kAttrDirectory : kAttrArchive));
  rest += entry.name;
  // kLongBlock says data follow the header; a folder gets all dictionary bits set, which is how
  // ReadRar4FileHeaders recognises one.
  std::uint16_t flags = kLongBlock | (entry.directory ? kDirectoryFlag : 0);
  return Block(kFileHead, flags, rest) + entry.data;
}

}  // namespace

std::uint32_t Crc32(const std::string& bytes) {
  Crc32Accumulator crc;
  crc.Add(bytes.data(), bytes.size());
  return crc.Value();
}

std::string Rar4Archive(const std::vector<RarEntry>& entries, bool endBlock) {
  std::string archive(kMarker, sizeof kMarker);
  archive += Block(kMainHead, 0, std::string(6, '\0'));  // RESERVED1, RESERVED2
  for (const RarEntry& entry : entries) archive += FileBlock(entry);
  // Without `endBlock` the bytes stop after the last entry, so readers meet the end of the file
  // instead of an end block.
  if (endBlock) archive += Block(kEndHead, 0x4000, "");
  return archive;
}

void WriteRar4(FileSystem& files, const std::string& path, const std::vector<RarEntry>& entries) {
  const std::string archive = Rar4Archive(entries);
  int error = 0;
  // The error code from CreateFile is not used; a failure to open, write or finish all become the
  // same exception naming `path`.
  std::unique_ptr<WritableFile> out = files.CreateFile(path, error);
  if (!out || out->Write(archive.data(), archive.size()) != 0 || out->Finish() != 0)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace vanta
