#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The project's stand-in archiver, for tests and the demo.
namespace vanta::test {

// The stand-in archiver built with the project. Raises std::runtime_error when
// this build has none (the "tools" area is not configured).
std::filesystem::path ArchiverBinary();

// Copies the stand-in into `prefix` as drive C:'s
// "Program Files\winrar\WinRAR.exe" (creating the folders) and returns the
// copy's host path. Raises std::runtime_error on failure.
std::filesystem::path InstallArchiver(const std::filesystem::path& prefix);

struct ProgramResult {
  int status = -1;     // the exit status; -1 when it did not exit normally
  std::string errors;  // what it wrote to standard error
};

// Runs `program` with `args` (each one argument, no shell) in the folder
// `workingFolder` and waits for it to end. Raises std::runtime_error when it
// cannot be started.
ProgramResult RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingFolder);

}  // namespace vanta::test
