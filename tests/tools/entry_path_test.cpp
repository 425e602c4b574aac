/*
 * Tests three parts of extraction input handling: splitting a stored RAR entry path into
 * components, deciding whether a link target stays inside the destination, and parsing archiver
 * command lines with a caller-supplied folder test. The path cases are table-driven, and an empty
 * expected component list means the path must be refused. The parser cases check accepted
 * invocations and that malformed ones raise a usage error.
 */
#include "tools/entry_path.h"

#include <gtest/gtest.h>

#include "tests/support/expect_error.h"
#include "tools/archiver_command.h"

namespace vanta {
namespace {

struct PathCase {
  const char* stored;
  std::vector<std::string> components;  // empty: refused
};

// Lets gtest print a failing parameter as its stored path.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.stored; }

class SplitEntryPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SplitEntryPathTest, AcceptsOnlyPathsInsideTheDestination) {
  EntryPath path = SplitEntryPath(GetParam().stored);
  EXPECT_EQ(path.components, GetParam().components);
  EXPECT_EQ(path.accepted(), !GetParam().components.empty());
}

// Both separators split components, and '.' and empty components drop out. Any '..' component, a
// leading separator or a drive prefix, with or without a backslash, refuses the path. '..data' is
// an ordinary name.
INSTANTIATE_TEST_SUITE_P(Paths, SplitEntryPathTest,
                         ::testing::Values(PathCase{"Tecelo.exe", {"Tecelo.exe"}},
                                           PathCase{"sub\\Util.EXE", {"sub", "Util.EXE"}},
                                           PathCase{"a/./b//c.exe", {"a", "b", "c.exe"}}, PathCase{"..\\evil.exe", {}},
                                           PathCase{"sub/../../evil.exe", {}}, PathCase{"sub\\..\\x.exe", {}},
                                           PathCase{"/etc/x", {}}, PathCase{"\\x.exe", {}}, PathCase{"C:\\x.exe", {}},
                                           PathCase{"c:x.exe", {}}, PathCase{"./", {}}, PathCase{"..data", {"..data"}}),
                         [](const auto& info) { return "Path" + std::to_string(info.index); });

// In these cases a count of 1 allows one '..' but not a net climb of two, and a count of 0 allows
// none. An absolute or empty target is refused.
TEST(LinkTargetTest, StaysInsideOnlyWhenItNeverClimbsAboveTheDestination) {
  EXPECT_TRUE(LinkTargetStaysInside(0, "other.exe"));
  EXPECT_TRUE(LinkTargetStaysInside(1, "../other.exe"));
  EXPECT_FALSE(LinkTargetStaysInside(0, "../other.exe"));
  EXPECT_FALSE(LinkTargetStaysInside(1, "a/../../../x"));
  EXPECT_FALSE(LinkTargetStaysInside(2, "/etc/passwd"));
  EXPECT_FALSE(LinkTargetStaysInside(0, ""));
}

// Folder test that reports nothing as an existing folder, so only a trailing separator marks the
// last argument as the destination.
bool NoFolder(const std::string&) { return false; }

TEST(ParseArchiverArgumentsTest, ReadsTheUpdatersCommandLines) {
  // 'e' drops folders and 'X' keeps them, while -o+ and -o- set overwrite. Lowercase 'x' is
  // accepted below too, so the command letter is read in either case.
  ArchiverInvocation flat = ParseArchiverArguments({"e", "-o+", "Grupex.rar", ".\\"}, NoFolder);
  EXPECT_FALSE(flat.keepFolders);
  EXPECT_TRUE(flat.overwrite);
  EXPECT_EQ(flat.archive, "Grupex.rar");
  EXPECT_TRUE(flat.masks.empty());
  EXPECT_EQ(flat.destination, ".\\");

  ArchiverInvocation exe = ParseArchiverArguments({"X", "-o-", "Tecelo.rar", "*.exe", "C:\\Lumo\\"}, NoFolder);
  EXPECT_TRUE(exe.keepFolders);
  EXPECT_FALSE(exe.overwrite);
  EXPECT_EQ(exe.masks, std::vector<std::string>{"*.exe"});
  EXPECT_EQ(exe.destination, "C:\\Lumo\\");
}

TEST(ParseArchiverArgumentsTest, TakesAnExistingFolderWithoutSeparatorAsDestination) {
  // Only 'out' counts as an existing folder here. Without it, the last argument stays a mask and
  // the destination is empty.
  auto isOut = [](const std::string& arg) { return arg == "out"; };
  EXPECT_EQ(ParseArchiverArguments({"x", "a.rar", "*.exe", "out"}, isOut).destination, "out");
  ArchiverInvocation maskOnly = ParseArchiverArguments({"x", "a.rar", "*.exe"}, isOut);
  EXPECT_EQ(maskOnly.destination, "");
  EXPECT_EQ(maskOnly.masks, std::vector<std::string>{"*.exe"});
}

TEST(ParseArchiverArgumentsTest, RejectsWhatItDoesNotKnow) {
  // An empty list, the command 'a', a command with no archive, a switch where the archive belongs,
  // and the unknown switch -y each raise kUsage.
  const std::vector<std::vector<std::string>> bad = {{}, {"a", "x.rar"}, {"x"}, {"x", "-o+"}, {"e", "-y", "a.rar"}};
  for (const auto& args : bad) test::ExpectError<Error>(ErrorCode::kUsage, [&] { ParseArchiverArguments(args, NoFolder); });
}

}  // namespace
}  // namespace vanta
