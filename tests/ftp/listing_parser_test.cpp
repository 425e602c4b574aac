/*
 * Checks the parser of directory listings: which format a first line selects, what each field of a
 * Unix or DOS line reads as, and how lines that fail, blanks, control characters and unknown
 * formats are handled. Each test builds listing lines and passes them through Parse, which gets
 * the format from the first line and loads every line with a fixed clock. The expected items are
 * then read back through Count, Items and FirstUnreadableLine. Parameterized suites hold one case
 * per line, each printed by its own PrintTo.
 */
#include "ftp/listing_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftp/network_errors.h"
#include "platform/strings.h"
#include "tests/support/expect_error.h"

namespace vanta {
namespace {

// Builds a DateTime from its parts; hour, minute, second and millisecond default to 0, so the DOS
// cases can give only the date and the minute.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// Listings are parsed "in May 2026".
ListingItems Parse(const std::vector<std::string>& lines) {
  ListingItems items;
  // A fixed clock keeps year guessing stable: a Unix line with a time but no year gets its year
  // from this date, so a December entry in May is taken as the previous December.
  items.Clock = [] { return At(2026, 5, 15, 10, 30); };
  // The format comes from the first line only, or from an empty string when there are no lines,
  // which gives flfUnknown.
  items.ListFormat = ListingItems::CheckListFormat(lines.empty() ? "" : lines.front());
  items.LoadList(lines);
  return items;
}

struct FormatCase {
  const char* line;
  ListingFormat format;
};

// Lets gtest name a failing case by its line, and shows the empty case as "empty line" instead of
// printing nothing.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << (*c.line ? c.line : "empty line"); }

class ListFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(ListFormatTest, FirstLineGivesFormat) {
  EXPECT_EQ(ListingItems::CheckListFormat(GetParam().line), GetParam().format);
}

// Only the first line decides. Plain files, directories, links and a "total" line give Unix. A
// setuid mode, a character device and a mode cut short give flfUnknown. A DOS date with "-" or "/"
// gives DOS only when the size column is a number or <DIR>.
INSTANTIATE_TEST_SUITE_P(Lines, ListFormatTest,
                         testing::Values(FormatCase{"-rw-r--r--   1 ftp  ftp  1234 Mar  5 14:07 a.rar", flfUnix},
                                         FormatCase{"drwxr-xr-x 2 ftp ftp 4096 Mar 5 14:07 NFe", flfUnix},
                                         FormatCase{"lrwxrwxrwx 1 ftp ftp 9 Mar 5 14:07 a -> b", flfUnix},
                                         FormatCase{"total 12", flfUnix},
                                         FormatCase{"-rwsr-xr-x 1 ftp ftp 1 Mar 5 14:07 setuid", flfUnknown},
                                         FormatCase{"crw-r--r-- 1 ftp ftp 1 Mar 5 14:07 device", flfUnknown},
                                         FormatCase{"-rw-r--r-", flfUnknown}, FormatCase{"USER1:[DIR] DSK:", flfVax},
                                         FormatCase{"03-05-26  02:07PM                1,234 a.rar", flfDos},
                                         FormatCase{"03-05-26  02:07PM       <DIR>          NFe", flfDos},
                                         FormatCase{"03/05/26  02:07PM       <DIR>          NFe", flfDos},
                                         FormatCase{"03-05-26  02:07PM               notnum a.rar", flfUnknown},
                                         FormatCase{"Welcome", flfUnknown}, FormatCase{"", flfUnknown}));

TEST(FtpListUnix, TotalLineSkippedAndFieldsRead) {
  // The "total 12" header makes no item, so two lines give two items, in order.
  const auto items = Parse({"total 12", "-rw-r--r--   1 ftp  ftp  1234 Mar  5 14:07 a.rar",
                            "-rw-r--r--   1 ftp  ftp  99 Mar  6 09:01 b.rar"});
  ASSERT_EQ(items.Count(), 2);
  const ListingItem& a = items.Items(0);
  EXPECT_EQ(a.FileName, "a.rar");
  EXPECT_EQ(a.Size, 1234);
  // Unix times are expected with 999 milliseconds, while the DOS cases below expect 0.
  EXPECT_EQ(a.ModifiedDate, At(2026, 3, 5, 14, 7, 0, 999));
  EXPECT_EQ(a.ItemType, ditFile);
  // The ten-character mode "-rw-r--r--" drops its type letter and splits into three triplets: rw-
  // for the owner, then r-- and r--.
  EXPECT_EQ(a.OwnerPermissions, "rw-");
  EXPECT_EQ(a.GroupPermissions, "r--");
  EXPECT_EQ(a.UserPermissions, "r--");
  // The second column, the 1 after the mode, is read as ItemCount.
  EXPECT_EQ(a.ItemCount, 1);
  EXPECT_EQ(a.OwnerName, "ftp");
  EXPECT_EQ(a.GroupName, "ftp");
  // Data keeps the whole line as given, with its runs of blanks.
  EXPECT_EQ(a.Data, "-rw-r--r--   1 ftp  ftp  1234 Mar  5 14:07 a.rar");
  EXPECT_EQ(items.Items(1).FileName, "b.rar");
}

struct UnixCase {
  const char* line;
  const char* fileName;
  DirItemType type;
  std::int64_t size;
  DateTime date;
  const char* owner;
  const char* group;
  const char* linked;
};

void PrintTo(const UnixCase& c, std::ostream* os) { *os << c.line; }

class FtpListUnixLine : public testing::TestWithParam<UnixCase> {};

TEST_P(FtpListUnixLine, Parses) {
  const UnixCase& c = GetParam();
  const auto items = Parse({c.line});
  ASSERT_EQ(items.Count(), 1);
  const ListingItem& item = items.Items(0);
  EXPECT_EQ(item.FileName, c.fileName);
  EXPECT_EQ(item.ItemType, c.type);
  EXPECT_EQ(item.Size, c.size);
  EXPECT_EQ(item.ModifiedDate, c.date);
  EXPECT_EQ(item.OwnerName, c.owner);
  EXPECT_EQ(item.GroupName, c.group);
  EXPECT_EQ(item.LinkedItemName, c.linked);
}

// With the clock in May 2026, a Dec date goes to 2025. An explicit year "2025" leaves the time at
// 00:00. With only one name column, that name becomes GroupName and OwnerName stays empty. "a ->
// b" gives the name a and the link b. A size of 5368709120 needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Lines, FtpListUnixLine,
                         testing::Values(
                             // A month after the current one lies in the previous year.
                             UnixCase{"-rw-r--r--   1 ftp  ftp  1234 Dec  5 14:07 a.rar", "a.rar", ditFile, 1234,
                                      At(2025, 12, 5, 14, 7, 0, 999), "ftp", "ftp", ""},
                             UnixCase{"-rw-r--r-- 1 ftp ftp 10 Jan 10  2025 old.rar", "old.rar", ditFile, 10,
                                      At(2025, 1, 10, 0, 0, 0, 999), "ftp", "ftp", ""},
                             // Without the group column.
                             UnixCase{"-rw-r--r-- 1 ftp 1234 Mar 5 14:07 a.rar", "a.rar", ditFile, 1234,
                                      At(2026, 3, 5, 14, 7, 0, 999), "", "ftp", ""},
                             UnixCase{"drwxr-xr-x 2 ftp ftp 4096 Mar 5 14:07 NFe", "NFe", ditDirectory, 4096,
                                      At(2026, 3, 5, 14, 7, 0, 999), "ftp", "ftp", ""},
                             UnixCase{"lrwxrwxrwx 1 ftp ftp 9 Mar 5 14:07 a -> b", "a", ditSymbolicLink, 9,
                                      At(2026, 3, 5, 14, 7, 0, 999), "ftp", "ftp", "b"},
                             // Blanks inside a name collapse to one.
                             UnixCase{"-rw-r--r-- 1 ftp ftp 5 May 15 08:00 two   words.txt", "two words.txt", ditFile,
                                      5, At(2026, 5, 15, 8, 0, 0, 999), "ftp", "ftp", ""},
                             // A size that is not a number reads as 0; a file of 5 GiB keeps its size.
                             UnixCase{"-rw-r--r-- 1 ftp ftp big Mar 5 14:07 x", "x", ditFile, 0,
                                      At(2026, 3, 5, 14, 7, 0, 999), "ftp", "ftp", ""},
                             UnixCase{"-rw-r--r-- 1 ftp ftp 5368709120 Mar 5 14:07 huge", "huge", ditFile, 5368709120LL,
                                      At(2026, 3, 5, 14, 7, 0, 999), "ftp", "ftp", ""}));

// A line that does not parse gives no item and is reported (the first one
// only); the items of the other lines stay, in order.
TEST(FtpListUnix, FailedLineGivesNoItemAndIsReported) {
  // The lines with "Foo" and "Bar" in the month column fail. Only the three good lines become
  // items, and the first failure is reported, not the last.
  const auto items = Parse({"-rw-r--r-- 1 ftp ftp 1 Mar 5 14:07 one", "-rw-r--r-- 1 ftp ftp 2 Mar 5 14:07 two",
                            "-rw-r--r-- 1 ftp ftp 3 Foo 5 14:07 three", "-rw-r--r-- 1 ftp ftp 4 Mar 5 14:07 four",
                            "-rw-r--r-- 1 ftp ftp 5 Bar 5 14:07 five"});
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Items(0).FileName, "one");
  EXPECT_EQ(items.Items(1).FileName, "two");
  EXPECT_EQ(items.Items(2).FileName, "four");
  ASSERT_TRUE(items.FirstUnreadableLine().has_value());
  EXPECT_EQ(*items.FirstUnreadableLine(), "-rw-r--r-- 1 ftp ftp 3 Foo 5 14:07 three");
}

