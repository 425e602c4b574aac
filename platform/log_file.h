#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A log file that every run of an installation appends to, kept to a bounded
// size by rotation. Several processes may append at once: each record goes
// out in one write() on a descriptor opened with O_APPEND, under an exclusive
// flock of the file, so records never interleave within a line, and the
// rotation of one process cannot lose another's record.
namespace vanta {

// The size at which the file is rotated (1 MiB).
inline constexpr std::uint64_t kLogRotateBytes = 1024 * 1024;

class LogFile {
 public:
  // `file` is a host path. Before a record is appended, a file that is at or
  // over `rotateAtBytes` becomes `<file>.1` (replacing an older one) and a new
  // file starts; one previous file is kept.
  explicit LogFile(std::filesystem::path file, std::uint64_t rotateAtBytes = kLogRotateBytes);

  // Appends `line` and a line break. `line` must not hold a line break (the
  // caller escapes them). A write cut short (a full disk) is taken back, so the
  // file never ends in half a record. Returns false on any failure, with
  // LastError() saying why; never raises.
  bool Append(std::string_view line);

  // The file's name and the system's reason for the last failure, as a
  // Brazilian Windows words it (Windows-1252); empty after a success.
  const std::string& LastError() const { return lastError_; }

  const std::filesystem::path& path() const { return file_; }

 private:
  bool Fail(const std::filesystem::path& file, int hostErrno);

  std::filesystem::path file_;
  std::uint64_t rotateAtBytes_;
  std::string lastError_;
};

}  // namespace vanta
