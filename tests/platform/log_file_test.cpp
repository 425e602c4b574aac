/*
 * Tests LogFile. Append writes one line per record and creates the file if needed. Once the file
 * has reached its size limit, the next Append first moves it to ".1", replacing any older ".1", so
 * at most one previous file is kept. Failures return false and leave the path and the system's
 * text in LastError. A forked two-writer test checks that concurrent appends never mix within a
 * line.
 */
#include "platform/log_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as written, so newlines can be compared.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits on '\n' without keeping it; a final line with no newline is still returned.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogFileTest, AppendsOneLinePerRecordAndCreatesTheFile) {
  test::TempDir dir;
  LogFile log(dir.path() / "VantaUpdate.log");
  EXPECT_TRUE(log.Append("primeiro"));
  EXPECT_TRUE(LogFile(dir.path() / "VantaUpdate.log").Append("segundo"));  // another run, later
  EXPECT_EQ(ReadAll(dir.path() / "VantaUpdate.log"), "primeiro\nsegundo\n");
  EXPECT_EQ(log.LastError(), "");
}

TEST(LogFileTest, AFileAtTheLimitBecomesThePreviousOneAndOnlyOneIsKept) {
  test::TempDir dir;
  const fs::path file = dir.path() / "VantaUpdate.log";
  LogFile log(file, 20);
  EXPECT_TRUE(log.Append("0123456789"));  // 11 bytes
  EXPECT_TRUE(log.Append("abcdefghi"));   // 21 bytes: at the limit after this one
  // Crossing the limit does not rotate by itself; only the next Append does.
  EXPECT_FALSE(fs::exists(dir.path() / "VantaUpdate.log.1"));
  EXPECT_TRUE(log.Append("nova"));
  EXPECT_EQ(ReadAll(dir.path() / "VantaUpdate.log.1"), "0123456789\nabcdefghi\n");
  EXPECT_EQ(ReadAll(file), "nova\n");
  // "nova\n" is 5 bytes, and this 20-byte line brings the file to 25, over the 20 limit.
  EXPECT_TRUE(log.Append("0123456789012345678"));  // 25 bytes now
  EXPECT_TRUE(log.Append("terceira"));
  EXPECT_EQ(ReadAll(dir.path() / "VantaUpdate.log.1"), "nova\n0123456789012345678\n");  // the older one replaced
  EXPECT_EQ(ReadAll(file), "terceira\n");
  EXPECT_FALSE(fs::exists(dir.path() / "VantaUpdate.log.2"));
  // Only the log and its one previous file remain in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(LogFileTest, AFolderWhereNothingCanBeWrittenFailsWithTheFileAndTheReason) {
  test::TempDir dir;
  // A folder in the log's place: the file cannot be opened, whoever runs the test.
  fs::create_directory(dir.path() / "VantaUpdate.log");
  LogFile log(dir.path() / "VantaUpdate.log");
  EXPECT_FALSE(log.Append("linha"));
  // The message is the path, ": ", and the system's text.
  EXPECT_EQ(log.LastError(), (dir.path() / "VantaUpdate.log").string() + ": Acesso negado.");
  LogFile missing(dir.path() / "sem-pasta" / "VantaUpdate.log");
  EXPECT_FALSE(missing.Append("linha"));
  // The text is searched for rather than compared whole, and it is expected in Windows-1252 bytes.
  EXPECT_NE(missing.LastError().find("O sistema não pode encontrar o arquivo especificado."_cp1252), std::string::npos)
      << missing.LastError();
}

// Two processes append long records at once, rotating a small file many times:
// every line of what is left is one whole record, and with room enough
// nothing is lost.
TEST(LogFileTest, TwoProcessesAppendingAtOnceNeverInterleaveWithinALine) {
  // rotateAt is the size limit given to each writer, and everyRecordKept says whether all 4000
  // records must survive.
  struct Case {
    std::uint64_t rotateAt;
    bool everyRecordKept;
  };
  // The first limit leaves room for every record. The second forces many rotations: each record is
  // 303 to 306 bytes with its newline, about 1.2 MB over both writers against 64 KiB, so older
  // files are replaced and records lost.
  for (const Case c : {Case{kLogRotateBytes * 64, true}, Case{64 * 1024, false}}) {
    test::TempDir dir;
    const fs::path file = dir.path() / "VantaUpdate.log";
    constexpr int kRecords = 2000;
    // Runs in the child and leaves through _exit, which skips the test framework's exit handlers;
    // a failed Append gives exit status 1.
    auto writer = [&](char mark) {
      LogFile log(file, c.rotateAt);
      const std::string body(300, mark);
      for (int i = 0; i < kRecords; ++i) {
        if (!log.Append(std::string(1, mark) + std::to_string(i) + ":" + body)) _exit(1);
      }
      _exit(0);
    };
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = ::fork();
      ASSERT_GE(children[i], 0);
      // The child never returns from writer, so only the parent goes on to fork the second writer.
      if (children[i] == 0) writer(i == 0 ? 'a' : 'b');
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines = Lines(file);
    // The previous file is put before the current one so both are checked line by line.
    if (fs::exists(dir.path() / "VantaUpdate.log.1")) {
      const std::vector<std::string> older = Lines(dir.path() / "VantaUpdate.log.1");
      lines.insert(lines.begin(), older.begin(), older.end());
    }
    int seen[2] = {0, 0};
    for (const std::string& line : lines) {
      ASSERT_FALSE(line.empty());
      const char mark = line[0];
      ASSERT_TRUE(mark == 'a' || mark == 'b') << line.substr(0, 40);
      const std::size_t colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << line.substr(0, 40);
      // The whole payload must be 300 copies of the line's own mark; any byte from the other
      // writer breaks this.
      EXPECT_EQ(line.substr(colon + 1), std::string(300, mark)) << "a record cut by another";
      ++seen[mark - 'a'];
    }
    if (c.everyRecordKept) {
      EXPECT_EQ(seen[0], kRecords);
      EXPECT_EQ(seen[1], kRecords);
    } else {
      // Rotation waits for the next Append, so the file may exceed the limit by one record; 400
      // bytes covers the largest, 306.
      EXPECT_LE(fs::file_size(file), c.rotateAt + 400);
    }
  }
}

}  // namespace
}  // namespace vanta
