/*
 * Provides the archiver executable to tests: it finds the binary built with the project, copies it
 * into a prefix's drive C folder, and runs a program as a child process to collect its exit status
 * and standard error. RunAndWait sends the child's standard error to an anonymous temporary file,
 * which the parent reads back after the child ends.
 */
#include "tests/support/archiver.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vanta::test {

namespace fs = std::filesystem;

// The path comes from a compile-time definition; without that definition every call throws.
fs::path ArchiverBinary() {
#ifdef VANTA_ARCHIVER_BINARY
  return VANTA_ARCHIVER_BINARY;
#else
  throw std::runtime_error("the stand-in archiver is not built: configure the \"tools\" area");
#endif
}

fs::path InstallArchiver(const fs::path& prefix) {
  fs::path target = prefix / "drive_c" / "Program Files" / "winrar" / "WinRAR.exe";
  fs::create_directories(target.parent_path());
  // overwrite_existing lets a test install into the same prefix more than once.
  fs::copy_file(ArchiverBinary(), target, fs::copy_options::overwrite_existing);
  return target;
}

ProgramResult RunAndWait(const fs::path& program, const std::vector<std::string>& args, const fs::path& workingFolder) {
  std::FILE* errors = std::tmpfile();
  if (!errors) throw std::runtime_error("cannot make a file for standard error");
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // execv needs non-const char pointers, so these point into argv, which must outlive the exec;
  // the list ends with a null.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    std::fclose(errors);
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // A failed chdir or dup2 exits with 126, which keeps it apart from 127, the exit for an execv
    // that failed.
    if (::chdir(workingFolder.c_str()) != 0 || ::dup2(::fileno(errors), STDERR_FILENO) < 0) ::_exit(126);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  // The wait is retried after a signal interrupts it, so status holds the real end of the child.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ProgramResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child moved the shared file offset while writing, so the file is rewound before it is
  // read.
  std::rewind(errors);
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) result.errors.append(buffer, got);
  std::fclose(errors);
  // 127 is the child's exit after a failed execv, so it is reported as a start failure; 126 comes
  // back as an ordinary status.
  if (result.status == 127) throw std::runtime_error("cannot start " + program.string());
  return result;
}

}  // namespace vanta::test
