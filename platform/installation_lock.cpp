#include "platform/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vanta {

InstallationLock::InstallationLock(const std::string& folder) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kInstallationLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  int r;
  while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r == 0) {
    state_ = State::kHeld;
  } else if (errno == EWOULDBLOCK) {
    state_ = State::kHeldByAnother;
  } else {
    error_ = path + ": " + std::strerror(errno);
  }
}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vanta
