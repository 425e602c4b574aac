// Side-by-side figures for schema scripts, every side run as a whole process
// (script_run, script_split and isql-fb, started from here and measured with
// wait4: wall time, CPU time, peak resident memory). Every figure is the
// median of ROUNDS runs (at least 5); the two sides of the runner comparison
// take turns in going first; every run's output is checked.
//  1. Runner: script_run against isql-fb, each on a fresh copy of one
//     embedded database, both running the same script of INSERT statements;
//     the rows of both copies are checked afterwards.
//  2. Splitter: script_split on scripts of three shapes (many statements, one
//     long procedure body, one long quoted text) and on the INSERT script:
//     throughput of the split, peak memory of the whole process against the
//     script's size, and the time per MB of the full size over that of an
//     eighth of it (about 1.0 when the time grows linearly).
//
//   script_bench [INSERT_COUNT [ROUNDS [SPLIT_MB]]]   (100000, 5, 64)
// The driver holds no script in memory: children inherit no large pages.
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
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/script/child_usage.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bench::Fail;
using bench::Median;
using bench::Medians;
using bench::MediansOf;
using bench::RunChild;
using bench::Usage;

double SizeMb(const fs::path& file) { return static_cast<double>(fs::file_size(file)) / (1 << 20); }

// ------------------------------------------------------------------ scripts

// Writes lines made by `line(i)` until the file holds `bytes`; `head` and
// `tail` lines around them. CR LF line ends.
void WriteScript(const fs::path& file, const std::vector<std::string>& head,
                 const std::function<std::string(long)>& line, std::size_t bytes,
                 const std::vector<std::string>& tail) {
  std::ofstream out(file, std::ios::binary);
  std::size_t written = 0;
  for (const std::string& h : head) out << h << "\r\n";
  for (long i = 0; written < bytes; ++i) {
    const std::string text = line(i);
    out << text << "\r\n";
    written += text.size() + 2;
  }
  for (const std::string& t : tail) out << t << "\r\n";
  if (!out) Fail("cannot write " + file.string());
}

std::string InsertLine(long i) {
  return "INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "');";
}

// The INSERT script: `count` statements and a COMMIT.
void WriteInserts(const fs::path& file, long count) {
  std::ofstream out(file, std::ios::binary);
  for (long i = 0; i < count; ++i) out << InsertLine(i) << "\r\n";
  out << "COMMIT;\r\n";
  if (!out) Fail("cannot write " + file.string());
}

struct Shape {
  const char* name;
  std::function<void(const fs::path&, std::size_t bytes)> write;
  std::function<unsigned long long(std::size_t bytes)> statements;  // 0: not known beforehand
};

std::vector<Shape> Shapes() {
  return {
      {"many statements",
       [](const fs::path& f, std::size_t bytes) {
         WriteScript(f, {},
                     [](long i) {
                       return "INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'name; " +
                              std::to_string(i) +
                              "'); /* c */ UPDATE T SET NAME = 'x' WHERE ID = " + std::to_string(i) + ";";
                     },
                     bytes, {});
       },
       [](std::size_t) { return 0ULL; }},
      {"one procedure body",
       [](const fs::path& f, std::size_t bytes) {
         WriteScript(f, {"CREATE PROCEDURE P (I INTEGER) AS", "DECLARE X INTEGER;", "BEGIN"},
                     [](long) { return std::string("  X = X + :I; /* ; */ INSERT INTO T VALUES (:X, 'a;b');"); }, bytes,
                     {"END;", "COMMIT;"});
       },
       [](std::size_t) { return 2ULL; }},
      {"one quoted text",
       [](const fs::path& f, std::size_t bytes) {
         std::ofstream out(f, std::ios::binary);
         std::string chunk(1000, 'x');
         chunk[0] = ' ';
         out << "INSERT INTO T VALUES (1, '";
         for (std::size_t i = 0; i < bytes; i += chunk.size()) out << chunk;
         out << "');\r\nCOMMIT;\r\n";
       },
       [](std::size_t) { return 2ULL; }},
  };
}

