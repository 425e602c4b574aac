/*
 * Computes SHA-256 with libsodium and renders digests as lower-case hex. Sha256OfFile streams a
 * file through a Sha256Digest in blocks of 1 MiB. It stops at the first read failure and returns
 * that error with an empty digest.
 */
#include "platform/sha256.h"

#include <sodium.h>

#include <memory>
#include <vector>

namespace vanta {
namespace {

constexpr std::size_t kReadBlock = 1 << 20;

std::string HexOf(const unsigned char* digest, std::size_t size) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first, then low: byte 0xA7 becomes "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return HexOf(digest, sizeof digest);
}

Sha256Digest::Sha256Digest() { crypto_hash_sha256_init(&state_); }

void Sha256Digest::Add(const char* data, std::size_t size) {
  crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(data), size);
}

std::string Sha256Digest::Hex() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Finalizing consumes the state, so a second Hex on the same object does not give the digest
  // again.
  crypto_hash_sha256_final(&state_, digest);
  return HexOf(digest, sizeof digest);
}

FileHash Sha256OfFile(FileSystem& files, const std::string& windowsPath) {
  FileHash hash;
  const std::unique_ptr<ReadableFile> file = files.OpenFile(windowsPath, hash.error);
  if (!file) return hash;
  Sha256Digest digest;
  // The block lives on the heap; one mebibyte is too large for a stack array.
  std::vector<char> block(kReadBlock);
  for (;;) {
    const long n = file->Read(block.data(), block.size(), hash.error);
    // Returns with whatever error Read stored in hash.error, and sha256 still empty.
    if (n < 0) return hash;
    if (n == 0) break;
    digest.Add(block.data(), static_cast<std::size_t>(n));
  }
  // Reset so that Ok() is true even if OpenFile or Read wrote into error on success.
  hash.error = 0;
  hash.sha256 = digest.Hex();
  return hash;
}

}  // namespace vanta
