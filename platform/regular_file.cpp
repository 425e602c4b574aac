/*
 * Reads a named file into a string only once it is known to be a regular file. The open is
 * non-blocking, so a FIFO cannot hang it, and fstat refuses anything else. A read loop then fills
 * the string up to a byte limit and retries reads cut short by a signal.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descriptor.h"

namespace vanta {
namespace {

// Reads to the end or to `maxBytes`; 0 or the errno of the failure.
int ReadUpTo(int fd, std::string& content, std::size_t maxBytes) {
  char buffer[16384];
  // Stops at maxBytes even when the file holds more; with maxBytes 0 nothing is read and 0 is
  // returned.
  while (content.size() < maxBytes) {
    // Caps each read so content never passes maxBytes: with maxBytes 20000 and 16384 bytes already
    // read, only 3616 are asked for.
    const std::size_t wanted = std::min(sizeof buffer, maxBytes - content.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int ReadRegularFile(const std::filesystem::path& file, std::string& content, std::size_t maxBytes) {
  content.clear();
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return errno;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return kNotARegularFile;
  const int error = ReadUpTo(fd.get(), content, maxBytes);
  // A failed read leaves content empty rather than holding a partial prefix.
  if (error != 0) content.clear();
  return error;
}

}  // namespace vanta
