/*
 * Tests the exit status table: ExitStatusMeanings must list each status from kExitSuccess to
 * kExitConfiguration once, in ascending order, and UsageText must hold ExitStatusHelp as its own
 * paragraph with one formatted line per entry.
 */
#include "app/exit_status.h"

#include <string>

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace vanta {
namespace {

TEST(ExitStatusTest, TheMeaningsCoverEveryStatusOnceInOrder) {
  int expected = kExitSuccess;
  // Each entry must be one more than the last; if kExitSuccess is 0 and there are three entries,
  // expected ends at 3, so kExitConfiguration must be 2.
  for (const ExitStatusMeaning& meaning : ExitStatusMeanings()) EXPECT_EQ(meaning.status, expected++);
  EXPECT_EQ(expected, kExitConfiguration + 1);
}

TEST(ExitStatusTest, TheUsageTextListsTheStatusesFromTheTable) {
  const std::string usage = UsageText();
  const std::string help = ExitStatusHelp();
  // The help must follow a blank line and end with a newline.
  EXPECT_NE(usage.find("\n\n" + help + "\n"), std::string::npos) << usage;
  std::size_t from = 0;
  for (const ExitStatusMeaning& meaning : ExitStatusMeanings()) {
    const std::string line = "  " + std::to_string(meaning.status) + "  " + meaning.help + "\n";
    // Each search starts at the previous match, so the lines must appear in table order.
    from = help.find(line, from);
    ASSERT_NE(from, std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vanta
