#include "platform/background_work.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace vanta {
namespace {

using namespace std::chrono_literals;

int ThreadsOfThisProcess() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

struct ChildEnd {
  int status = 0;
  std::string output;
  std::chrono::steady_clock::duration took{};
};

// Runs `body` in a child whose standard output is read back; `body` returns
// the child's exit status.
template <typename Body>
ChildEnd RunChild(Body body) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::dup2(out[1], STDOUT_FILENO);
    ::_exit(body());
  }
  ::close(out[1]);
  ChildEnd end;
  char c = 0;
  while (::read(out[0], &c, 1) == 1) end.output += c;
  ::close(out[0]);
  ::waitpid(child, &end.status, 0);
  end.took = std::chrono::steady_clock::now() - start;
  return end;
}

TEST(BackgroundWorkTest, WorkThatEndsIsJoinedAndNoThreadIsLeft) {
  const ChildEnd end = RunChild([] {
    RunInBackground([] { std::this_thread::sleep_for(50ms); });
    RunInBackground([] {});
    const int status = EndBackgroundWork(7, 5s);
    return status == 7 && ThreadsOfThisProcess() == 1 ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(end.status)) << end.status;
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
}

// A thread blocked for good (a name server that never answers) does not
// hold the program's end: after the grace the process ends with the status,
// its output written out.
TEST(BackgroundWorkTest, ABlockedThreadEndsWithTheProcessAfterTheGrace) {
  int never[2];
  ASSERT_EQ(::pipe(never), 0);
  const ChildEnd end = RunChild([&never] {
    RunInBackground([&never] {
      char c = 0;
      (void)!::read(never[0], &c, 1);
    });
    std::cout << "dito";
    EndBackgroundWork(5, 100ms);
    return 0;  // not reached
  });
  ::close(never[0]);
  ::close(never[1]);
  ASSERT_TRUE(WIFEXITED(end.status)) << end.status;
  EXPECT_EQ(WEXITSTATUS(end.status), 5);
  EXPECT_EQ(end.output, "dito");
  EXPECT_LT(end.took, 3s);
}

}  // namespace
}  // namespace vanta
