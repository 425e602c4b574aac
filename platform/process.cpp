#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/text_encoding.h"

namespace vanta {

namespace {

constexpr std::chrono::milliseconds kSlice{20};

std::vector<char*> Pointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> Argv(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.string()};
  for (const std::string& arg : args) argv.push_back(Utf8FromCp1252(arg));
  return argv;
}

// In a forked child, just before exec (only async-signal-safe calls): every
// descriptor above standard error becomes close-on-exec, so the child keeps
// only 0, 1 and 2 (and `statusPipe` stays usable until the exec succeeds);
// signals are as a freshly started program expects them.
void PrepareChild() {
  if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
    // Kernels before 5.11: one descriptor at a time.
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Execs argv; reports the errno of a failed exec on `statusPipe` and exits 127.
[[noreturn]] void ExecOrReport(char* const* argv, int statusPipe) {
  PrepareChild();
  ::execv(argv[0], argv);
  int error = errno;
  (void)!::write(statusPipe, &error, sizeof error);
  ::_exit(127);
}

// The errno a child reported through the read end of its status pipe; 0 when
// the exec succeeded (the pipe closed on exec). Closes the pipe.
int ReadStartError(int readEnd) {
  int error = 0;
  ssize_t got;
  while ((got = ::read(readEnd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(readEnd);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Runs argv in a grandchild so that the caller never has to reap it: the
// intermediate child exits at once and is waited for here. The grandchild
// reports a failed exec through a close-on-exec pipe.
bool SpawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> pointers = Pointers(argv);
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  if (child == 0) {
    ::close(status_pipe[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) ExecOrReport(pointers.data(), status_pipe[1]);
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(status_pipe[1]);
  int child_status = 0;
  while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = ReadStartError(status_pipe[0]);
  return WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0 && exec_error == 0;
}

ProcessOutcome Ended(int status) {
  ProcessOutcome outcome;
  if (WIFEXITED(status)) {
    outcome.end = ProcessOutcome::End::kExited;
    outcome.exitStatus = WEXITSTATUS(status);
  } else {
    outcome.end = ProcessOutcome::End::kKilledBySignal;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

}  // namespace

ProcessOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, const std::function<void()>& eachSlice) {
  std::vector<std::string> argv = Argv(program, args);
  std::vector<char*> pointers = Pointers(argv);
  ProcessOutcome outcome;
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
    outcome.startError = errno;
    return outcome;
  }
  pid_t child = ::fork();
  if (child < 0) {
    outcome.startError = errno;
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return outcome;
  }
  if (child == 0) {
    ::setpgid(0, 0);
    ExecOrReport(pointers.data(), status_pipe[1]);
  }
  ::setpgid(child, child);  // also here, so that the group exists before any kill
  ::close(status_pipe[1]);
  const int startError = ReadStartError(status_pipe[0]);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return outcome;  // not our child any more: nothing to report
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      outcome.end = ProcessOutcome::End::kTimedOut;
      return outcome;
    }
    if (eachSlice) eachSlice();
    std::this_thread::sleep_for(kSlice);
  }
  if (startError != 0) {
    outcome.startError = startError;
    return outcome;
  }
  return Ended(status);
}

void OpenUrl(const std::string& url) { SpawnDetached({"/usr/bin/xdg-open", Utf8FromCp1252(url)}); }

}  // namespace vanta
