#include "tools/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vanta {

namespace {

// ".<name>.vanta-XXXXXX" in the target's folder.
std::string TemporaryPattern(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".vanta-XXXXXX";
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

StagedFile::StagedFile(const std::string& target) : target_(target), temporary_(TemporaryPattern(target)) {
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = SystemError("cannot create a temporary file beside " + target_);
    temporary_.clear();
  }
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool StagedFile::Fail(const std::string& what) {
  if (error_.empty()) error_ = SystemError(what);
  return false;
}

bool StagedFile::Write(const void* data, size_t size, off_t offset) {
  if (!ok()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::pwrite(fd_, bytes, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return Fail("cannot write " + target_);
    }
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

bool StagedFile::Commit(off_t length, mode_t permissions, std::time_t modified) {
  if (!ok()) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("cannot examine " + target_);
  if (st.st_size != length && ::ftruncate(fd_, length) != 0) return Fail("cannot write " + target_);
  if (::fchmod(fd_, permissions) != 0) return Fail("cannot set the permissions of " + target_);
  struct timespec times[2] = {{modified, 0}, {modified, 0}};
  if (::futimens(fd_, times) != 0) return Fail("cannot set the time of " + target_);
  if (::fsync(fd_) != 0) return Fail("cannot write " + target_);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail("cannot write " + target_);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail("cannot replace " + target_);
  committed_ = true;
  return true;
}

std::string PlaceLink(const std::string& target, const std::string& linkText, bool hard) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryPattern(target);
    for (size_t i = temporary.size() - 6; i < temporary.size(); ++i)
      temporary[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    int r = hard ? ::link(linkText.c_str(), temporary.c_str()) : ::symlink(linkText.c_str(), temporary.c_str());
    if (r != 0 && errno == EEXIST) continue;
    if (r != 0) return SystemError("cannot make the link " + target);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      std::string error = SystemError("cannot replace " + target);
      ::unlink(temporary.c_str());
      return error;
    }
    return "";
  }
  return "cannot find a temporary name beside " + target;
}

}  // namespace vanta
