// One side of the splitter benchmark, as a whole process: cuts a script file
// into classified statements. By default the splitter reads the file as it
// needs its lines; with --lines the file is first loaded into the line list
// that the program hands the runner (not timed), and split from there.
// Prints
//   statements=N errors=E checksum=C seconds=S
// where S covers the split (reading the file included, without --lines) and
// C sums the statements' kinds and text lengths, so that runs can be compared.
//   script_split [--lines] SCRIPT_FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/script/script_lines.h"
#include "schema/script_splitter.h"

int main(int argc, char** argv) {
  const bool lines = argc == 3 && std::strcmp(argv[1], "--lines") == 0;
  if (argc != 2 && !lines) {
    std::fprintf(stderr, "usage: script_split [--lines] SCRIPT_FILE\n");
    return 2;
  }
  const char* file = argv[argc - 1];
  vanta::ScriptSplitter parser{vanta::RealFileSystem()};
  unsigned long long statements = 0, errors = 0, checksum = 0;
  parser.OnParse = [&](vanta::ScriptSplitter&, vanta::StatementKind kind, const std::string& text) {
    ++statements;
    checksum = checksum * 31 + static_cast<unsigned>(kind) * 1000003ULL + text.size();
  };
  parser.OnError = [&](vanta::ScriptSplitter&, const std::string&, const std::string&, int) { ++errors; };
  if (lines) {
    std::vector<std::string> script;
    vanta::ScriptSplitter::LineReader read = ScriptFileReader(file);
    for (std::string line; read(line);) script.push_back(std::move(line));
    parser.SetScript(std::move(script));
  } else {
    parser.SetScriptReader(ScriptFileReader(file), ScriptFileSize(file));
  }
  const auto start = std::chrono::steady_clock::now();
  parser.Execute();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("statements=%llu errors=%llu checksum=%llu seconds=%.6f\n", statements, errors, checksum, seconds);
  return 0;
}
