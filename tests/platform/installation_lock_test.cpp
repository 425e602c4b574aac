/*
 * Tests InstallationLock, which lets only one holder at a time lock a folder. The lock is released
 * when its holder object is destroyed or its process dies. When the lock file cannot be created,
 * the lock reports kFailed with an error text. A forked child that signals over a pipe provides a
 * lock held by another process.
 */
#include "platform/installation_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

TEST(InstallationLockTest, OneHolderAtATimeAndTheLockEndsWithItsHolder) {
  test::TempDir folder;
  {
    InstallationLock first(folder.path().string());
    ASSERT_EQ(first.state(), InstallationLock::State::kHeld) << first.error();
    // A second lock in the same process is refused too.
    InstallationLock second(folder.path().string());
    EXPECT_EQ(second.state(), InstallationLock::State::kHeldByAnother);
  }
  // Leaving the block destroys both objects, which frees the folder again.
  EXPECT_EQ(InstallationLock(folder.path().string()).state(), InstallationLock::State::kHeld);

  // A holder that dies without cleaning up (a crash) leaves no stale lock.
  int ready[2];
  // The child reports over the pipe after trying the lock, so the parent never checks before the
  // child holds it.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    InstallationLock lock(folder.path().string());
    char c = lock.state() == InstallationLock::State::kHeld ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  // The read blocks until the child has written its answer.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(InstallationLock(folder.path().string()).state(), InstallationLock::State::kHeldByAnother);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(InstallationLock(folder.path().string()).state(), InstallationLock::State::kHeld);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(InstallationLockTest, AFolderWhereNoLockFileCanBeMadeIsAnError) {
  InstallationLock lock("/nonexistent/folder");
  EXPECT_EQ(lock.state(), InstallationLock::State::kFailed);
  // The error is the lock file's path, then ": ", then the system's text.
  EXPECT_EQ(lock.error(), "/nonexistent/folder/VantaUpdate.lock: O sistema não pode encontrar o caminho especificado.");
}

}  // namespace
}  // namespace vanta
