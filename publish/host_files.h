#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_system.h"

// The publisher's side of files: host paths (no Windows paths, no prefix),
// read through `files` (HostFileSystem, or a fake in tests).
namespace vanta {

// SHA-256 of the host file `path` (a symbolic link followed), read in
// blocks, as 64 lower-case hex digits. Raises vanta::Error (kFileSystem)
// naming the file when it cannot be opened or read.
std::string Sha256OfHostFile(FileSystem& files, const std::filesystem::path& path);

// At most `limit` bytes of the host file `path`; none when there is no such
// file. Raises vanta::Error (kFileSystem) naming the file when it is there
// but cannot be read.
std::optional<std::string> ReadHostFile(FileSystem& files, const std::filesystem::path& path, std::size_t limit);

}  // namespace vanta