TEST(FtpListUnix, BlankLinesAndShortLines) {
  // Empty lines and lines of only blanks and tabs give no item and are not reported as unreadable.
  const auto blanks = Parse(
      {"total 2", "-rw-r--r-- 1 ftp ftp 1 Mar 5 14:07 one", "", " \t ", "-rw-r--r-- 1 ftp ftp 2 Mar 5 14:07 two"});
  EXPECT_EQ(blanks.Count(), 2);
  EXPECT_FALSE(blanks.FirstUnreadableLine().has_value());
  // Fewer than eight fields fail the line; an impossible date too.
  for (const char* bad : {"-rw-r--r-- 1 ftp ftp 1 Mar", "-rw-r--r-- 1 ftp ftp 1 Apr 31 14:07 x",
                          "-rw-r--r-- 1 ftp ftp 1 Apr 30 24:07 x"}) {
    // A good line comes first so that the format is Unix. The bad line then lands only in
    // FirstUnreadableLine: "Mar" alone is too few fields, April has no 31st, and hour 24 is out of
    // range.
    const auto items = Parse({"-rw-r--r-- 1 ftp ftp 1 Mar 5 14:07 one", bad});
    EXPECT_EQ(items.Count(), 1) << bad;
    EXPECT_EQ(items.FirstUnreadableLine().value_or(""), bad);
  }
}

