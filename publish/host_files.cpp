/*
 * Reads publisher-side host files through a FileSystem, either whole up to a byte limit or
 * streamed in fixed blocks into a SHA-256 digest. Every failure except a missing file goes through
 * Unreadable, which throws a kFileSystem error naming the file.
 */
#include "publish/host_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// A kNotARegularFile code gets its own reason text and is passed on as the errno EISDIR. Any other
// code is explained by strerror and passed on as it is.
[[noreturn]] void Unreadable(const std::filesystem::path& path, int error) {
  const std::string reason = error == kNotARegularFile ? "não é um arquivo comum"_cp1252 : std::strerror(error);
  throw Error(ErrorCode::kFileSystem, "O arquivo " + ProgramName(path) + " não pôde ser lido: "_cp1252 + reason + ".",
              error == kNotARegularFile ? EISDIR : error);
}

}  // namespace

std::optional<std::string> ReadHostFile(FileSystem& files, const std::filesystem::path& path, std::size_t limit) {
  std::string bytes;
  const int error = files.ReadFile(path.string(), bytes, limit);
  // A missing file is not an error: the caller gets nullopt.
  if (error == ENOENT) return std::nullopt;
  if (error != 0) Unreadable(path, error);
  return bytes;
}

std::string Sha256OfHostFile(FileSystem& files, const std::filesystem::path& path) {
  int error = 0;
  const std::unique_ptr<ReadableFile> file = files.OpenFile(path.string(), error);
  if (!file) Unreadable(path, error);
  Sha256Digest digest;
  std::array<char, kBlockSize> block;
  for (;;) {
    const long got = file->Read(block.data(), block.size(), error);
    // A negative count is a read error and zero is end of file.
    if (got < 0) Unreadable(path, error);
    if (got == 0) break;
    digest.Add(block.data(), static_cast<std::size_t>(got));
  }
  return digest.Hex();
}

}  // namespace vanta
