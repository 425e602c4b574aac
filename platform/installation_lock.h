#pragma once

#include <string>

// One run per installation: an exclusive lock on a file in the installation
// folder. The lock is the operating system's (flock) and ends with the
// process, so a crashed run leaves no stale lock behind; the file itself stays.
namespace vanta {

// The lock file's name in the installation (working) folder.
inline constexpr const char* kInstallationLockFile = "VantaUpdate.lock";

class InstallationLock {
 public:
  enum class State { kHeld, kHeldByAnother, kFailed };

  // Takes the lock on `folder`'s lock file (a host path; created when
  // missing) without waiting. The state says whether this process holds it,
  // another process does, or the file could not be opened or locked (error()
  // names the file and gives the system's reason as a Brazilian Windows words
  // it, in UTF-8).
  explicit InstallationLock(const std::string& folder);
  ~InstallationLock();  // releases the lock
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::kFailed;
  std::string error_;
};

}  // namespace vanta
