#include "platform/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// What each kind of name gives. Nothing here may block: a FIFO without a
// writer and a device that never ends are refused before any read.
struct NameCase {
  const char* what;
  std::function<fs::path(const TempDir&)> make;  // the host path to read
  int expected;
};

const NameCase kNames[] = {
    {"a regular file", [](const TempDir& d) { return d.Write("ca.pem", "bytes\n"); }, 0},
    {"a missing file", [](const TempDir& d) { return d.path() / "nada.pem"; }, ENOENT},
    {"a folder",
     [](const TempDir& d) {
       fs::create_directory(d.path() / "pasta");
       return d.path() / "pasta";
     },
     kNotARegularFile},
    {"a FIFO",
     [](const TempDir& d) {
       const fs::path fifo = d.path() / "fila";
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
       return fifo;
     },
     kNotARegularFile},
    {"an endless device", [](const TempDir&) { return fs::path("/dev/zero"); }, kNotARegularFile},
    {"an empty device", [](const TempDir&) { return fs::path("/dev/null"); }, kNotARegularFile},
};

TEST(RegularFileTest, ReadsOnlyRegularFilesAndNeverBlocks) {
  for (const NameCase& c : kNames) {
    TempDir dir;
    std::string content = "left over";
    EXPECT_EQ(ReadRegularFile(c.make(dir), content), c.expected) << c.what;
    EXPECT_EQ(content, c.expected == 0 ? "bytes\n" : "") << c.what;
  }
}

// A file a setting names: the same checks, and the message names the setting
// and the file as the setting gives it.
TEST(RegularFileTest, ASettingFileThatIsNotARegularFileIsAConfigurationError) {
  const std::string setting = "Configuração HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\FtpCaFile: "_cp1252;
  const std::string expected[] = {
      "",
      setting + "NAME não existe."_cp1252,
      setting + "NAME não é um arquivo comum."_cp1252,
      setting + "NAME não é um arquivo comum."_cp1252,
      setting + "NAME não é um arquivo comum."_cp1252,
      setting + "NAME não é um arquivo comum."_cp1252,
  };
  static_assert(std::size(kNames) == std::size(expected));
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    TempDir dir;
    ScopedEnv prefix("VANTAUPDATE_PREFIX", dir.path().string());
    const std::string name = kNames[i].make(dir).string();  // a path without a drive: as given
    if (expected[i].empty()) {
      EXPECT_EQ(ReadSettingFile("FtpCaFile", name), "bytes\n") << kNames[i].what;
      continue;
    }
    std::string message = expected[i];
    message.replace(message.find("NAME"), 4, name);
    const Error error =
        test::ExpectError<Error>(ErrorCode::kConfiguration, [&] { (void)ReadSettingFile("FtpCaFile", name); });
    EXPECT_EQ(error.Message(), message) << kNames[i].what;
  }
}

}  // namespace
}  // namespace vanta
