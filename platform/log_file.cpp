#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/host_path.h"

namespace vanta {
namespace {

int OpenForAppend(const std::filesystem::path& file) {
  int fd;
  while ((fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) < 0 &&
         errno == EINTR) {
  }
  return fd;
}

int LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// True when `fd` is still the file that `file` names (no other process
// rotated it away while this one waited for the lock).
bool StillNamed(int fd, const std::filesystem::path& file) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::stat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

LogFile::LogFile(std::filesystem::path file, std::uint64_t rotateAtBytes)
    : file_(std::move(file)), rotateAtBytes_(rotateAtBytes) {}

bool LogFile::Fail(const std::filesystem::path& file, int hostErrno) {
  lastError_ = ProgramName(file) + ": " + SystemErrorMessageForErrno(hostErrno);
  return false;
}

bool LogFile::Append(std::string_view line) {
  std::string record(line);
  record += '\n';
  // Another process may rotate the file between our open and our lock: then
  // the descriptor names the previous file, and the record goes to the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Descriptor fd(OpenForAppend(file_));
    if (fd.get() < 0) return Fail(file_, errno);
    if (const int error = LockExclusive(fd.get()); error != 0) return Fail(file_, error);
    if (!StillNamed(fd.get(), file_)) continue;

    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return Fail(file_, errno);
    if (static_cast<std::uint64_t>(status.st_size) >= rotateAtBytes_) {
      std::filesystem::path previous = file_;
      previous += ".1";
      if (::rename(file_.c_str(), previous.c_str()) != 0) return Fail(previous, errno);
      continue;  // the record starts the new file
    }

    const ssize_t written = ::write(fd.get(), record.data(), record.size());
    if (written == static_cast<ssize_t>(record.size())) {
      lastError_.clear();
      return true;
    }
    const int error = written < 0 ? errno : ENOSPC;
    // Half a record would glue the next one to it: take it back (the lock is
    // held, so the end of the file is still ours).
    if (written > 0 && ::ftruncate(fd.get(), status.st_size) != 0) {
      // Nothing more can be done; the failure is reported below.
    }
    return Fail(file_, error);
  }
  return Fail(file_, EBUSY);
}

}  // namespace vanta