// Control characters are no blanks: they stay in the name, whichever end of
// it they are at, so that the caller sees the name the server gave.
TEST(FtpList, ControlCharactersStayInTheName) {
  // The NUL case is built with an explicit length of 5 so that the byte after it stays in the
  // string. Each name is tried in a Unix line and a DOS line, and each Parse call gets its format
  // from that single line.
  for (const std::string& name : {std::string("\x1B[31mred"), std::string("bell\x07"), std::string("cr\rmid"),
                                  std::string("del\x7F"), std::string("nul\0x", 5), std::string("\ttab")}) {
    const auto unix = Parse({"-rw-r--r-- 1 ftp ftp 1 Mar 5 14:07 " + name});
    // EscapeControlCharacters keeps the failure message readable when the name holds control
    // bytes.
    ASSERT_EQ(unix.Count(), 1) << EscapeControlCharacters(name);
    EXPECT_EQ(unix.Items(0).FileName, name) << EscapeControlCharacters(name);
    const auto dos = Parse({"03-05-26  02:07PM                1,234 " + name});
    ASSERT_EQ(dos.Count(), 1) << EscapeControlCharacters(name);
    EXPECT_EQ(dos.Items(0).FileName, name) << EscapeControlCharacters(name);
  }
}

struct DosCase {
  const char* line;
  const char* fileName;
  DirItemType type;
  std::int64_t size;
  DateTime date;
};

