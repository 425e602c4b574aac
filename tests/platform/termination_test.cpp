#include "platform/termination.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace vanta {
namespace {

// Runs `body` in a child that handles termination signals as the program
// does and reports progress on a pipe; returns the child's wait status.
// `body` writes 'r' when it wants the signal and may write more afterwards.
template <typename Body>
int StatusOfChildSentSigterm(Body body, std::string& written) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    EndProgramOnTerminationSignals();
    // A library's own handler, installed later, must not swallow the signal.
    ::signal(SIGTERM, [](int) {});
    body(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char c = 0;
  EXPECT_EQ(::read(pipeFds[0], &c, 1), 1);
  written += c;
  ::kill(child, SIGTERM);
  while (::read(pipeFds[0], &c, 1) == 1) written += c;
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(TerminationTest, SigtermEndsTheProgramDespiteAnotherHandler) {
  std::string written;
  int status = StatusOfChildSentSigterm(
      [](int out) {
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
      [](int out) {
        {
          TerminationDeferral step;
          (void)!::write(out, "r", 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          (void)!::write(out, "d", 1);  // the step finishes
        }
        (void)!::write(out, "x", 1);  // not reached: the request ends it here
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      written);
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
        [&c](int out) {
          {
            TerminationRecord gone([out](int) { (void)!::write(out, "g", 1); });
          }
          TerminationRecord record([out](int signal) { (void)!::write(out, signal == SIGTERM ? "s" : "?", 1); });
          if (c.inStep) {
            TerminationDeferral step;
            (void)!::write(out, "r", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (void)!::write(out, "d", 1);  // the step finishes
          } else {
            (void)!::write(out, "r", 1);
          }
          std::this_thread::sleep_for(std::chrono::seconds(10));
          (void)!::write(out, "x", 1);  // not reached
        },
        written);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(written, c.written) << c.inStep;
  }
}

}  // namespace
}  // namespace vanta
