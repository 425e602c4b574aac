#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Descriptors a library might leave inheritable: a file and a socket opened
// without close-on-exec, one of them at a high number.
class InheritableDescriptors {
 public:
  InheritableDescriptors() {
    file_ = ::open("/dev/null", O_RDONLY);
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    high_ = ::dup2(file_, 200);
  }
  ~InheritableDescriptors() {
    for (int fd : {file_, socket_, high_}) ::close(fd);
  }
  bool ok() const { return file_ >= 0 && socket_ >= 0 && high_ >= 0; }

 private:
  int file_ = -1, socket_ = -1, high_ = -1;
};

TEST(ChildDescriptors, AStartedProgramHasOnlyStandardInputOutputAndError) {
  test::TempDir dir;
  InheritableDescriptors leaks;
  ASSERT_TRUE(leaks.ok());

  ProcessOutcome outcome =
      RunProgram(VANTA_LIST_OPEN_DESCRIPTORS, {(dir.path() / "waited").string()}, std::chrono::seconds(30));
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(ReadText(dir.path() / "waited"), "0 1 2");
}

TEST(RunProgram, ReportsHowTheProgramEnded) {
  int slices = 0;
  ProcessOutcome exited =
      RunProgram("/bin/sh", {"-c", "sleep 0.2; exit 3"}, std::chrono::seconds(30), [&] { ++slices; });
  EXPECT_EQ(exited.end, ProcessOutcome::End::kExited);
  EXPECT_EQ(exited.exitStatus, 3);
  EXPECT_GT(slices, 2);  // the window would have been painted meanwhile

  ProcessOutcome killed = RunProgram("/bin/sh", {"-c", "kill -9 $$"}, std::chrono::seconds(30));
  EXPECT_EQ(killed.end, ProcessOutcome::End::kKilledBySignal);
  EXPECT_EQ(killed.signal, SIGKILL);

  ProcessOutcome missing = RunProgram("/nonexistent/WinRAR.exe", {"e"}, std::chrono::seconds(30));
  EXPECT_EQ(missing.end, ProcessOutcome::End::kNotStarted);
  EXPECT_EQ(missing.startError, ENOENT);
}

// The processes of process group `group` that still run (zombies left to an
// init that does not reap do not count).
int LiveMembers(int group) {
  int live = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = ReadText(entry.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    int parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') ++live;
  }
  return live;
}

// A program that does not end in time is stopped with everything it started.
TEST(RunProgram, StopsAProgramThatOutlastsItsLimit) {
  test::TempDir dir;
  const fs::path pidFile = dir.path() / "pid";
  const auto started = std::chrono::steady_clock::now();

  ProcessOutcome outcome =
      RunProgram("/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + "'; sleep 60 & sleep 60; wait"},
                 std::chrono::milliseconds(500));

  EXPECT_EQ(outcome.end, ProcessOutcome::End::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const int group = std::stoi(ReadText(pidFile));
  // The background sleep is gone too (killed with the group, it ends once
  // the signal is delivered).
  EXPECT_TRUE(test::WaitUntil([&] { return LiveMembers(group) == 0; })) << LiveMembers(group) << " still running";
}

}  // namespace
}  // namespace vanta
