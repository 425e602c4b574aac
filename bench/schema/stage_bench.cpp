// The schema stage as the program runs it against isql-fb, every side a
// whole process measured with wait4 (bench/script/child_usage.h), each on a
// fresh copy of one embedded database (dialect 1, as a store's):
//  1. SCRIPT_COUNT released scripts of one INSERT each: the stage
//     (schema_stage_run: catalogue on MariaDB, the database's lock, its
//     tables, the history and resumption, VERSAO) against isql-fb running
//     the same scripts one after another from files, a COMMIT after each.
//  2. One script of many INSERT statements of LONG_MIB MiB through the same
//     two: time, and the stage's peak memory against the script's size.
// Medians of ROUNDS rounds; the two sides take turns in going first; the
// rows of every copy are checked after each run.
//   stage_bench STAGE_RUN [SCRIPT_COUNT [ROUNDS [LONG_MIB]]]   (10000, 3, 200)
// Needs the MariaDB server of VANTA_MARIADB_ENV (bench/schema/run.sh).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/script/child_usage.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bench::Fail;
using bench::Medians;
using bench::MediansOf;
using bench::RunChild;
using bench::Usage;

std::string InsertLine(long i) {
  return "INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "');";
}

// `text` inside a MariaDB string literal (it holds no backslash).
std::string Quoted(const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted;
}

std::string Version(long i) {
  char text[24];
  std::snprintf(text, sizeof text, "%06ld", i + 1);
  return text;
}

// Rows, distinct keys and the highest key of table T, as isql-fb reads
// them (sums overflow in dialect 1).
std::string Rows(const fs::path& database) {
  std::istringstream words(
      vanta::test::RunIsql(database, "SET HEADING OFF;\nSELECT COUNT(*), COUNT(DISTINCT ID), MAX(ID) FROM T;\n"));
  std::string count, distinct, highest;
  words >> count >> distinct >> highest;
  return count + " " + distinct + " " + highest;
}

std::string ExpectedRows(long count) {
  return std::to_string(count) + " " + std::to_string(count) + " " + std::to_string(count - 1);
}

struct Side {
  std::vector<Usage> stage, isql;
};

// Runs both sides `rounds` times on copies of `master`, in turns.
Side Compare(const fs::path& master, const std::string& expected, int rounds, const fs::path& work,
             const std::vector<std::string>& stageArgs, const fs::path& stageDatabase,
             const std::vector<std::string>& isqlArgsBeforeDatabase) {
  Side side;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool stage = (turn == 0) == (round % 2 == 0);
      const fs::path copy = stage ? stageDatabase : work / "isql.fdb";
      fs::remove(copy);
      fs::copy_file(master, copy);
      if (stage) {
        side.stage.push_back(RunChild(stageArgs, work));
      } else {
        std::vector<std::string> args = isqlArgsBeforeDatabase;
        args.push_back(copy.string());
        side.isql.push_back(RunChild(args, work));
      }
      const std::string rows = Rows(copy);
      if (rows != expected) Fail(std::string(stage ? "stage" : "isql-fb") + ": rows " + rows + ", expected " + expected);
      fs::remove(copy);
    }
  }
  return side;
}

void PrintSides(const Side& side) {
  const Medians s = MediansOf(side.stage), t = MediansOf(side.isql);
  std::printf("  %-10s %9s %9s %9s\n", "", "wall s", "cpu s", "peak MB");
  std::printf("  %-10s %9.3f %9.3f %9.1f\n", "stage", s.wall, s.cpu, s.peakMb);
  std::printf("  %-10s %9.3f %9.3f %9.1f\n", "isql-fb", t.wall, t.cpu, t.peakMb);
  std::printf("  %-10s %9.2f %9.2f %9.2f\n", "ratio", s.wall / t.wall, s.cpu / t.cpu, s.peakMb / t.peakMb);
}

