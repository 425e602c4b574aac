#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text_encoding.h"

namespace vanta {

namespace {

// Runs argv in a grandchild so that the caller never has to reap it: the
// intermediate child exits at once and is waited for here. The grandchild
// reports a failed exec through a close-on-exec pipe.
bool SpawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);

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
    if (grandchild == 0) {
      ::execv(pointers[0], pointers.data());
      int error = errno;
      (void)!::write(status_pipe[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(status_pipe[1]);
  int child_status = 0;
  while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(status_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(status_pipe[0]);
  return WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0 && got == 0;
}

}  // namespace

bool StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.string()};
  for (const std::string& arg : args) argv.push_back(Utf8FromCp1252(arg));
  return SpawnDetached(argv);
}

void OpenUrl(const std::string& url) {
  SpawnDetached({"/usr/bin/xdg-open", Utf8FromCp1252(url)});
}

}  // namespace vanta
