#include "platform/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

// "<path>: <the system's reason>", in UTF-8. A lock file that cannot be made
// because a folder on its way is missing is Windows' "path not found".
std::string LockFailure(const std::string& path, int hostErrno, bool creating) {
  const std::string reason =
      creating && hostErrno == ENOENT ? SystemErrorMessage(3) : SystemErrorMessageForErrno(hostErrno);
  return path + ": " + Utf8FromCp1252(reason);
}

}  // namespace

InstallationLock::InstallationLock(const std::string& folder) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kInstallationLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    error_ = LockFailure(path, errno, true);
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
    error_ = LockFailure(path, errno, false);
  }
}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vanta