// ------------------------------------------------------------------ figures

std::string Tool(const char* self, const char* name) { return (fs::path(self).parent_path() / name).string(); }

// The rows of table T as isql-fb sees them: count, sum of IDs, sum of name
// lengths.
std::string Rows(const fs::path& database) {
  std::string out =
      vanta::test::RunIsql(database, "SET HEADING OFF;\nSELECT COUNT(*), SUM(ID), SUM(CHAR_LENGTH(NAME)) FROM T;\n");
  std::istringstream words(out);
  std::string count, ids, lengths;
  words >> count >> ids >> lengths;
  return count + " " + ids + " " + lengths;
}

std::string ExpectedRows(long count) {
  long long ids = 0, lengths = 0;
  for (long i = 0; i < count; ++i) {
    ids += i;
    lengths += 5 + static_cast<long long>(std::to_string(i).size());
  }
  return std::to_string(count) + " " + std::to_string(ids) + " " + std::to_string(lengths);
}

void RunnerFigures(const char* self, long count, int rounds, const fs::path& work) {
  const fs::path master = work / "master.fdb";
  vanta::test::CreateFirebirdDatabase(master, 3, "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40));");
  const fs::path script = work / "inserts.sql";
  WriteInserts(script, count);
  const std::string expected = ExpectedRows(count);

  std::vector<Usage> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    // Odd rounds let isql-fb go first.
    for (int turn = 0; turn < 2; ++turn) {
      const bool runner = (turn == 0) == (round % 2 == 0);
      const fs::path copy = work / ((runner ? "runner" : "isql") + std::to_string(round) + ".fdb");
      fs::copy_file(master, copy);
      if (runner) {
        ours.push_back(RunChild({Tool(self, "script_run"), copy.string(), script.string()}, work));
      } else {
        theirs.push_back(
            RunChild({"isql-fb", "-q", "-b", "-user", "ROOT", copy.string(), "-i", script.string()}, work));
      }
      const std::string rows = Rows(copy);
      if (rows != expected)
        Fail(std::string(runner ? "runner" : "isql-fb") + ": rows " + rows + ", expected " + expected);
      fs::remove(copy);
    }
  }
  const Medians o = MediansOf(ours), t = MediansOf(theirs);
  std::printf("Runner against isql-fb: %ld INSERT statements (%.1f MB) on copies of one embedded database,\n", count,
              SizeMb(script));
  std::printf("medians of %d rounds, order alternated, rows of both sides checked\n", rounds);
  std::printf("  %-10s %9s %9s %9s\n", "", "wall s", "cpu s", "peak MB");
  std::printf("  %-10s %9.3f %9.3f %9.1f\n", "runner", o.wall, o.cpu, o.peakMb);
  std::printf("  %-10s %9.3f %9.3f %9.1f\n", "isql-fb", t.wall, t.cpu, t.peakMb);
  std::printf("  %-10s %9.2f %9.2f %9.2f   (targets: wall <= 1.0, peak <= 1.0)\n", "ratio", o.wall / t.wall,
              o.cpu / t.cpu, o.peakMb / t.peakMb);
}

struct SplitRun {
  Usage usage;
  unsigned long long statements = 0, errors = 0, checksum = 0;
  double seconds = 0;
};

SplitRun Split(const char* self, const fs::path& script, bool lines, const fs::path& work) {
  SplitRun run;
  std::vector<std::string> args = {Tool(self, "script_split")};
  if (lines) args.push_back("--lines");
  args.push_back(script.string());
  run.usage = RunChild(args, work);
  if (std::sscanf(run.usage.output.c_str(), "statements=%llu errors=%llu checksum=%llu seconds=%lf", &run.statements,
                  &run.errors, &run.checksum, &run.seconds) != 4) {
    Fail("script_split printed: " + run.usage.output);
  }
  return run;
}

