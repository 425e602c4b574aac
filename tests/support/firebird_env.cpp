/*
 * Drives isql-fb and other command-line clients for tests. Each isql run first gives the process
 * its own FIREBIRD_LOCK folder. It then writes the script to a temporary folder and runs the
 * client through RunClientProgram. RunClientProgram forks, sends the child's output and error into
 * one pipe, and throws on any non-zero or abnormal exit.
 */
#include "tests/support/firebird_env.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vanta::test {
namespace {

// Doubles single quotes for an SQL string literal, so a'b.fdb becomes 'a''b.fdb'.
std::string Quoted(const std::filesystem::path& file) {
  std::string text;
  for (char c : file.string()) text += c == '\'' ? std::string("''") : std::string(1, c);
  return "'" + text + "'";
}

// The TempDir lives until the call returns, so the script file exists for the whole isql run; -i
// makes isql read it.
std::string Isql(const std::string& user, const std::vector<std::string>& extraArgs, const std::string& script) {
  UseProcessFirebirdLock();
  TempDir dir;
  std::filesystem::path input = dir.Write("script.sql", script);
  std::vector<std::string> args = {"isql-fb", "-q", "-b", "-user", user};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.push_back("-i");
  args.push_back(input.string());
  return RunClientProgram(args);
}

}  // namespace

void UseProcessFirebirdLock() {
  static std::once_flag once;
  static std::unique_ptr<TempDir> lockDir;
  // call_once makes the folder once per process, and the static unique_ptr keeps it alive, so the
  // lock path stays valid.
  std::call_once(once, [] {
    lockDir = std::make_unique<TempDir>();
    setenv("FIREBIRD_LOCK", lockDir->path().c_str(), 1);
  });
}

void CreateFirebirdDatabase(const std::filesystem::path& file, int dialect, const std::string& setupSql,
                            const std::string& user) {
  // SET SQL DIALECT comes before CREATE DATABASE so the new database takes that dialect.
  std::string script = "SET SQL DIALECT " + std::to_string(dialect) + ";\nCREATE DATABASE " + Quoted(file) + ";\n" +
                       setupSql + "\nCOMMIT;\n";
  Isql(user, {}, script);
}

std::string RunIsql(const std::filesystem::path& file, const std::string& script, const std::string& user) {
  return Isql(user, {file.string()}, script);
}

std::string RunClientProgram(const std::vector<std::string>& args, const std::filesystem::path& input) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard input is the given file or /dev/null, so a client that reads input gets end of file
    // instead of waiting.
    int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(pipeFds[1], 1);
    // Output and error share one pipe, so the returned text keeps their interleaving.
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write end; while any write end stays open, read never sees end of file.
  close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal death and any non-zero exit both throw, including the 127 that follows a failed
  // execvp.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed: " + output);
  }
  return output;
}

}  // namespace vanta::test
