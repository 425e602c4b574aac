/*
 * Runs a program as a child process with a chosen folder and environment. Its standard output and
 * error go to two files in a temporary folder, and its end is waited for with a time limit.
 * RunningProgram owns the child and its status, shared by Running, Signal, Finish and the
 * destructor. Whichever of these first reaps the child sets ended_, and the later ones use the
 * kept status_.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vanta::test {
namespace {

// Merges this process's environment into a sorted map, then applies the changes. For example,
// environ {PATH=/bin, HOME=/root} with changes {HOME: nullopt, LANG: "C"} gives PATH=/bin and
// LANG=C. Entries without '=' are dropped.
std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : merged) lines.push_back(name + "=" + value);
  return lines;
}

// The pointers point into `texts`, which must outlive them unchanged. The trailing nullptr ends
// the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool ChildEndsWithin(pid_t child, std::chrono::milliseconds limit) {
  // The system call itself: glibc 2.36 declares pidfd_open without C linkage.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (handle < 0) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int ready = 0;
  do {
    // Rounds up, so a sub-millisecond remainder still waits rather than polling with 0. After an
    // interrupted poll, the wait goes on with only the time left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ended{handle, POLLIN, 0};
    ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
  } while (ready < 0 && errno == EINTR);
  ::close(handle);
  // A timeout (0) and any poll error other than EINTR both count as not ended.
  return ready > 0;
}

RunningProgram::RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workingFolder,
                               const std::map<std::string, std::optional<std::string>>& environment) {
  const std::string outFile = (outputs_.path() / "out").string();
  const std::string errFile = (outputs_.path() / "err").string();
  const std::string folder = workingFolder.string();
  std::vector<std::string> argTexts{program.string()};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  // Argument and environment arrays are built before fork, so the child needs no allocation.
  std::vector<std::string> envTexts = Environment(environment);
  std::vector<char*> argv = Pointers(argTexts);
  std::vector<char*> envp = Pointers(envTexts);

  const pid_t child = ::fork();
  if (child < 0) {
    // With child_ still -1, Running reports false and Finish returns a default ProgramRun.
    ended_ = true;
    return;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 126 marks a failed redirection or chdir, and 127 a failed execve, so the test
    // can tell these from the program's own status.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  child_ = child;
}

RunningProgram::~RunningProgram() {
  if (!Running()) return;
  ::kill(child_, SIGKILL);
  // Reaps the killed child so that no zombie is left.
  while (::waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
  }
}

bool RunningProgram::Running() const {
  if (ended_) return false;
  const pid_t done = ::waitpid(child_, &status_, WNOHANG);
  // Any waitpid error other than EINTR also counts as ended, since the child can no longer be
  // waited for.
  if (done == child_ || (done < 0 && errno != EINTR)) ended_ = true;
  return !ended_;
}

bool RunningProgram::Signal(int signal) const { return Running() && ::kill(child_, signal) == 0; }

ProgramRun RunningProgram::Finish(std::chrono::seconds limit) {
  ProgramRun run;
  // A fork that failed leaves exitStatus -1 and empty output.
  if (child_ < 0) return run;
  if (!ended_) {
    run.timedOut = !ChildEndsWithin(child_, limit);
    // The killed run reports exitStatus -1 and signal 0, whatever status_ then holds.
    if (run.timedOut) ::kill(child_, SIGKILL);
    while (::waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }
  // For example, exit(3) gives exitStatus 3 and signal 0, and death by SIGTERM gives -1 and 15.
  run.exitStatus = !run.timedOut && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  run.signal = !run.timedOut && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  run.out = ReadAll(outputs_.path() / "out");
  run.err = ReadAll(outputs_.path() / "err");
  return run;
}

ProgramRun RunProgramCapturing(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workingFolder,
                               const std::map<std::string, std::optional<std::string>>& environment,
                               std::chrono::seconds limit) {
  // The temporary's destructor runs after Finish, sees ended_ and does nothing more.
  return RunningProgram(program, args, workingFolder, environment).Finish(limit);
}

}  // namespace vanta::test
