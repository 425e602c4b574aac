#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

// Reading a file that a setting or the prefix names, without ever blocking:
// a FIFO, a device or a folder under that name is refused at once instead of
// holding the program in open() or read() forever.
namespace vanta {

// What ReadRegularFile returns, besides 0 and an errno, when the name is
// there but is not a regular file (a folder, a FIFO, a device, a socket).
inline constexpr int kNotARegularFile = -1;

// Opens `file` with O_NONBLOCK (an open of a FIFO returns at once), checks
// with fstat that it is a regular file, then reads it into `content`, whole
// or its first `maxBytes` bytes. Returns 0, the errno of the failed call
// (ENOENT for a missing file), or kNotARegularFile; `content` is then left
// empty.
int ReadRegularFile(const std::filesystem::path& file, std::string& content,
                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace vanta
