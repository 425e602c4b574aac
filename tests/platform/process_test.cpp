#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

bool AppearsWithin(const fs::path& file, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(StartDetached, PassesEachArgumentAsItIsWithoutAShell) {
  test::TempDir dir;
  // A name a shell would split and expand: it must arrive as one argument.
  std::string name = (dir.path() / "a b;$(x).txt").string();
  ASSERT_TRUE(StartDetached("/usr/bin/touch", {name}));
  EXPECT_TRUE(AppearsWithin(name, std::chrono::seconds(10)));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(StartDetached, AProgramThatCannotStartIsReported) {
  EXPECT_FALSE(StartDetached("/nonexistent/WinRAR.exe", {"e"}));
}

}  // namespace
}  // namespace vanta
