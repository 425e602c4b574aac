#include "publish/host_files.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

[[noreturn]] void Unreadable(const std::filesystem::path& path, int error) {
  const std::string reason = error == kNotARegularFile ? "não é um arquivo comum"_cp1252 : std::strerror(error);
  throw Error(ErrorCode::kFileSystem, "O arquivo " + ProgramName(path) + " não pôde ser lido: "_cp1252 + reason + ".",
              error == kNotARegularFile ? EISDIR : error);
}

}  // namespace

std::optional<std::string> ReadHostFile(const std::filesystem::path& path, std::size_t limit) {
  std::string bytes;
  const int error = ReadRegularFile(path, bytes, limit);
  if (error == ENOENT) return std::nullopt;
  if (error != 0) Unreadable(path, error);
  return bytes;
}

std::string Sha256OfHostFile(const std::filesystem::path& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) Unreadable(path, errno);
  Sha256Digest digest;
  std::array<char, kBlockSize> block;
  for (;;) {
    const ssize_t got = read(file.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Unreadable(path, errno);
    if (got == 0) break;
    digest.Add(block.data(), static_cast<std::size_t>(got));
  }
  return digest.Hex();
}

}  // namespace vanta
