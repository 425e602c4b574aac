#include "platform/termination.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Whether the waiting thread of `child` has taken the termination signal
// sent to it and waits for signals again: SIGTERM is no longer pending for
// the process, and every thread but the main one sleeps. The signal is blocked
// in every thread and the main one never waits for it, so only the waiting
// thread takes it; it sleeps again only once it has noted the signal.
bool SignalTaken(pid_t child) {
  const fs::path proc = fs::path("/proc") / std::to_string(child);
  std::ifstream status(proc / "status");
  bool pending = true;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0) pending = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  if (pending) return false;
  for (const fs::directory_entry& task : fs::directory_iterator(proc / "task")) {
    if (task.path().filename() == std::to_string(child)) continue;
    std::ifstream stat(task.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const size_t nameEnd = text.rfind(')');  // the state follows the name
    if (nameEnd == std::string::npos || text.compare(nameEnd + 1, 2, " S") != 0) return false;
  }
  return true;
}

// Runs `body` in a child that handles termination signals as the program
// does and reports progress on a pipe; returns the child's wait status.
// `body(out, go)` writes 'r' on `out` when it wants the signal and may write
// more afterwards. With `goOnceTaken`, a byte arrives on `go` once the signal
// has been taken (a step that reads it is under way when the signal comes).
template <typename Body>
int StatusOfChildSentSigterm(Body body, std::string& written, bool goOnceTaken = false) {
  int out[2];
  int go[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(go), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::close(go[1]);
    const TerminationSignalWatch watch = EndProgramOnTerminationSignals();
    // A library's own handler, installed later, must not swallow the signal.
    ::signal(SIGTERM, [](int) {});
    body(out[1], go[0]);
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(go[0]);
  char c = 0;
  EXPECT_EQ(::read(out[0], &c, 1), 1);
  written += c;
  ::kill(child, SIGTERM);
  if (goOnceTaken) {
    EXPECT_TRUE(test::WaitUntil([child] { return SignalTaken(child); }));
    EXPECT_EQ(::write(go[1], "g", 1), 1);
  }
  while (::read(out[0], &c, 1) == 1) written += c;
  ::close(out[0]);
  ::close(go[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The step of a test: under way until the signal has been taken.
void StepUntilTold(int out, int go) {
  TerminationDeferral step;
  (void)!::write(out, "r", 1);
  char c = 0;
  (void)!::read(go, &c, 1);
  (void)!::write(out, "d", 1);  // the step finishes
}

TEST(TerminationTest, SigtermEndsTheProgramDespiteAnotherHandler) {
  std::string written;
  int status = StatusOfChildSentSigterm(
      [](int out, int) {
        (void)!::write(out, "r", 1);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        (void)!::write(out, "x", 1);  // not reached
      },
      written);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(written, "r");
}

TEST(TerminationTest, ADeferredRequestEndsTheProgramWhenTheStepIsOver) {
  std::string written;
  int status = StatusOfChildSentSigterm(
      [](int out, int go) {
        StepUntilTold(out, go);
        (void)!::write(out, "x", 1);  // not reached: the request ends it here
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      written, true);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(written, "rd");
}

// The living TerminationRecord is told the signal just before the end, also
// when a step delayed the end; an older record that went away is not told.
TEST(TerminationTest, TheEndIsRecordedJustBeforeTheProgramEnds) {
  struct Case {
    bool inStep;
    const char* written;
  };
  for (const Case& c : {Case{false, "rs"}, Case{true, "rds"}}) {
    std::string written;
    const int status = StatusOfChildSentSigterm(
        [&c](int out, int go) {
          {
            TerminationRecord gone([out](int) { (void)!::write(out, "g", 1); });
          }
          TerminationRecord record([out](int signal) { (void)!::write(out, signal == SIGTERM ? "s" : "?", 1); });
          if (c.inStep) {
            StepUntilTold(out, go);
          } else {
            (void)!::write(out, "r", 1);
          }
          std::this_thread::sleep_for(std::chrono::seconds(10));
          (void)!::write(out, "x", 1);  // not reached
        },
        written, c.inStep);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(written, c.written) << c.inStep;
  }
}

// At the end of main the waiting thread is stopped and joined: the program
// ends with its main thread alone and its own status.
TEST(TerminationTest, TheWaitingThreadEndsWithItsWatch) {
  const pid_t child = ::fork();
  if (child == 0) {
    { const TerminationSignalWatch watch = EndProgramOnTerminationSignals(); }
    int threads = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++threads;
    ::_exit(threads == 1 ? 3 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace vanta
