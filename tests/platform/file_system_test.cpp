#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>

#include "platform/wildcard.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::TempDir;

TEST(Wildcard, FollowsWindowsRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"SCRIPT_ERRO2.TXT", "SCRIPT_ERRO*.*", true},
      {"script_erro1.txt", "SCRIPT_ERRO*.*", true},
      {"SCRIPT_ERRO_OLD", "SCRIPT_ERRO*.*", true},  // no dot: "*.*" still matches
      {"SCRIPT_ERR.TXT", "SCRIPT_ERRO*.*", false},
      {"Tecelo", "*.*", true},
      {"a.rar", "*.exe", false},
      {"PROG.EXE", "*.exe", true},
      {"sub.dir.exe", "*.exe", true},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

class FileSystemTest : public ::testing::Test {
 protected:
  FileSystem& files_ = RealFileSystem();
  TempDir prefix_;
  TempDir work_;
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
  ScopedCurrentDir cwd_{work_.path()};
};

TEST_F(FileSystemTest, FindsFilesAndFoldersButNotHiddenNamesOrOtherFolders) {
  work_.Write("SCRIPT_ERRO2.TXT", "a");
  work_.Write("script_erro1.txt", "b");
  fs::create_directory(work_.path() / "SCRIPT_ERRO_OLD");
  work_.Write(".SCRIPT_ERRO3.TXT", "hidden");
  work_.Write("outra/SCRIPT_ERRO4.TXT", "elsewhere");
  work_.Write("Tecelo.exe", "x");
  std::vector<std::string> names = files_.FindNames("SCRIPT_ERRO*.*");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SCRIPT_ERRO2.TXT", "SCRIPT_ERRO_OLD", "script_erro1.txt"}));
}

TEST_F(FileSystemTest, AFolderIsNotAFile) {
  fs::create_directory(work_.path() / "Tecelo.exe");
  EXPECT_FALSE(files_.FileExists("Tecelo.exe"));
  EXPECT_FALSE(files_.DeleteFile("Tecelo.exe"));
  EXPECT_FALSE(files_.FileAge("Tecelo.exe").has_value());
  EXPECT_TRUE(fs::is_directory(work_.path() / "Tecelo.exe"));
}

TEST_F(FileSystemTest, CopyKeepsTheTargetWhenAskedToFailIfItExists) {
  work_.Write("Tecelo.exe", "new");
  work_.Write("Tecelo.old", "old backup");
  EXPECT_FALSE(files_.CopyFile("Tecelo.exe", "Tecelo.old", true));
  std::ifstream kept(work_.path() / "Tecelo.old");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(content, "old backup");
  EXPECT_TRUE(files_.CopyFile("Tecelo.exe", "Tecelo.old", false));
  EXPECT_TRUE(files_.DeleteFile("Tecelo.old"));
  EXPECT_TRUE(files_.CopyFile("Tecelo.exe", ".\\Tecelo.old", true));
  EXPECT_EQ(fs::file_size(work_.path() / "Tecelo.old"), 3u);
  EXPECT_FALSE(files_.CopyFile("Missing.exe", "Other.old", true));
}

TEST_F(FileSystemTest, DatesKeepTwoSecondResolution) {
  work_.Write("a.rar", "x");
  struct Case {
    DateTimeParts set;
    DateTimeParts read;
  } cases[] = {
      {{2026, 3, 5, 10, 15, 40}, {2026, 3, 5, 10, 15, 40}},
      {{2026, 3, 5, 10, 15, 59}, {2026, 3, 5, 10, 15, 58}},
      {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{2107, 12, 31, 23, 59, 59}, {2107, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(files_.SetFileDate("a.rar", EncodeDateTime(c.set)));
    std::optional<DateTime> age = files_.FileAge("a.rar");
    ASSERT_TRUE(age.has_value());
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", *age),
              FormatDateTime("dd/mm/yyyy hh:nn:ss", EncodeDateTime(c.read)));
  }
}

TEST_F(FileSystemTest, DatesOutsideTheDosRangeAreRefusedSilently) {
  work_.Write("a.rar", "x");
  ASSERT_TRUE(files_.SetFileDate("a.rar", EncodeDateTime({2026, 3, 5, 10, 0, 0})));
  for (DateTimeParts outside : {DateTimeParts{1979, 12, 31, 23, 59, 58}, DateTimeParts{2108, 1, 1}}) {
    EXPECT_FALSE(files_.SetFileDate("a.rar", EncodeDateTime(outside)));
  }
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", *files_.FileAge("a.rar")), "05/03/2026 10:00");
  EXPECT_FALSE(files_.SetFileDate("missing.rar", EncodeDateTime({2026, 3, 5})));
}

}  // namespace
}  // namespace vanta
