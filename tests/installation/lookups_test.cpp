/*
 * Tests the installation lookups against a throwaway prefix that holds registry files, an alias
 * file and a drive C folder. FindWinrarRoot picks a Program Files folder from the ProgramFilesDir
 * registry value and from where the archiver is actually found. GetAliasParam reads parameters
 * from aliases.ini. AliasDatabasePath tries the alias file first and then falls back to the
 * per-user ODBC registry keys. Each test writes only what it needs into the prefix before calling,
 * so a lookup sees nothing but that test's files.
 */
#include "installation/lookups.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {
namespace {

// Path of the archiver below a Program Files folder; Archiver places it under drive_c of the
// prefix.
constexpr const char* kArchiverFile = "winrar/winrar.exe";

// A prefix of its own: registry files, aliases and drive C.
class LookupsTest : public ::testing::Test {
 protected:
  // prefix_ is declared before env_, so the temporary folder exists before VANTAUPDATE_PREFIX is
  // pointed at it, and the variable is restored before the folder goes away.
  LookupsTest() : env_("VANTAUPDATE_PREFIX", prefix_.path().string()) {}

  // regValue is written verbatim after the equals sign, so the caller gives registry syntax: a
  // quoted string with doubled backslashes, or a dword.
  void ProgramFilesDir(const std::string& regValue) {
    prefix_.Write("system.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
                  "\"ProgramFilesDir\"=" +
                      regValue + "\r\n");
  }
  // The contents "MZ" only make the archiver a non-empty file; what matters is where it exists.
  void Archiver(const std::string& folderUnderC) {
    prefix_.Write("drive_c/" + folderUnderC + "/" + kArchiverFile, "MZ");
  }
  // Only the format header is supplied; the caller writes every key and value.
  void UserReg(const std::string& body) {
    prefix_.Write("user.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + body);
  }

  TempDir prefix_;
  ScopedEnv env_;
};

// One FindWinrarRoot case: the registry text, the folders under C: that get the archiver, and the
// root expected back.
struct WinrarCase {
  const char* regValue;
  std::vector<std::string> archiverUnder;  // folders under C: that hold it
  const char* root;
};

// gtest uses PrintTo to name each parameter in failure output, for example "... archiver under
// Program Files (x86) and Program Files", or "none" for an empty list.
void PrintTo(const WinrarCase& c, std::ostream* os) {
  *os << c.regValue << " archiver under ";
  if (c.archiverUnder.empty()) *os << "none";
  for (std::size_t i = 0; i < c.archiverUnder.size(); ++i) *os << (i ? " and " : "") << c.archiverUnder[i];
}

class FindWinrarRootTest : public LookupsTest, public ::testing::WithParamInterface<WinrarCase> {};

TEST_P(FindWinrarRootTest, FindsTheArchiversBaseFolder) {
  ProgramFilesDir(GetParam().regValue);
  for (const std::string& folder : GetParam().archiverUnder) Archiver(folder);
  EXPECT_EQ(FindWinrarRoot(RealFileSystem()), GetParam().root);
}

// An (x86) value in either letter case gives way to plain Program Files when only that folder
// holds the archiver. With no archiver anywhere, or with it in both folders, the registry value
// stands. A dword value comes back as its number in decimal text, so 0x2a gives "42".
INSTANTIATE_TEST_SUITE_P(
    Cases, FindWinrarRootTest,
    ::testing::Values(WinrarCase{R"x("C:\\Program Files")x", {"Program Files"}, "C:\\Program Files"},
                      WinrarCase{R"x("C:\\Program Files (x86)")x", {"Program Files"}, "C:\\Program Files"},
                      WinrarCase{R"x("C:\\Program Files (X86)")x", {"Program Files"}, "C:\\Program Files"},
                      WinrarCase{R"x("C:\\Program Files (x86)")x", {}, "C:\\Program Files (x86)"},
                      WinrarCase{R"x("C:\\Program Files (x86)")x",
                                 {"Program Files (x86)", "Program Files"},
                                 "C:\\Program Files (x86)"},
                      WinrarCase{R"x("C:\\Program Files")x", {}, "C:\\Program Files"},
                      WinrarCase{"dword:0000002a", {}, "42"}));

// Both failures surface as Error. The key that cannot be opened and the value that cannot be read
// each carry their own detail and Windows-1252 message.
TEST_F(LookupsTest, FindWinrarRootRaisesTheRegistryErrors) {
  const Error noKey =
      test::ExpectError<Error>([&] { FindWinrarRoot(RealFileSystem()); });  // no system.reg: the key does not open
  EXPECT_EQ(noKey.Detail(), 2);
  EXPECT_EQ(noKey.Message(), "O sistema não pode encontrar o arquivo especificado."_cp1252);
  // This file uses the older REGEDIT4 header, which is read as well; the key now opens but holds
  // no ProgramFilesDir.
  prefix_.Write("system.reg",
                "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
                "\"Other\"=\"x\"\r\n");
  const Error noValue = test::ExpectError<Error>([&] { FindWinrarRoot(RealFileSystem()); });
  EXPECT_EQ(noValue.Detail(), 1012);
  EXPECT_EQ(noValue.Message(), "A chave de Registro de configuração não pôde ser lida."_cp1252);
}

// 150 characters is longer than the 100 that a parameter value is cut to.
const std::string kLong150(150, 'x');

// LOJA has both SERVER NAME and DATABASE NAME. The ODBC section is spelled Odbc, PATH appears
// twice, and LONG holds over-long values.
class GetAliasParamTest : public LookupsTest {
 protected:
  void SetUp() override {
    prefix_.Write("aliases.ini",
                  "[LOJA]\n"
                  "TYPE=INTRBASE\n"
                  "SERVER NAME=C:\\DADOS\\LOJA.FDB\n"
                  "DATABASE NAME=C:\\DADOS\\OUTRA.FDB\n"
                  "[Odbc]\n"
                  "DATABASE NAME=D:\\ODBC.FDB\n"
                  "PATH=D:\\\n"
                  "PATH=E:\\\n"
                  "[LONG]\n"
                  "SERVER NAME=" +
                      kLong150 +
                      "\n"
                      "USER NAME=" +
                      kLong150 + "\n");
  }
};

// An empty result means "not found". It covers unknown parameters, prefixes of a name such as
// SERVER, an empty alias or name, and an unknown alias. A DATABASE NAME line answers a SERVER NAME
// query, as the ODBC row shows.
TEST_F(GetAliasParamTest, MatchingRules) {
  struct Case {
    const char* alias;
    const char* name;
    std::string value;
  } cases[] = {
      {"LOJA", "SERVER NAME", "C:\\DADOS\\OUTRA.FDB"},  // the later DATABASE NAME= line wins
      {"loja", "TYPE", "INTRBASE"},                     // alias names in any case
      {"LOJA", "DATABASE NAME", "C:\\DADOS\\OUTRA.FDB"},
      {"LOJA", "server name", ""},  // parameter names are case-sensitive
      {"LOJA", "SERVER", ""},
      {"ODBC", "SERVER NAME", "D:\\ODBC.FDB"},
      {"ODBC", "PATH", "E:\\"},  // last line wins; DATABASE NAME= never matches PATH
      {"ODBC", "USER NAME", ""},
      {"LONG", "SERVER NAME", kLong150.substr(0, 100)},
      {"LONG", "USER NAME", kLong150.substr(0, 100)},
      {"", "SERVER NAME", ""},
      {"LOJA", "", ""},
      {"NOPE", "SERVER NAME", ""},  // unknown alias
  };
  // The streamed alias and name identify which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(GetAliasParam(c.alias, c.name), c.value) << c.alias << " / " << c.name;
  }
}

// Without aliases.ini the answer is an empty string, not an exception.
TEST_F(LookupsTest, GetAliasParamWithoutAliasFileIsEmpty) { EXPECT_EQ(GetAliasParam("LOJA", "SERVER NAME"), ""); }

// The Dbname string under ODBC.INI is found for any letter case of the alias, as "filial" shows. A
// dword Dbname, a key without Dbname, or no key at all gives an empty string.
TEST_F(GetAliasParamTest, AliasDatabasePathFallsBackToOdbc) {
  UserReg(
      "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\FILIAL]\r\n"
      "\"Dbname\"=\"C:\\\\DADOS\\\\FILIAL.FDB\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\NUMERIC]\r\n"
      "\"Dbname\"=dword:00000001\r\n"
      "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\NOVALUE]\r\n"
      "\"Other\"=\"x\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\LOJA]\r\n"
      "\"Dbname\"=\"C:\\\\NOT\\\\USED.FDB\"\r\n");
  EXPECT_EQ(AliasDatabasePath("LOJA"), "C:\\DADOS\\OUTRA.FDB");  // the alias comes first
  EXPECT_EQ(AliasDatabasePath("filial"), "C:\\DADOS\\FILIAL.FDB");
  EXPECT_EQ(AliasDatabasePath("NOVALUE"), "");
  EXPECT_EQ(AliasDatabasePath("NUMERIC"), "");
  EXPECT_EQ(AliasDatabasePath("MISSING"), "");
  // Empty here only because this user.reg has no Dbname on the ODBC.INI key itself; the next test
  // gives it one.
  EXPECT_EQ(AliasDatabasePath(""), "");
}

// An empty alias names the ODBC.INI key itself rather than a subkey of it.
TEST_F(LookupsTest, AnEmptyAliasReadsTheOdbcKeyItself) {
  UserReg("[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI]\r\n\"Dbname\"=\"C:\\\\ROOT.FDB\"\r\n");
  EXPECT_EQ(AliasDatabasePath(""), "C:\\ROOT.FDB");
}

}  // namespace
}  // namespace vanta::test
