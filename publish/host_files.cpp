#include "publish/host_files.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

[[noreturn]] void Unreadable(const std::filesystem::path& path, int error) {
  throw Error(ErrorCode::kFileSystem,
              "O arquivo " + ProgramName(path) + " não pôde ser lido: "_cp1252 + std::strerror(error) + ".", error);
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

// Calls `consume` with each block of the open `file`, from start to end,
// up to `limit` bytes.
template <typename Consume>
void ReadBlocks(const Descriptor& file, const std::filesystem::path& path, std::size_t limit, Consume consume) {
  std::array<char, kBlockSize> block;
  for (std::size_t done = 0; done < limit;) {
    const ssize_t got = read(file.get(), block.data(), std::min(block.size(), limit - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Unreadable(path, errno);
    if (got == 0) break;
    consume(block.data(), static_cast<std::size_t>(got));
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace

std::optional<std::string> ReadHostFile(const std::filesystem::path& path, std::size_t limit) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok() && errno == ENOENT) return std::nullopt;
  if (!file.ok()) Unreadable(path, errno);
  std::string bytes;
  ReadBlocks(file, path, limit, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
  return bytes;
}

std::string Sha256OfHostFile(const std::filesystem::path& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) Unreadable(path, errno);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  ReadBlocks(file, path, SIZE_MAX, [&state](const char* data, std::size_t size) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(data), size);
  });
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
  crypto_hash_sha256_final(&state, digest.data());
  return Hex(digest.data(), digest.size());
}

}  // namespace vanta
