#pragma once

// Runs a benchmark's side as a whole process and measures it with wait4:
// wall time, CPU time (user + system) and peak resident memory; medians of
// several runs. A child that fails ends the benchmark.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct Usage {
  double wall = 0;     // seconds
  double cpu = 0;      // user + system seconds
  double peakMb = 0;   // peak resident set
  std::string output;  // standard output
};

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `args` (args[0] on PATH or a path) with standard output and error in
// files of `work`; fails unless it exits with 0 and writes nothing to
// standard error.
inline Usage RunChild(const std::vector<std::string>& args, const std::filesystem::path& work) {
  const std::filesystem::path out = work / "child.out", err = work / "child.err";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4 failed");
  Usage result;
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpu =
      usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  result.peakMb = usage.ru_maxrss / 1024.0;
  result.output = ReadAll(out);
  const std::string errors = ReadAll(err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !errors.empty()) {
    Fail(args[0] + " failed (status " + std::to_string(status) + "): " + errors + result.output);
  }
  return result;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
  double wall, cpu, peakMb;
};

inline Medians MediansOf(const std::vector<Usage>& runs) {
  std::vector<double> wall, cpu, peak;
  for (const Usage& u : runs) {
    wall.push_back(u.wall);
    cpu.push_back(u.cpu);
    peak.push_back(u.peakMb);
  }
  return {Median(wall), Median(cpu), Median(peak)};
}

}  // namespace bench
