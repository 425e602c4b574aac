/*
 * Tests the FileSystem layer. MatchesMask follows Windows wildcard rules. RealFileSystem resolves
 * Windows-style relative paths in the current folder, which the fixture sets to work_, with the
 * prefix pointed at its own empty folder. The tests cover name search, file-versus-folder checks,
 * copying, DOS-resolution dates, bounded reads, atomic writes, created files, content comparison,
 * and folder trees that never follow links. HostFileSystem takes host paths exactly as given.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/wildcard.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::TempDir;

// Matching ignores letter case. "?" takes exactly one character, "*" takes any run including dots,
// and "*.*" also matches a name without a dot.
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
  // Name and mask are streamed to identify a failing row.
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// Member order matters: both temporary folders exist before env_ and cwd_ use their paths. cwd_ is
// destroyed first, so the old current folder returns before work_ is removed.
class FileSystemTest : public ::testing::Test {
 protected:
  FileSystem& files_ = RealFileSystem();
  TempDir prefix_;
  TempDir work_;
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
  ScopedCurrentDir cwd_{work_.path()};
};

// Only the current folder is searched, in any letter case. Folders are listed, names starting with
// a dot are skipped, and subfolders are not entered.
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

// A folder with a file's name is not a file to FileExists, DeleteFile or FileAge, and DeleteFile
// leaves it in place.
TEST_F(FileSystemTest, AFolderIsNotAFile) {
  fs::create_directory(work_.path() / "Tecelo.exe");
  EXPECT_FALSE(files_.FileExists("Tecelo.exe"));
  EXPECT_FALSE(files_.DeleteFile("Tecelo.exe"));
  EXPECT_FALSE(files_.FileAge("Tecelo.exe").has_value());
  EXPECT_TRUE(fs::is_directory(work_.path() / "Tecelo.exe"));
}

// The third argument refuses to overwrite an existing target, which then keeps its contents. A
// ".\" prefix names the current folder, and a missing source fails.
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

// DOS times keep even seconds only, so an odd second is read back one lower: 59 becomes 58. Both
// ends of the range are accepted.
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

// Dates outside the range return false without throwing, and leave the earlier date in place; a
// missing file also returns false.
TEST_F(FileSystemTest, DatesOutsideTheDosRangeAreRefusedSilently) {
  work_.Write("a.rar", "x");
  ASSERT_TRUE(files_.SetFileDate("a.rar", EncodeDateTime({2026, 3, 5, 10, 0, 0})));
  for (DateTimeParts outside : {DateTimeParts{1979, 12, 31, 23, 59, 58}, DateTimeParts{2108, 1, 1}}) {
    EXPECT_FALSE(files_.SetFileDate("a.rar", EncodeDateTime(outside)));
  }
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", *files_.FileAge("a.rar")), "05/03/2026 10:00");
  EXPECT_FALSE(files_.SetFileDate("missing.rar", EncodeDateTime({2026, 3, 5})));
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// ReadFile returns 0 or an errno value and reads at most the given number of bytes, so 5 gives
// "Alias". The name matches in any case. The output is replaced, never appended to, and is emptied
// for a folder or FIFO, which are refused without blocking.
TEST_F(FileSystemTest, ReadFileRefusesWhatIsNoFileWithoutBlocking) {
  work_.Write("Tecelo.INI", "Alias da loja:LOJA1\r\nX=1\r\n");
  fs::create_directory(work_.path() / "pasta");
  ASSERT_EQ(::mkfifo((work_.path() / "fila").c_str(), 0644), 0);
  std::string content = "stale";
  EXPECT_EQ(files_.ReadFile("Tecelo.INI", content, 5), 0);
  EXPECT_EQ(content, "Alias");
  EXPECT_EQ(files_.ReadFile("tecelo.ini", content, SIZE_MAX), 0);
  EXPECT_EQ(content, "Alias da loja:LOJA1\r\nX=1\r\n");
  for (const char* notAFile : {"pasta", "fila"}) {
    EXPECT_EQ(files_.ReadFile(notAFile, content, SIZE_MAX), kNotARegularFile) << notAFile;
    EXPECT_EQ(content, "") << notAFile;
  }
  EXPECT_EQ(files_.ReadFile("missing.sql", content, SIZE_MAX), ENOENT);
}

TEST_F(FileSystemTest, WholeFileWriteReplacesOrLeavesEverythingAsItWas) {
  work_.Write("x.TXT", "old");
  // Writing over an existing file returns 0 and replaces its contents.
  EXPECT_EQ(files_.WriteFileAtomically("x.TXT", "new"), 0);
  EXPECT_EQ(Contents(work_.path() / "x.TXT"), "new");
  fs::create_directory(work_.path() / "pasta.TXT");
  EXPECT_EQ(files_.WriteFileAtomically("pasta.TXT", "new"), EISDIR);
  // Backslashes separate folders, and a missing folder gives ENOENT.
  EXPECT_EQ(files_.WriteFileAtomically("no_such_folder\\x.TXT", "new"), ENOENT);
  // Failed writes leave no temporary file behind, so the folder still holds just these two names.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pasta.TXT", "x.TXT"}));
}

// CreateFile empties an existing file, and Truncate shortens what was written. After Finish the
// file holds exactly the bytes left. On failure it returns null and sets error.
TEST_F(FileSystemTest, CreatedFileHoldsWhatWasWrittenOnceFinished) {
  work_.Write("a.rar.baixando", "an older, longer partial copy");
  int error = -1;
  std::unique_ptr<WritableFile> file = files_.CreateFile("a.rar.baixando", error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Size(), 0);
  EXPECT_EQ(file->Write("abcdef", 6), 0);
  EXPECT_EQ(file->Truncate(4), 0);
  EXPECT_EQ(file->Size(), 4);
  EXPECT_EQ(file->Finish(), 0);
  EXPECT_EQ(Contents(work_.path() / "a.rar.baixando"), "abcd");
  EXPECT_FALSE(files_.CreateFile("no_such_folder\\a.rar", error));
  EXPECT_EQ(error, ENOENT);
}

// The files are equal up to the very last byte, so the whole content must be compared; a missing
// file compares unequal.
TEST_F(FileSystemTest, ContentsAreComparedByteForByte) {
  work_.Write("a.exe", std::string(100000, 'a'));
  work_.Write("b.exe", std::string(100000, 'a'));
  work_.Write("c.exe", std::string(99999, 'a') + "b");
  EXPECT_TRUE(files_.SameContents("a.exe", "b.exe"));
  EXPECT_FALSE(files_.SameContents("a.exe", "c.exe"));
  EXPECT_FALSE(files_.SameContents("a.exe", "missing.exe"));
  EXPECT_EQ(files_.FileSize("c.exe"), 100000);
  EXPECT_FALSE(files_.FileSize("missing.exe").has_value());
}

// A link inside a folder is neither listed, read nor followed on removal: it
// may lead anywhere.
TEST_F(FileSystemTest, FolderTreesNeverFollowLinks) {
  work_.Write("elsewhere/kept.exe", "kept");
  work_.Write("staging/a.exe", "a");
  work_.Write("staging/sub/b.dll", "b");
  // One link to a folder and one to a file, both inside the tree and both leading out of it.
  fs::create_directory_symlink(work_.path() / "elsewhere", work_.path() / "staging/linked");
  fs::create_symlink(work_.path() / "elsewhere/kept.exe", work_.path() / "staging/c.exe");
  // A trailing backslash names a folder. Files are listed relative to it with backslashes, and
  // both links are left out.
  std::optional<FolderTree> tree = files_.ListTree("staging\\");
  ASSERT_TRUE(tree);
  std::sort(tree->files.begin(), tree->files.end());
  EXPECT_EQ(tree->files, (std::vector<std::string>{"a.exe", "sub\\b.dll"}));
  EXPECT_EQ(tree->folders, std::vector<std::string>{"sub"});
  // The linked file is refused rather than read through.
  EXPECT_FALSE(files_.ReadBlocks("staging\\c.exe", false, [](const char*, std::size_t) {}));
  std::string read;
  EXPECT_TRUE(
      files_.ReadBlocks("staging\\a.exe", true, [&](const char* data, std::size_t size) { read.append(data, size); }));
  EXPECT_EQ(read, "a");
  // RemoveTree deletes the links but not their targets, and removing a tree that is already gone
  // still succeeds.
  EXPECT_TRUE(files_.RemoveTree("staging\\"));
  EXPECT_FALSE(files_.Exists("staging"));
  EXPECT_TRUE(files_.RemoveTree("staging\\"));
  EXPECT_EQ(Contents(work_.path() / "elsewhere/kept.exe"), "kept");
  // Every missing level of the path is created.
  EXPECT_TRUE(files_.CreateFolders("staging\\sub\\deeper\\"));
  EXPECT_TRUE(fs::is_directory(work_.path() / "staging/sub/deeper"));
}

// The host-path file system names files by their host paths and lists a
// folder's plain files, a link to one counted as one, without its folders;
// a missing folder says so.
TEST_F(FileSystemTest, HostPathsNameHostFilesAndAFolderListsItsPlainFiles) {
  work_.Write("lumo/grupex/Grupex.exe", "programa");
  work_.Write("lumo/grupex/NFe/nota.xml", "nota");
  work_.Write("elsewhere/Tecelo.exe", "tecelo");
  fs::create_symlink(work_.path() / "elsewhere/Tecelo.exe", work_.path() / "lumo/grupex/Tecelo.exe");
  FileSystem& host = HostFileSystem();
  const std::string folder = (work_.path() / "lumo/grupex").string();
  std::vector<std::string> names;
  ASSERT_EQ(host.ListFiles(folder, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Grupex.exe", "Tecelo.exe"}));
  EXPECT_EQ(host.FileSize(folder + "/Tecelo.exe"), 6);
  EXPECT_EQ(host.ListFiles((work_.path() / "lumo/folha").string(), names), ENOENT);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(host.ListFiles(folder + "/Grupex.exe", names), ENOTDIR);
  // A host path is taken as it is: no prefix, no case folding.
  EXPECT_FALSE(host.FileExists((work_.path() / "lumo/GRUPEX/grupex.exe").string()));
}

}  // namespace
}  // namespace vanta