// Median split of `script` over `rounds` runs; every run must agree.
struct SplitFigures {
  double seconds, peakMb, sizeMb;
};

SplitFigures SplitMedians(const char* self, const fs::path& script, bool lines, int rounds,
                          unsigned long long statements, const fs::path& work) {
  std::vector<double> seconds, peak;
  SplitRun first;
  for (int round = 0; round < rounds; ++round) {
    SplitRun run = Split(self, script, lines, work);
    if (round == 0) first = run;
    if (run.errors != 0 || run.statements != first.statements || run.checksum != first.checksum ||
        (statements != 0 && run.statements != statements)) {
      Fail("script_split on " + script.filename().string() + ": " + run.usage.output);
    }
    seconds.push_back(run.seconds);
    peak.push_back(run.usage.peakMb);
  }
  return {Median(seconds), Median(peak), SizeMb(script)};
}

void SplitterFigures(const char* self, long count, int rounds, std::size_t megabytes, const fs::path& work) {
  const fs::path empty = work / "empty.sql";
  std::ofstream(empty, std::ios::binary).flush();
  const double baseline = SplitMedians(self, empty, false, rounds, 0, work).peakMb;
  std::printf("\nSplitter (script_split, whole process; the split timed inside), medians of %d runs,\n", rounds);
  std::printf("statement counts and checksums of all runs checked; an empty script peaks at %.1f MB.\n", baseline);
  std::printf("file: the splitter reads the file as it goes; lines: the file is loaded into the runner's line\n");
  std::printf("list first (as the wait window hands it over), then split; growth: time per MB at full size\n");
  std::printf("over that at an eighth (1.0 = linear)\n");
  std::printf("  %-20s %8s %9s %10s %9s %10s %7s\n", "shape", "size MB", "file MB/s", "peak/size", "lines MB/s",
              "peak/size", "growth");
  auto row = [&](const char* name, const fs::path& script, unsigned long long statements, double growth) {
    const SplitFigures f = SplitMedians(self, script, false, rounds, statements, work);
    const SplitFigures l = SplitMedians(self, script, true, rounds, statements, work);
    const std::string growthText = growth > 0 ? std::to_string(growth).substr(0, 4) : "-";
    std::printf("  %-20s %8.1f %9.0f %10.2f %9.0f %10.2f %7s\n", name, f.sizeMb, f.sizeMb / f.seconds,
                f.peakMb / f.sizeMb, l.sizeMb / l.seconds, l.peakMb / l.sizeMb, growthText.c_str());
  };
  for (const Shape& shape : Shapes()) {
    const fs::path small = work / "small.sql", large = work / "large.sql";
    shape.write(small, (megabytes << 20) / 8);
    shape.write(large, megabytes << 20);
    const SplitFigures s = SplitMedians(self, small, false, rounds, shape.statements((megabytes << 20) / 8), work);
    const SplitFigures l = SplitMedians(self, large, false, rounds, shape.statements(megabytes << 20), work);
    row(shape.name, large, shape.statements(megabytes << 20), (l.seconds / l.sizeMb) / (s.seconds / s.sizeMb));
    fs::remove(small);
    fs::remove(large);
  }
  const fs::path inserts = work / "inserts.sql";
  WriteInserts(inserts, count);
  row("INSERT script", inserts, static_cast<unsigned long long>(count) + 1, 0);
  std::printf("  (targets: at least 250 MB/s; peak at most 2.0 times the size)\n");
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  const int rounds = std::max(5, argc > 2 ? std::atoi(argv[2]) : 5);
  const std::size_t megabytes = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 64;
  vanta::test::UseProcessFirebirdLock();
  vanta::test::TempDir work;
  RunnerFigures(argv[0], count, rounds, work.path());
  SplitterFigures(argv[0], count, rounds, megabytes, work.path());
  return 0;
}
