/*
 * Tests reading registry values from the prefix's text hive files: system.reg for LocalMachine and
 * user.reg for CurrentUser. ReadRegistryValue returns a variant holding a string, an int32 or
 * bytes, and matches key and value names without regard to case. Failures carry a numeric detail
 * and a Windows-1252 system text. RegistryHive::Parse names the file and the line of any malformed
 * text. A missing hive file loads as empty, and a hive path that cannot be read names the file.
 */
#include "platform/registry.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Covers each value form: an escaped quoted string, dwords, a hex blob continued onto the next
// line by a trailing backslash, hex(2), hex(7), the default value @, a comment line and an empty
// key.
const char* kSystem = R"REG(Windows Registry Editor Version 5.00

; program folder and friends
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir"="C:\\Program Files (x86)"
"Quoted"="a \"b\" c"
"Answer"=dword:0000002a
"Negative"=dword:ffffffff
"Blob"=hex:01,02,\
  ff
"Expand"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00
"Multi"=hex(7):41,00,00,00,00,00
@="padr\u00e3o"

[HKEY_LOCAL_MACHINE\Software\Vazia]
)REG";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string system = kSystem;
    // The default value carries a UTF-8 "ã".
    system.replace(system.find("\\u00e3"), 6, "ã");
    prefix_.Write("system.reg", system);
    // This hive uses the REGEDIT4 header and CRLF line ends; its key LOJA is later read as "loja".
    prefix_.Write("user.reg",
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\LOJA]\r\n\"Dbname\"=\"C:"
                  "\\\\Dados\\\\LOJA.FDB\"\r\n");
  }
  // prefix_ is declared before env_, so the folder exists when env_ reads its path.
  TempDir prefix_;
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
};

TEST_F(RegistryTest, ReadsEachValueType) {
  // Keys are given with a leading backslash and no root name, and "Software" here finds "SOFTWARE"
  // in the file.
  const char* key = "\\Software\\Microsoft\\Windows\\CurrentVersion";
  auto read = [&](const char* name) { return ReadRegistryValue(RegistryRoot::LocalMachine, key, name); };
  EXPECT_EQ(std::get<std::string>(read("ProgramFilesDir")), "C:\\Program Files (x86)");
  // "quoted" finds the value written as "Quoted", and its \" escapes come back as plain quotes.
  EXPECT_EQ(std::get<std::string>(read("quoted")), "a \"b\" c");
  EXPECT_EQ(std::get<std::int32_t>(read("Answer")), 42);
  // ffffffff is read as a signed 32-bit -1.
  EXPECT_EQ(std::get<std::int32_t>(read("Negative")), -1);
  // The blob's bytes continue across the line break, giving {1, 2, 255}.
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read("Blob")), (std::vector<std::uint8_t>{1, 2, 255}));
  EXPECT_EQ(std::get<std::string>(read("Expand")), "%PATH%");  // returned unexpanded
  // An empty name reads the @ default value; the UTF-8 "ã" in the file comes back as Windows-1252.
  EXPECT_EQ(std::get<std::string>(read("")), "padrão"_cp1252);
  // A dword is rendered as decimal text.
  EXPECT_EQ(RegistryValueToText(read("Answer")), "42");
  EXPECT_EQ(
      std::get<std::string>(ReadRegistryValue(RegistryRoot::CurrentUser, "\\Software\\ODBC\\ODBC.INI\\loja", "Dbname")),
      "C:\\Dados\\LOJA.FDB");
}

// The cases are a missing key, a key that exists only in the other hive, a missing value, and a
// hex(7) value, which fails with the same code and text as a missing value.
TEST_F(RegistryTest, ErrorsCarryTheSystemTexts) {
  struct Case {
    RegistryRoot root;
    const char* key;
    const char* value;
    int code;
    const char* message;
  } cases[] = {
      {RegistryRoot::LocalMachine, "\\Software\\Nada", "X", 2,
       "O sistema não pode encontrar o arquivo especificado."_cp1252},
      {RegistryRoot::CurrentUser, "\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", 2,
       "O sistema não pode encontrar o arquivo especificado."_cp1252},
      {RegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion", "Missing", 1012,
       "A chave de Registro de configuração não pôde ser lida."_cp1252},
      {RegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion", "Multi", 1012,
       "A chave de Registro de configuração não pôde ser lida."_cp1252},
  };
  for (const Case& c : cases) {
    const Error error = test::ExpectError<Error>([&] { ReadRegistryValue(c.root, c.key, c.value); });
    EXPECT_EQ(error.Detail(), c.code) << c.value;
    EXPECT_STREQ(error.what(), c.message) << c.value;
  }
  // Intermediate and empty keys exist; the root itself exists.
  EXPECT_TRUE(LoadHive(RegistryRoot::LocalMachine).KeyExists("\\Software\\Microsoft"));
  EXPECT_TRUE(LoadHive(RegistryRoot::LocalMachine).KeyExists("\\Software\\Vazia"));
  // "\\" names the root key.
  EXPECT_TRUE(LoadHive(RegistryRoot::CurrentUser).KeyExists("\\"));
}

TEST(RegistryParse, MalformedFilesNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[HKEY_LOCAL_MACHINE\\A]\n", "system.reg, linha 1: cabe"},
      {"REGEDIT4\n\"A\"=\"b\"\n", "system.reg, linha 2: valor fora de uma chave"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "system.reg, linha 2: a chave deve come"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "system.reg, linha 2: chave sem"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\n\"A\"=dword:xyz\n", "system.reg, linha 4: dword inv"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"A\"=\"sem fim\n", "system.reg, linha 3: texto sem aspas finais"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"A\"=hex:1,02\n", "system.reg, linha 3: byte hexadecimal inv"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nlixo\n", "system.reg, linha 3: esperado"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"A\"=\"x\\n\"\n", "system.reg, linha 3: escape desconhecido"},
  };
  for (const Case& c : cases) {
    const Error error = test::ExpectError<Error>(
        ErrorCode::kConfiguration, [&] { RegistryHive::Parse(c.text, RegistryRoot::LocalMachine, "system.reg"); });
    EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
  }
}

TEST(RegistryParse, AMissingFileIsAnEmptyHive) {
  TempDir prefix;
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  // With no hive file, KeyExists reports false rather than failing.
  EXPECT_FALSE(LoadHive(RegistryRoot::LocalMachine).KeyExists("\\Software"));
  // Reading a value from that empty hive still fails, with kConfiguration.
  test::ExpectError<Error>(ErrorCode::kConfiguration,
                           [&] { ReadRegistryValue(RegistryRoot::LocalMachine, "\\Software", "X"); });
}

TEST(RegistryParse, AFileThatExistsButCannotBeReadNamesTheFile) {
  TempDir prefix;
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  // A folder in the file's place makes the file exist but unreadable.
  std::filesystem::create_directory(prefix.path() / "system.reg");  // a folder where the file should be
  const Error e = test::ExpectError<Error>([&] { ReadRegistryValue(RegistryRoot::LocalMachine, "\\Software", "X"); });
  EXPECT_EQ(e.Detail(), 5);
  // The message quotes the full path of the hive file.
  EXPECT_EQ(e.Message(), "Não foi possível ler o arquivo \""_cp1252 + (prefix.path() / "system.reg").string() +
                             "\". Acesso negado.");
}

}  // namespace
}  // namespace vanta
