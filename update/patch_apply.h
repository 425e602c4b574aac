#pragma once

#include <cstdint>
#include <string>

#include "ftp/byte_stream.h"
#include "platform/error.h"
#include "platform/file_system.h"

// Turning the local copy of a file into a newer one with a patch: a zstd
// frame made with the copy as its prefix (zstd's patch-from), decoded with
// the same copy as prefix. The copy is read whole into memory once; the
// decoder's window is bounded by the sizes of the copy and of the result,
// so memory stays within those two sizes.
namespace vanta {

// The largest window a patch from a base of `baseSize` bytes to a result of
// `resultSize` bytes needs: the base and the result one after the other.
// The publisher makes patches with it; a store refuses a patch asking more.
int PatchWindowLog(std::int64_t baseSize, std::int64_t resultSize);

// Decodes the patch `patchPath` onto the base `basePath` (Windows paths read
// through `files`) into `result`, which must end up holding exactly
// `resultSize` bytes. The base must have the SHA-256 `baseSha256`. Raises
// vanta::Error (kTransfer, the message says why in Portuguese) when the base cannot be read or has another hash, the patch
// cannot be read, is damaged, asks a larger window than PatchWindowLog gives,
// or decodes to another size (nothing past `resultSize` is written); and what
// `result` raises when it cannot be written (a full disk).
void ApplyPatch(FileSystem& files, const std::string& basePath, const std::string& baseSha256,
                const std::string& patchPath, std::int64_t resultSize, OutputStream& result);

}  // namespace vanta
