#include "schema/failed_script.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ReplaceCase {
  const char* text;
  const char* find;
  const char* replacement;
  const char* expected;
};

TEST(ReplaceCharTest, ReplacesEveryMatchingCharacter) {
  const ReplaceCase cases[] = {
      {"07/12/2026", "/", "-", "07-12-2026"},
      {"03:45:12", ":", "-", "03-45-12"},
      {"a/b/", "/", "--", "a--b--"},
      {"a/b", "/", "", "ab"},
      {"", "/", "-", ""},
      {"A:B", "a", "x", "A:B"},       // exact comparison: case counts
      {"a::b", "::", "x", "a::b"},    // a find of two characters matches nothing
      {"\xC7\xC3O", "\xC3", "A", "\xC7" "AO"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceChar(c.text, c.find, c.replacement), c.expected) << c.text << " / " << c.find;
  }
}

TEST(FailedScriptFileNameTest, DayFirstDateAndTwentyFourHourTime) {
  const DateTime when = EncodeDateTime({2026, 12, 7, 3, 45, 12, 0});
  EXPECT_EQ(FailedScriptFileName(when, "M-LOJA1"), "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");
  const DateTime evening = EncodeDateTime({2025, 1, 31, 23, 5, 9, 999});
  EXPECT_EQ(FailedScriptFileName(evening, "P-FOLHA"), "SCRIPT_ERRO_DT_31-01-2025_HR_23-05-09 P-FOLHA.TXT");
}

class SavedFileTest : public testing::Test {
 protected:
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(SavedFileTest, HeaderMessageLinesAndScriptWithCrLf) {
  std::vector<std::string> lines = {"CREATE TABLE T (A INTEGER);", " ", "INSERT INTO T VALUES (1); /* A\xC7\xC3O */"};
  EXPECT_EQ(WriteFailedScript(lines, "Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 1", "M-LOJA1",
                              EncodeDateTime({2026, 12, 7, 3, 45, 12, 0})),
            "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");

  EXPECT_EQ(ReadBytes(dir_.path() / "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT"),
            "/* ERRO: \r\n"
            " \r\n"
            "Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 1\r\n"
            " \r\n"
            ".....  */\r\n"
            " \r\n"
            "CREATE TABLE T (A INTEGER);\r\n"
            " \r\n"
            "INSERT INTO T VALUES (1); /* A\xC7\xC3O */\r\n");
}

TEST_F(SavedFileTest, ScriptWithoutLinesGivesTheSixHeaderLines) {
  std::vector<std::string> lines;
  InsertErrorHeader(lines, "erro");
  SaveLinesToFile("x.TXT", lines);
  EXPECT_EQ(ReadBytes(dir_.path() / "x.TXT"), "/* ERRO: \r\n \r\nerro\r\n \r\n.....  */\r\n \r\n");
}

TEST_F(SavedFileTest, ReplacesAFileOfTheSameName) {
  dir_.Write("x.TXT", std::string(5000, 'z'));
  SaveLinesToFile("x.TXT", {"a"});
  EXPECT_EQ(ReadBytes(dir_.path() / "x.TXT"), "a\r\n");
}

TEST_F(SavedFileTest, FileThatCannotBeCreatedRaisesNamingIt) {
  try {
    SaveLinesToFile("no_such_folder\\x.TXT", {"a"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.Message().find("no_such_folder\\x.TXT"), std::string::npos) << e.Message();
  }
}

TEST_F(SavedFileTest, ListFilesFindsFilesAndFoldersOfTheCurrentFolderInCaseInsensitiveOrder) {
  dir_.Write("SCRIPT_ERRO2.TXT", "");
  dir_.Write("script_erro1.txt", "");
  dir_.Write("other.txt", "");
  dir_.Write("sub/SCRIPT_ERRO0.TXT", "");
  std::filesystem::create_directory(dir_.path() / "SCRIPT_ERRO_OLD");

  std::vector<std::string> names = {"SCRIPT_ERRO3.TXT"};  // kept, and sorted with the rest
  ListFiles(RealFileSystem(), kFailedScriptMask, names);
  EXPECT_EQ(names, (std::vector<std::string>{"script_erro1.txt", "SCRIPT_ERRO2.TXT", "SCRIPT_ERRO3.TXT",
                                             "SCRIPT_ERRO_OLD"}));
}

TEST_F(SavedFileTest, ListFilesOfAFolderWithoutSavedScriptsIsEmpty) {
  dir_.Write("sub/SCRIPT_ERRO1.TXT", "");
  std::vector<std::string> names;
  ListFiles(RealFileSystem(), kFailedScriptMask, names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace vanta