void ManyScripts(const std::string& stageRun, vanta::test::CatalogueFixture& catalogue, long count, int rounds,
                 const fs::path& master, const fs::path& work) {
  const fs::path scripts = work / "scripts";
  fs::create_directories(scripts);
  std::ofstream all(work / "all.sql", std::ios::binary);
  std::string rows;
  for (long i = 0; i < count; ++i) {
    const fs::path file = scripts / (Version(i) + ".sql");
    std::ofstream(file, std::ios::binary) << InsertLine(i) << "\r\n";
    all << "INPUT '" << file.string() << "';\nCOMMIT;\n";
    rows += std::string(rows.empty() ? "" : ",") + "('LUMOFILIAIS','" + Version(i) + "',CURDATE(),'" +
            Quoted(InsertLine(i)) + "','S')";
    if (rows.size() > 500000 || i + 1 == count) {
      vanta::test::RunMariadbSql("INSERT INTO scripts (programa, versao, data, texto, liberado) VALUES " + rows + ";",
                                 catalogue.database());
      rows.clear();
    }
  }
  all.close();
  const fs::path database = work / "LOJA.fdb";
  catalogue.AddCompanyAlias("LOJA", database.string());
  const Side side = Compare(master, ExpectedRows(count), rounds, work, {stageRun, "F:LOJA"}, database,
                            {"isql-fb", "-q", "-b", "-user", "ROOT", "-i", (work / "all.sql").string()});
  std::printf("1. %ld released scripts of one INSERT each, on a database without the stage's tables;\n", count);
  std::printf("   stage (catalogue, lock, tables, history, VERSAO) against isql-fb (INPUT each file; COMMIT;)\n");
  std::printf("   medians of %d rounds, order alternated, rows checked\n", rounds);
  PrintSides(side);
  std::printf("  per script: stage %.2f ms, isql-fb %.2f ms   (target: wall ratio <= 1.2)\n",
              MediansOf(side.stage).wall * 1000 / count, MediansOf(side.isql).wall * 1000 / count);
}

void LongScript(const std::string& stageRun, vanta::test::CatalogueFixture& catalogue, std::size_t mebibytes,
                int rounds, const fs::path& master, const fs::path& work) {
  const fs::path text = work / "long.sql";
  long count = 0;
  {
    std::ofstream out(text, std::ios::binary);
    std::size_t written = 0;
    for (; written < (mebibytes << 20); ++count) {
      const std::string line = InsertLine(count) + "\r\n";
      out << line;
      written += line.size();
    }
  }
  const double size = static_cast<double>(fs::file_size(text)) / (1 << 20);
  const fs::path isqlScript = work / "long_isql.sql";
  fs::copy_file(text, isqlScript);
  std::ofstream(isqlScript, std::ios::binary | std::ios::app) << "COMMIT;\r\n";
  vanta::test::RunMariadbSql("SET GLOBAL max_allowed_packet = 1073741824;");
  vanta::test::RunMariadbSql("ALTER TABLE scripts MODIFY texto LONGTEXT NOT NULL;\n"
                             "INSERT INTO scripts (programa, versao, data, texto, liberado) VALUES "
                             "('LUMOMATRIZ', '000001', CURDATE(), LOAD_FILE('" +
                                 text.string() + "'), 'S');",
                             catalogue.database());
  const fs::path database = work / "LONGA.fdb";
  catalogue.AddCompanyAlias("LONGA", database.string());
  const Side side = Compare(master, ExpectedRows(count), rounds, work, {stageRun, "M:LONGA"}, database,
                            {"isql-fb", "-q", "-b", "-user", "ROOT", "-i", isqlScript.string()});
  std::printf("\n2. one script of %ld INSERT statements, %.1f MiB, through the stage and isql-fb\n", count, size);
  std::printf("   medians of %d rounds, order alternated, rows checked\n", rounds);
  PrintSides(side);
  std::printf("  stage peak / script size: %.2f   (targets: wall ratio <= 1.2, peak/size <= 2.0)\n",
              MediansOf(side.stage).peakMb / size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: stage_bench STAGE_RUN [SCRIPT_COUNT [ROUNDS [LONG_MIB]]]");
  const std::string stageRun = argv[1];
  const long count = argc > 2 ? std::atol(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::size_t mebibytes = argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : 200;
  vanta::test::UseProcessFirebirdLock();
  vanta::test::TempDir work;
  vanta::test::ScopedCurrentDir cwd(work.path());
  vanta::test::CatalogueFixture catalogue;
  const fs::path master = work.path() / "master.fdb";
  vanta::test::CreateFirebirdDatabase(master, 1, "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40));");
  if (count > 0) ManyScripts(stageRun, catalogue, count, rounds, master, work.path());
  if (mebibytes > 0) LongScript(stageRun, catalogue, mebibytes, rounds, master, work.path());
  return 0;
}
