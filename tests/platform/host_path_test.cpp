/*
 * Tests how HostPath turns Windows-style paths into host paths. A drive letter maps to the
 * prefix's drive_<letter> folder, backslashes become slashes, and relative paths stay relative.
 * When the exact name is missing, each existing component is matched without regard to case, and
 * Windows-1252 names come out as UTF-8. It also checks that MapDatabaseName rewrites only local
 * database names, and that Prefix falls back to the home folder. The fixture points
 * VANTAUPDATE_PREFIX and the current directory at temporary folders, so expected results can be
 * built from their paths.
 */
#include "platform/host_path.h"

#include <gtest/gtest.h>

#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::TempDir;

// Members are built in declaration order, so both folders exist before env_ and cwd_ read their
// paths.
class HostPathTest : public ::testing::Test {
 protected:
  TempDir prefix_;
  TempDir work_;
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
  ScopedCurrentDir cwd_{work_.path()};
};

// A lower-case drive letter still maps to its drive_ folder ("d:\\dados\\" gives drive_d/dados),
// and the trailing separator is dropped.
TEST_F(HostPathTest, MapsDrivesSeparatorsAndRelativePaths) {
  struct Case {
    std::string windows;
    fs::path host;
  } cases[] = {
      {"C:\\Lumo\\Tecelo.exe", prefix_.path() / "drive_c/Lumo/Tecelo.exe"},
      {"d:\\dados\\", prefix_.path() / "drive_d/dados"},
      {".\\Tecelo.exe", "./Tecelo.exe"},
      {"Tecelo.exe", "Tecelo.exe"},
      {"sub\\a.txt", "sub/a.txt"},
  };
  // The input is streamed into the failure message so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.windows), c.host) << c.windows;
}

// The files are created first so there is something to match; the work folder is the current
// directory, which is where the relative "Tecelo.INI" resolves.
TEST_F(HostPathTest, MatchesComponentsWithoutRegardToCaseWhenTheExactNameIsMissing) {
  prefix_.Write("drive_c/Program Files/winrar/winrar.exe", "x");
  work_.Write("TECELO.INI", "x");
  EXPECT_EQ(HostPath("C:\\PROGRAM FILES\\WinRAR\\WinRAR.exe"),
            prefix_.path() / "drive_c/Program Files/winrar/winrar.exe");
  EXPECT_EQ(HostPath("Tecelo.INI"), "TECELO.INI");
  // A missing component is kept as written, so new files can be created.
  EXPECT_EQ(HostPath("C:\\Program Files\\Novo\\A.txt"), prefix_.path() / "drive_c/Program Files/Novo/A.txt");
}

TEST_F(HostPathTest, ARootedPathWithoutDriveIsOnTheCurrentDrive) {
  // Outside the prefix's drives the current drive is the host's root.
  EXPECT_EQ(HostPath("\\var\\dados\\loja.fdb"), fs::path("/var/dados/loja.fdb"));
  // Once the current directory lies inside drive_d, a rooted path without a drive resolves against
  // drive_d instead of the host root.
  fs::create_directories(prefix_.path() / "drive_d/Lumo");
  ScopedCurrentDir onDriveD(prefix_.path() / "drive_d/Lumo");
  EXPECT_EQ(HostPath("\\Dados\\LOJA.FDB"), prefix_.path() / "drive_d/Dados/LOJA.FDB");
}

TEST_F(HostPathTest, ConvertsWindows1252NamesToUtf8) {
  // The source is built as Windows-1252 bytes and the result is compared with the UTF-8 spelling
  // of the same name.
  EXPECT_EQ(HostPath("Relatório.txt"_cp1252).string(), "Relatório.txt");
}

TEST_F(HostPathTest, DatabaseNamesMapOnlyLocalForms) {
  EXPECT_EQ(MapDatabaseName("C:\\Dados\\LOJA.FDB"), (prefix_.path() / "drive_c/Dados/LOJA.FDB").string());
  EXPECT_EQ(MapDatabaseName(".\\LOJA.FDB"), "./LOJA.FDB");
  // A name qualified with a server is passed through unchanged, backslashes included, as is a path
  // that is already a host path.
  EXPECT_EQ(MapDatabaseName("servidor:C:\\Dados\\LOJA.FDB"), "servidor:C:\\Dados\\LOJA.FDB");
  EXPECT_EQ(MapDatabaseName("/var/dados/loja.fdb"), "/var/dados/loja.fdb");
}

TEST(Prefix, DefaultsToTheHomeFolder) {
  ScopedEnv home("HOME", "/home/ana");
  // The variable is removed entirely, so Prefix has to fall back to HOME plus ".vantaupdate".
  unsetenv("VANTAUPDATE_PREFIX");
  EXPECT_EQ(Prefix(), fs::path("/home/ana/.vantaupdate"));
}

}  // namespace
}  // namespace vanta
