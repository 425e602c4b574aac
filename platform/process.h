#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Starting other programs. Every child gets an argument vector (no shell, no
// command line parsed) and only standard input, output and error: any other
// descriptor of this process is closed for it, whatever its close-on-exec
// flag (libraries such as the database clients open descriptors of their
// own). Signal mask and the dispositions of SIGINT, SIGTERM and SIGPIPE are
// reset to the defaults in the child.
namespace vanta {

// How a program run by RunProgram ended.
struct ProcessOutcome {
  enum class End { kNotStarted, kExited, kKilledBySignal, kTimedOut };
  End end = End::kNotStarted;
  int exitStatus = -1;  // kExited: the status; otherwise -1
  int signal = 0;       // kKilledBySignal: the signal
  int startError = 0;   // kNotStarted: the errno of the failed start
  bool Succeeded() const { return end == End::kExited && exitStatus == 0; }
  // A program that ran and exited with `status`.
  static ProcessOutcome Exited(int status) {
    ProcessOutcome outcome;
    outcome.end = End::kExited;
    outcome.exitStatus = status;
    return outcome;
  }
};

// Runs `program` with `args` (Windows-1252 texts) in its own process group and
// waits at most `limit` for it. `eachSlice`, when set, is called about every
// 20 ms while it runs (to keep a window painted). When the limit passes, the
// whole process group is killed (SIGKILL) and reaped, and kTimedOut returned.
// Never raises.
ProcessOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, const std::function<void()>& eachSlice = {});

// Asks the desktop's opener (xdg-open) to open a web address; failures ignored.
void OpenUrl(const std::string& url);

}  // namespace vanta
