#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_system.h"

// Making a patch between two versions of a file: a zstd frame of the new
// version compressed with the earlier one as its prefix (zstd's patch-from),
// long-distance matching on and a window that spans both versions, so that
// a store decodes it with its copy of the earlier version (update/patch_apply.h).
namespace vanta {

inline constexpr int kDefaultPatchLevel = 12;

// Writes the patch from `base` to `target` as `patch` (host paths read and
// written through `files`; created or emptied, synced) at compression level
// `level` and returns its size.
// Raises vanta::Error (kFileSystem) naming the file that cannot be read or
// written, and vanta::Error when zstd refuses (EncoderUnavailableText when
// it has no memory for its encoder).
std::uintmax_t MakePatch(FileSystem& files, const std::filesystem::path& base, const std::filesystem::path& target,
                         const std::filesystem::path& patch, int level);

// "zstd: sem memória" in Windows-1252, as every text the tool prints.
std::string EncoderUnavailableText();

}  // namespace vanta