void PrintTo(const DosCase& c, std::ostream* os) { *os << c.line; }

class FtpListDosLine : public testing::TestWithParam<DosCase> {};

TEST_P(FtpListDosLine, Parses) {
  const DosCase& c = GetParam();
  const auto items = Parse({c.line});
  // Each DOS case must also be recognised as DOS from its own single line.
  EXPECT_EQ(items.ListFormat, flfDos);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.Items(0).FileName, c.fileName);
  EXPECT_EQ(items.Items(0).ItemType, c.type);
  EXPECT_EQ(items.Items(0).Size, c.size);
  EXPECT_EQ(items.Items(0).ModifiedDate, c.date);
}

// 12:30AM gives 00:30 and 12:30pm gives 12:30, so the suffix is read whatever its case. A time
// with no suffix is 24-hour, year 80 gives 1980, and "1,234" reads as 1234. Unlike a Unix line, a
// DOS line with month 13 or hour 13PM keeps its item, dated DateTime{}.
INSTANTIATE_TEST_SUITE_P(
    Lines, FtpListDosLine,
    testing::Values(
        DosCase{"03-05-26  02:07PM                1,234 a.rar", "a.rar", ditFile, 1234, At(2026, 3, 5, 14, 7)},
        DosCase{"03-05-26  02:07PM       <DIR>          NFe", "NFe", ditDirectory, 0, At(2026, 3, 5, 14, 7)},
        DosCase{"03-05-26  12:30AM                    7 midnight.txt", "midnight.txt", ditFile, 7,
                At(2026, 3, 5, 0, 30)},
        DosCase{"03-05-26  12:30pm                    7 noon.txt", "noon.txt", ditFile, 7, At(2026, 3, 5, 12, 30)},
        DosCase{"12-31-80  23:59                      1 two words.txt", "two words.txt", ditFile, 1,
                At(1980, 12, 31, 23, 59)},
        // Not a valid date: the item stays, dated 0.
        DosCase{"13-45-26  02:07PM                    1 bad.txt", "bad.txt", ditFile, 1, DateTime{}},
        DosCase{"03-05-26  13:07PM                    1 bad.txt", "bad.txt", ditFile, 1, DateTime{}}));

TEST(FtpList, UnknownFormatGivesNoItems) {
  // "Welcome" makes the whole listing flfUnknown, so the valid Unix line after it gives no item
  // either, and "Welcome" is reported.
  const auto items = Parse({"Welcome", "-rw-r--r-- 1 ftp ftp 1 Mar 5 14:07 one"});
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(items.FirstUnreadableLine().value_or(""), "Welcome");
  // An index past the end throws kOther, with the index in the text. The -1 case also throws, on
  // an empty listing.
  const Error e = test::ExpectError<Error>(ErrorCode::kOther, [&] { items.Items(0); });
  EXPECT_STREQ(e.what(), "List index out of bounds (0)");
  test::ExpectError<Error>(ErrorCode::kOther, [&] { Parse({"total 0"}).Items(-1); });
}

TEST(FtpList, NoDetailsAndNoneFormats) {
  // ListFormat is set by hand and no clock is set, because neither format below reads dates.
  ListingItems items;
  items.ListFormat = flfNoDetails;
  // flfNoDetails trims blanks around each line and takes it as the name.
  items.LoadList({"  a.rar  ", "b.rar"});
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.Items(0).FileName, "a.rar");
  items.ListFormat = flfNone;
  // LoadList replaces the earlier items rather than adding to them: after two items, one line
  // leaves a count of 1.
  items.LoadList({"anything"});
  ASSERT_EQ(items.Count(), 1);
  // Under flfNone each line becomes an item with no name, and the raw text is in Data.
  EXPECT_EQ(items.Items(0).FileName, "");
  EXPECT_EQ(items.Items(0).Data, "anything");
}

}  // namespace
}  // namespace vanta
