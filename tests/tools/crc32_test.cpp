/*
 * Checks the CRC-32 accumulator against fixed vectors, each fed once whole and then through
 * InPieces at several piece sizes. Any result that depends on how the input is cut shows up as a
 * mismatch, traced by vector name and piece size.
 */
#include "tools/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The CRC-32 of RAR headers and entries: known vectors, lengths around the
// sizes a table-driven or word-at-a-time implementation works in, and the
// same data given in pieces of odd sizes.
namespace vanta {
namespace {

// Builds deterministic bytes where byte i is (i*31+7) mod 256, so the first three are 7, 38 and
// 69. The patterned CRCs below hold for exactly this sequence, so changing the formula invalidates
// them all.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

struct Vector {
  std::string name;
  std::string bytes;
  std::uint32_t crc;
};

std::vector<Vector> KnownVectors() {
  std::vector<Vector> vectors = {
      {"empty", "", 0x00000000u},
      {"a", "a", 0xE8B7BE43u},
      {"abc", "abc", 0x352441C2u},
      {"check", "123456789", 0xCBF43926u},
      {"fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {"million a", std::string(1000000, 'a'), 0xDC25BFBCu},
  };
  // Lengths sit one below, at and one above each power of two up to 4096, plus 65537. Each is
  // paired with the CRC of Pattern(size).
  const struct {
    std::size_t size;
    std::uint32_t crc;
  } patterns[] = {
      {1, 0x4C667A2Eu},    {7, 0x3E483922u},    {8, 0xA7560428u},    {9, 0xCA12FEFEu},
      {15, 0x8F77FABBu},   {16, 0x0636A895u},   {17, 0x71B8D951u},   {31, 0x45D69B08u},
      {32, 0x4923FBA6u},   {33, 0xD390BD70u},   {63, 0x794B269Du},   {64, 0x84C86088u},
      {65, 0x34E57BECu},   {255, 0x50A22B05u},  {256, 0x0CE9D363u},  {257, 0x98D1A31Fu},
      {4095, 0x7B3F9134u}, {4096, 0x5D1C4EE3u}, {4097, 0x7538D5A2u}, {65537, 0x97A65D31u},
  };
  for (const auto& p : patterns) vectors.push_back({"pattern " + std::to_string(p.size), Pattern(p.size), p.crc});
  return vectors;
}

// Feeds bytes in consecutive chunks of `piece`, the last one possibly shorter: 10 bytes in pieces
// of 3 go as 3, 3, 3, 1. For empty input Add is never called, so Value alone must give the empty
// CRC. piece must be nonzero or the loop never advances.
std::uint32_t InPieces(const std::string& bytes, std::size_t piece) {
  Crc32Accumulator crc;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    crc.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return crc.Value();
}

TEST(Crc32Test, KnownVectorsWholeAndInOddPieces) {
  for (const Vector& v : KnownVectors()) {
    SCOPED_TRACE(v.name);
    Crc32Accumulator whole;
    whole.Add(v.bytes.data(), v.bytes.size());
    EXPECT_EQ(whole.Value(), v.crc);
    // Most of these sizes divide neither 8 nor 64, so chunk boundaries fall at unaligned offsets
    // inside the data.
    for (std::size_t piece : {1u, 3u, 7u, 63u, 65u, 1000u, 4099u}) {
      EXPECT_EQ(InPieces(v.bytes, piece), v.crc) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vanta
