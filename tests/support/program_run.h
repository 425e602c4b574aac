#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vanta::test {

// Waits until the child process `child` has ended or `limit` has passed,
// without reaping it (waitpid then collects its status); true when it ended.
// Raises std::runtime_error when the wait cannot be made (no pidfd support).
bool ChildEndsWithin(pid_t child, std::chrono::milliseconds limit);

// How a program run by RunProgramCapturing ended, and what it printed.
struct ProgramRun {
  int exitStatus = -1;  // the exit status; -1 when killed by a signal or not started
  int signal = 0;       // the signal that ended it; 0 when it exited (or timed out)
  bool timedOut = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `args` in the folder `workingFolder`, with standard
// input from /dev/null and standard output and error kept apart. The
// environment is this process's with `environment` applied: a name mapped to
// a value sets it, to std::nullopt removes it. A run longer than `limit` is
// killed (SIGKILL) and reported as timed out.
ProgramRun RunProgramCapturing(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workingFolder,
                               const std::map<std::string, std::optional<std::string>>& environment,
                               std::chrono::seconds limit = std::chrono::seconds(60));

// The same in two steps, for a test that acts on the program while it runs
// (sends it a signal): the constructor starts it, Finish waits for its end.
// A program still running when the object goes is killed (SIGKILL).
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workingFolder,
                 const std::map<std::string, std::optional<std::string>>& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Sends `signal` to the program; false when it is not running.
  bool Signal(int signal) const;
  // True while the program has not ended.
  bool Running() const;
  // Waits for the end (killing it after `limit`) and says how it went.
  ProgramRun Finish(std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  TempDir outputs_;
  int child_ = -1;
  mutable bool ended_ = false;
  mutable int status_ = 0;
};

}  // namespace vanta::test
