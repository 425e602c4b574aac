/*
 * Signs a file by forking, executing minisign from PATH with an environment that lacks one named
 * variable, and waiting for it. The exit status alone decides the outcome. Status 127 comes from
 * the child's _exit after a failed exec, so it is read as minisign being unavailable. Any other
 * nonzero or abnormal end counts as a refused signature.
 */
#include "publish/minisign_signer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"

extern char** environ;

namespace vanta {
namespace {

// This process's environment without `hidden`.
std::vector<char*> EnvironmentWithout(const std::string& hidden) {
  const std::string prefix = hidden + "=";
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An entry is dropped only when it starts with the name followed by '='. An empty name drops
    // nothing. The kept pointers still point into environ.
    if (hidden.empty() || std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

// Waits for `child`, going on after interruptions.
int WaitFor(pid_t child) {
  int status = 0;
  // An interrupted wait is retried. Any other failure returns -1.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

void SignWithMinisign(const std::filesystem::path& secretKey, const std::filesystem::path& file,
                      const std::filesystem::path& signature, const std::string& trustedComment,
                      const std::string& hiddenVariable) {
  std::vector<std::string> args = {
      "minisign", "-S", "-s", secretKey.string(), "-m", file.string(), "-x", signature.string(), "-t", trustedComment};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive until the exec.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp = EnvironmentWithout(hiddenVariable);

  const pid_t child = fork();
  if (child < 0) throw Error("Não foi possível iniciar o minisign: "_cp1252 + std::string(std::strerror(errno)));
  if (child == 0) {
    execvpe(argv[0], argv.data(), envp.data());
    // _exit, not exit, so the child runs none of the parent's exit handlers. 127 is the code the
    // parent reads as "could not start".
    _exit(127);
  }
  const int status = WaitFor(child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    throw Error("Não foi possível iniciar o minisign (instale o pacote minisign)."_cp1252);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Error("O minisign não assinou a publicação (senha ou chave secreta recusada)."_cp1252);
}

}  // namespace vanta
