/*
 * Checks RemoteFileChanged, which decides whether a server entry must be fetched. It compares the
 * server time with the local copy's time truncated to the minute, against an injected today. Each
 * case runs in a fresh temporary folder made current, so the bare name resolves there, with a
 * dated file, a folder or nothing at that name. A missing copy or a folder counts as changed
 * unless the server time falls in today's first minute. Arquivos_dlls, matched with its case, is
 * never changed, and its name is checked before the server time is asked for.
 */
#include "update/remote_selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Builds the DateTime through EncodeDateTime; seconds and milliseconds default to zero.
DateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
  return EncodeDateTime({year, month, day, hour, minute, second, ms});
}

// A fixed midnight given as the clock, so the "today 00:00" cases do not depend on the real date.
const DateTime kToday = At(2026, 5, 12, 0, 0);
DateTime FixedToday() { return kToday; }

// What the case leaves at the name: a file with a set date, nothing, or a directory.
enum class Local { kFile, kNone, kFolder };

struct ChangedCase {
  const char* what;
  const char* name;
  Local local;
  DateTime localTime;  // for kFile
  DateTime remote;
  bool changed;
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.what; }

class RemoteFileChangedTest : public ::testing::TestWithParam<ChangedCase> {
 protected:
  // dir_ is declared before cwd_, so the folder exists before it is made current.
  RemoteFileChangedTest() : cwd_(dir_.path()) {}
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_;
};

// Minutes are truncated, not differenced: 10:15:40 against 10:15:00.999 is unchanged, while
// 10:14:58 against 10:15:00 is changed though only two seconds apart.
TEST_P(RemoteFileChangedTest, ComparesToTheMinute) {
  const ChangedCase& c = GetParam();
  if (c.local == Local::kFile) {
    dir_.Write(c.name, "local copy");
    // The date must be set, or the copy would carry the time it was written.
    ASSERT_TRUE(RealFileSystem().SetFileDate(c.name, c.localTime));
  } else if (c.local == Local::kFolder) {
    fs::create_directory(dir_.path() / c.name);
  }
  // Cases are named by index, so `what` is streamed to show which case failed.
  EXPECT_EQ(RemoteFileChanged(c.name, c.remote, RealFileSystem(), FixedToday), c.changed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteFileChangedTest,
    ::testing::Values(
        ChangedCase{"seconds never count", "Tecelo.rar", Local::kFile, At(2026, 3, 5, 10, 15, 40),
                    At(2026, 3, 5, 10, 15, 0, 999), false},
        ChangedCase{"end of the same minute", "Tecelo.rar", Local::kFile, At(2026, 3, 5, 10, 15, 0),
                    At(2026, 3, 5, 10, 15, 59, 999), false},
        ChangedCase{"local copy one minute newer", "Tecelo.rar", Local::kFile, At(2026, 3, 5, 10, 16, 0),
                    At(2026, 3, 5, 10, 15, 0, 999), true},
        ChangedCase{"local copy two seconds into the previous minute", "Tecelo.rar", Local::kFile,
                    At(2026, 3, 5, 10, 14, 58), At(2026, 3, 5, 10, 15), true},
        ChangedCase{"another day, same time", "Tecelo.rar", Local::kFile, At(2026, 3, 6, 10, 15),
                    At(2026, 3, 5, 10, 15), true},
        ChangedCase{"no local copy", "Tecelo.rar", Local::kNone, {}, At(2026, 3, 5, 10, 15), true},
        ChangedCase{"no local copy, server at today 00:00", "Tecelo.rar", Local::kNone, {}, kToday, false},
        ChangedCase{"a folder is no copy", "NFe", Local::kFolder, {}, At(2026, 3, 5, 10, 15), true},
        ChangedCase{"a folder, server at today 00:00", "NFe", Local::kFolder, {}, At(2026, 5, 12, 0, 0, 30), false},
        ChangedCase{"Arquivos_dlls never changes", "Arquivos_dlls", Local::kNone, {}, At(2020, 1, 1, 8, 0), false},
        ChangedCase{"Arquivos_dlls as a folder", "Arquivos_dlls", Local::kFolder, {}, At(2020, 1, 1, 8, 0), false},
        ChangedCase{
            "the name is compared with its case", "arquivos_dlls", Local::kNone, {}, At(2020, 1, 1, 8, 0), true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(RemoteFileChangedOrderTest, DoesNotAskForTheTimeOfArquivosDlls) {
  // Throws as a short server listing would, so any request for the server time is seen.
  auto listingIndexError = []() -> DateTime { throw std::out_of_range("List index out of bounds (3)"); };
  // Returns false without throwing, which proves the name is checked before the time is requested.
  EXPECT_FALSE(RemoteFileChanged("Arquivos_dlls", listingIndexError, RealFileSystem(), FixedToday));
  // Any other name requests the time, and the exception passes through unchanged.
  EXPECT_THROW(RemoteFileChanged("Tecelo.rar", listingIndexError, RealFileSystem(), FixedToday), std::out_of_range);
}

}  // namespace
}  // namespace vanta
