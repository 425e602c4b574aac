// Side-by-side figures for schema scripts:
//  1. the splitter on scripts of growing size (many statements, one long
//     procedure body, one long quoted text): the time per megabyte of the
//     larger script over that of the smaller one stays near 1 when the
//     splitting time grows linearly with the script;
//  2. the runner against isql-fb on copies of one embedded database, both
//     running the same script of INSERT statements: our time over isql's.
//
//   script_bench [INSERT_COUNT]   (default 100000)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "schema/ib_database.h"
#include "schema/ib_script.h"
#include "schema/ib_sql_parser.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t Bytes(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  return total;
}

// Best of five splits of `lines`, in seconds.
double SplitSeconds(const std::vector<std::string>& lines, std::size_t& statements) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    vanta::TIBSQLParser parser;
    statements = 0;
    parser.OnParse = [&](vanta::TIBSQLParser&, vanta::TIBParseKind, const std::string&) { ++statements; };
    parser.SetScript(lines);
    best = std::min(best, Seconds([&] { parser.Execute(); }));
  }
  return best;
}

std::vector<std::string> ManyStatements(std::size_t megabytes) {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (int i = 0; bytes < megabytes << 20; ++i) {
    lines.push_back("INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'name; " + std::to_string(i) +
                    "'); /* c */ UPDATE T SET NAME = 'x' WHERE ID = " + std::to_string(i) + ";");
    bytes += lines.back().size() + 2;
  }
  return lines;
}

std::vector<std::string> OneBody(std::size_t megabytes) {
  std::vector<std::string> lines = {"CREATE PROCEDURE P (I INTEGER) AS", "DECLARE X INTEGER;", "BEGIN"};
  std::size_t bytes = 0;
  while (bytes < megabytes << 20) {
    lines.push_back("  X = X + :I; /* ; */ INSERT INTO T VALUES (:X, 'a;b');");
    bytes += lines.back().size() + 2;
  }
  lines.push_back("END;");
  lines.push_back("COMMIT;");
  return lines;
}

std::vector<std::string> OneLongText(std::size_t megabytes) {
  std::string line = "INSERT INTO T VALUES (1, '";
  line.append(megabytes << 20, 'x');
  for (std::size_t i = 100; i < line.size(); i += 1000) line[i] = ' ';
  line += "');";
  return {line, "COMMIT;"};
}

void SplitterFigures() {
  // Freed memory stays with the process, so that the first touch of fresh
  // pages (which the larger scripts would pay more often) does not blur the
  // figures; each size is split once before it is measured.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::printf("Splitter: seconds per MB of the larger script over the smaller (linear: about 1.0)\n");
  struct Shape {
    const char* name;
    std::vector<std::string> (*make)(std::size_t);
    std::size_t small, large;
  } shapes[] = {{"many statements", ManyStatements, 4, 32},
                {"one procedure body", OneBody, 1, 8},
                {"one quoted text", OneLongText, 4, 32}};
  for (const Shape& shape : shapes) {
    std::vector<double> perMb;
    std::printf("  %-20s", shape.name);
    for (std::size_t mb : {shape.small, shape.large}) {
      auto lines = shape.make(mb);
      std::size_t statements = 0;
      SplitSeconds(lines, statements);
      double seconds = SplitSeconds(lines, statements);
      double size = static_cast<double>(Bytes(lines)) / (1 << 20);
      perMb.push_back(seconds / size);
      std::printf(" %6.1f MB %8.4f s (%zu statements)", size, seconds, statements);
    }
    std::printf("  ratio %.2f\n", perMb[1] / perMb[0]);
  }
}

double RunnerSeconds(const std::filesystem::path& database, const std::vector<std::string>& lines) {
  return Seconds([&] {
    vanta::TIBDatabase db;
    vanta::TIBTransaction transaction;
    db.SetDatabaseName(database.string());
    db.Params() = {"user_name=ROOT"};
    db.SetDefaultTransaction(&transaction);
    db.Open();
    vanta::TIBScript script;
    script.SetDatabase(&db);
    script.SetTransaction(&transaction);
    script.SetScript(lines);
    script.Execute();
    db.Close();
  });
}

double IsqlSeconds(const std::filesystem::path& database, const std::filesystem::path& scriptFile) {
  return Seconds([&] {
    vanta::test::RunClientProgram(
        {"isql-fb", "-q", "-b", "-user", "ROOT", database.string(), "-i", scriptFile.string()});
  });
}

void RunnerFigures(int count) {
  vanta::test::UseProcessFirebirdLock();
  vanta::test::TempDir dir;
  const auto master = dir.path() / "master.fdb";
  vanta::test::CreateFirebirdDatabase(master, 3, "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40));");
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back("INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) +
                    "');");
  }
  lines.push_back("COMMIT;");
  const auto scriptFile = dir.path() / "inserts.sql";
  {
    std::ofstream out(scriptFile, std::ios::binary);
    for (const auto& line : lines) out << line << "\r\n";
  }
  // Alternate the two, each on a fresh copy, and keep the best of each.
  double ours = 1e30, theirs = 1e30;
  for (int round = 0; round < 2; ++round) {
    for (const char* who : {"ours", "isql"}) {
      auto copy = dir.path() / (std::string(who) + std::to_string(round) + ".fdb");
      std::filesystem::copy_file(master, copy);
      if (who[0] == 'o') {
        ours = std::min(ours, RunnerSeconds(copy, lines));
      } else {
        theirs = std::min(theirs, IsqlSeconds(copy, scriptFile));
      }
      auto check = vanta::test::RunIsql(copy, "SET HEADING OFF;\nSELECT COUNT(*) FROM T;\n");
      if (std::stol(check.substr(check.find_first_not_of(" \r\n"))) != count) {
        std::fprintf(stderr, "%s: wrong row count: %s\n", who, check.c_str());
        std::exit(1);
      }
    }
  }
  std::printf("Runner vs isql-fb, %d INSERT statements on copies of one database:\n", count);
  std::printf("  runner %.3f s, isql-fb %.3f s, ratio %.2f (target: at most 1.0)\n", ours, theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  SplitterFigures();
  RunnerFigures(count);
  return 0;
}
