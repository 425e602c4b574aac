/*
 * Checks Sha256Hex on a whole buffer and Sha256Digest fed through Add in pieces against the same
 * table of lowercase hex digests, so both paths must agree with each other and with the known
 * values.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// SHA-256 (libsodium) against known digests: the standard vectors, lengths
// around the 64-byte block and its padding (55/56 bytes, 119/120), and the
// same data streamed in pieces of odd sizes.
namespace vanta {
namespace {

// Builds size bytes of (i*31+7)&0xFF: 7, 38, 69 and so on; since 31 is odd, every 256 consecutive
// bytes hold each byte value once.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

struct Vector {
  std::string name;
  std::string bytes;
  std::string sha256;
};

std::vector<Vector> KnownVectors() {
  std::vector<Vector> vectors = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Sizes at and around the 64-byte block, plus 4097 and 65537, one past 4096 and 65536.
  const struct {
    std::size_t size;
    const char* sha256;
  } patterns[] = {
      {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879"},
      {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
      {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
      {57, "5b46e502092be01b1100193e089fdda95638c12e19a1d24f308eb2c3d3ae849d"},
      {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
      {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
      {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
      {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
      {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
      {4097, "bb37fb3430fb3bc003f70512ee0189aec84b029b221885c8f16280d1b935483e"},
      {65537, "74f3260f4a9adaf7271c910ba2d111dbae7a176afb487e1b7f655897eadf1093"},
  };
  for (const auto& p : patterns) vectors.push_back({"pattern " + std::to_string(p.size), Pattern(p.size), p.sha256});
  return vectors;
}

// The last piece is whatever is left: 65 bytes in pieces of 63 are added as 63 then 2; empty input
// adds nothing and hashes a fresh digest.
std::string Streamed(const std::string& bytes, std::size_t piece) {
  Sha256Digest digest;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    digest.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return digest.Hex();
}

TEST(Sha256Test, KnownVectorsWholeAndStreamedInOddPieces) {
  for (const Vector& v : KnownVectors()) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(Sha256Hex(v.bytes), v.sha256);
    // 1, 3 and 7 cut most blocks unevenly, 63 and 65 straddle each block edge, and 4099 exceeds
    // every size but the million-byte and 65537 inputs, so the others take a single Add.
    for (std::size_t piece : {1u, 3u, 7u, 63u, 65u, 1000u, 4099u}) {
      EXPECT_EQ(Streamed(v.bytes, piece), v.sha256) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vanta
