#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vanta::test {

// How a program run by RunProgramCapturing ended, and what it printed.
struct ProgramRun {
  int exitStatus = -1;  // the exit status; -1 when killed by a signal or not started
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

}  // namespace vanta::test
