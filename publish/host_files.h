#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The publisher's side of files: host paths, read directly (no Windows paths,
// no prefix).
namespace vanta {

// SHA-256 of the host file `path`, read in fixed-size blocks, as 64
// lower-case hex digits. Raises vanta::Error (kFileSystem) naming the file
// when it cannot be opened or read.
std::string Sha256OfHostFile(const std::filesystem::path& path);

// At most `limit` bytes of the host file `path`; none when there is no such
// file. Raises vanta::Error (kFileSystem) naming the file when it is there
// but cannot be read.
std::optional<std::string> ReadHostFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace vanta
