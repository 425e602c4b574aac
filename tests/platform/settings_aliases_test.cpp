/*
 * Exercises settings and alias loading against files placed in a temporary prefix: each test
 * writes system.reg, user.reg or aliases.ini there, then calls LoadSettings, GetAliasParams or
 * ReadRegistryValue and checks the values read, the defaults when a value is absent, and the Error
 * thrown for a value of the wrong type or range. Registry files use the exported text format,
 * under either the REGEDIT4 or the version 5.00 header.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "platform/aliases.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using test::ScopedEnv;
using test::TempDir;
using namespace std::chrono_literals;

// Each test gets a fresh TempDir as its prefix and writes only the files it needs.
class PrefixTest : public ::testing::Test {
 protected:
  TempDir prefix_;
  // Initialised from prefix_.path(), which works because prefix_ is declared first and so is
  // constructed first; members are destroyed in reverse order, so env_ goes before the folder
  // does.
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
};

TEST_F(PrefixTest, SettingsHaveDefaultsWhenAbsent) {
  // No file exists in the prefix, so every value below is the built-in default; 16777216 is 16
  // MiB.
  Settings s = LoadSettings();
  EXPECT_FALSE(s.updateServer.has_value());
  EXPECT_EQ(s.updateServerPort, 21);
  EXPECT_EQ(s.ftpUser, "ftpuser");
  EXPECT_EQ(s.multiCompanyUser, "root");
  EXPECT_EQ(s.firebirdUser, "ROOT");
  EXPECT_FALSE(s.catalogueUser.has_value());
  EXPECT_EQ(s.archiverTimeout, 300s);
  EXPECT_EQ(s.ftpConnectTimeout, 15s);
  EXPECT_EQ(s.ftpReadTimeout, 60s);
  EXPECT_EQ(s.ftpMinRateBytesPerSecond, 1024u);
  EXPECT_EQ(s.ftpListingMaxBytes, 16777216u);
  EXPECT_EQ(s.ftpListingMaxLines, 100000u);
  EXPECT_EQ(s.ftpRetries, 3);
  EXPECT_EQ(s.schemaLockWait, 600s);
  EXPECT_EQ(s.databaseLockTimeout, 30s);
  EXPECT_FALSE(s.updatePublicKey.has_value());
  EXPECT_EQ(s.ftpTls, FtpTlsMode::kOff);
  EXPECT_FALSE(s.ftpCaFile.has_value());
}

TEST_F(PrefixTest, FtpTimeLimitsAreReadInSeconds) {
  prefix_.Write("system.reg",
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n"
                "\"FtpConnectTimeoutSeconds\"=dword:00000005\n\"FtpReadTimeoutSeconds\"=dword:0000001e\n"
                "\"SchemaLockWaitSeconds\"=dword:00000002\n\"DatabaseLockTimeoutSeconds\"=dword:00000003\n");
  // The dwords are hex: 0x1e is 30, so FtpReadTimeoutSeconds gives 30s.
  Settings s = LoadSettings();
  EXPECT_EQ(s.ftpConnectTimeout, 5s);
  EXPECT_EQ(s.ftpReadTimeout, 30s);
  EXPECT_EQ(s.schemaLockWait, 2s);
  EXPECT_EQ(s.databaseLockTimeout, 3s);
}

// The transfer bounds: a minimum rate of 0 turns the check off.
TEST_F(PrefixTest, TransferBoundsAreDwords) {
  prefix_.Write("system.reg",
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n"
                "\"FtpMinRateBytesPerSecond\"=dword:00000000\n\"FtpListingMaxBytes\"=dword:00000100\n"
                "\"FtpListingMaxLines\"=dword:00000003\n\"FtpRetries\"=dword:00000000\n");
  // 0x100 is 256; zero is accepted here for the minimum rate and the retry count, unlike the time
  // limits and listing limits refused below.
  Settings s = LoadSettings();
  EXPECT_EQ(s.ftpMinRateBytesPerSecond, 0u);
  EXPECT_EQ(s.ftpListingMaxBytes, 256u);
  EXPECT_EQ(s.ftpListingMaxLines, 3u);
  EXPECT_EQ(s.ftpRetries, 0);
}

// A number setting given as a string, a time limit of 0 or over a day, and a
// listing limit of 0 (it would refuse every listing) are configuration errors.
TEST_F(PrefixTest, NumberSettingsOfTheWrongTypeOrRangeAreRefused) {
  // 0x15181 is 86401 seconds, one past a day, and 0xb is 11 retries; the quoted values are strings
  // where a dword is needed.
  for (const char* line : {"\"FtpReadTimeoutSeconds\"=dword:00000000", "\"FtpReadTimeoutSeconds\"=\"60\"",
                           "\"FtpConnectTimeoutSeconds\"=dword:00015181", "\"SchemaLockWaitSeconds\"=dword:00000000",
                           "\"DatabaseLockTimeoutSeconds\"=\"30\"", "\"FtpListingMaxBytes\"=dword:00000000",
                           "\"FtpListingMaxLines\"=dword:00000000", "\"FtpMinRateBytesPerSecond\"=\"1024\"",
                           "\"FtpRetries\"=dword:0000000b", "\"FtpRetries\"=\"3\""}) {
    // The file is rewritten for each line, so each load sees only that one value.
    prefix_.Write("system.reg",
                  std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n") + line + "\n");
    EXPECT_THROW(LoadSettings(), Error) << line;
  }
}

// The message names the setting and the range.
TEST_F(PrefixTest, RetriesOutOfRangeAreRefusedWithTheRange) {
  prefix_.Write("system.reg",
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n\"FtpRetries\"=dword:0000000b\n");
  // Only Error is caught: a load that succeeds is reported by ADD_FAILURE, and any other exception
  // fails the test.
  try {
    LoadSettings();
    ADD_FAILURE() << "FtpRetries 11 was taken";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "Configuração HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\FtpRetries deve ser um "
                 "número de 0 a 10."_cp1252);
  }
}

TEST_F(PrefixTest, AuthenticitySettingsAreReadFromTheRegistry) {
  // The doubled backslashes are the file's escaping; the loaded FtpCaFile has single ones, and the
  // key text comes back exactly as given.
  prefix_.Write("system.reg",
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n"
                "\"UpdatePublicKey\"=\"RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\"\n"
                "\"FtpTls\"=\"Required\"\n\"FtpCaFile\"=\"C:\\\\Lumo\\\\ca.pem\"\n");
  Settings s = LoadSettings();
  EXPECT_EQ(s.updatePublicKey, "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
  EXPECT_EQ(s.ftpTls, FtpTlsMode::kRequired);
  EXPECT_EQ(s.ftpCaFile, "C:\\Lumo\\ca.pem");
}

TEST_F(PrefixTest, SettingsAreReadFromTheRegistry) {
  prefix_.Write("system.reg",
                "Windows Registry Editor Version 5.00\n\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n"
                "\"UpdateServer\"=\"127.0.0.1\"\n\"UpdateServerPort\"=dword:00000915\n"
                "\"FtpUser\"=\"lumo\"\n\"CatalogueUser\"=\"abc\"\n\"CataloguePassword\"=\"xyz\"\n"
                "\"FirebirdPassword\"=\"segredo\"\n\"ArchiverTimeoutSeconds\"=dword:0000003c\n");
  // 0x915 is 2325 and 0x3c is 60 seconds.
  Settings s = LoadSettings();
  EXPECT_EQ(s.archiverTimeout, 60s);
  EXPECT_EQ(s.updateServer, "127.0.0.1");
  EXPECT_EQ(s.updateServerPort, 2325);
  EXPECT_EQ(s.ftpUser, "lumo");
  EXPECT_EQ(s.catalogueUser, "abc");
  EXPECT_EQ(s.cataloguePassword, "xyz");
  EXPECT_EQ(s.firebirdPassword, "segredo");
}

TEST_F(PrefixTest, ASettingOfTheWrongTypeIsAClearError) {
  // 0x10000 is 65536, one past the largest 16-bit port; FtpUser and UpdatePublicKey are texts
  // given as dwords, and "yes" is not an FtpTls mode.
  for (const char* line : {"\"UpdateServerPort\"=\"21\"", "\"UpdateServerPort\"=dword:00010000", "\"FtpUser\"=dword:1",
                           "\"ArchiverTimeoutSeconds\"=\"300\"", "\"ArchiverTimeoutSeconds\"=dword:00000000",
                           "\"FtpTls\"=\"yes\"", "\"FtpTls\"=dword:1", "\"UpdatePublicKey\"=dword:1"}) {
    prefix_.Write("system.reg",
                  std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n") + line + "\n");
    EXPECT_THROW(LoadSettings(), Error) << line;
  }
}

TEST_F(PrefixTest, AliasesKeepTheirLinesInFileOrder) {
  // The comment line and the blank line are skipped, the CR before one line end is dropped, and
  // the section [loja] is found by the name LOJA.
  prefix_.Write("aliases.ini",
                "; demo\n[MULTLUMO]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nDATABASE NAME=sismult\r\n\n"
                "[loja]\nTYPE=INTRBASE\nSERVER NAME=C:\\Dados\\LOJA.FDB\n");
  EXPECT_EQ(GetAliasParams("MULTLUMO"),
            (std::vector<std::string>{"TYPE=MYSQL", "SERVER NAME=127.0.0.1", "DATABASE NAME=sismult"}));
  std::vector<std::string> loja = GetAliasParams("LOJA");
  EXPECT_EQ(ParamValue(loja, "SERVER NAME"), "C:\\Dados\\LOJA.FDB");
  EXPECT_EQ(ParamValue(loja, "PORT"), "");
  // A name with no section in the file throws AliasDatabaseError instead of giving an empty list.
  EXPECT_THROW(GetAliasParams("@91527272H1"), AliasDatabaseError);
}

// Notepad saves UTF-8 with a byte-order mark: the first section of each
// stored file must still be read, with either kind of line end.
TEST_F(PrefixTest, StoredFilesMayStartWithAByteOrderMark) {
  // The UTF-8 byte-order mark, written before the first section header.
  constexpr const char* kBom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    // Reads one value back through the public loader for that file.
    std::function<std::string()> read;
    const char* expected;
  };
  auto alias = [] { return ParamValue(GetAliasParams("LOJA"), "SERVER NAME"); };
  auto setting = [] { return LoadSettings().ftpUser; };
  // std::get throws if the value is not a string, which EXPECT_NO_THROW below reports.
  auto odbc = [] {
    return std::get<std::string>(
        ReadRegistryValue(RegistryRoot::CurrentUser, "\\Software\\ODBC\\ODBC.INI\\LOJA2", "Dbname"));
  };
  const std::string aliases = "[LOJA]\nTYPE=INTRBASE\nSERVER NAME=C:\\Dados\\LOJA.FDB\n";
  const std::string system =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n"
      "\"FtpUser\"=\"lumo\"\n";
  const std::string user =
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\LOJA2]\n"
      "\"Dbname\"=\"C:\\\\Dados\\\\LOJA2.FDB\"\n";
  // Turns each LF into CR LF; stepping by 2 skips the inserted CR and the LF, so "a\nb\n" becomes
  // "a\r\nb\r\n" after two insertions.
  auto crlf = [](std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
  };
  const Case cases[] = {
      {"alias", "aliases.ini", kBom + aliases, alias, "C:\\Dados\\LOJA.FDB"},
      {"alias, CR LF", "aliases.ini", kBom + crlf(aliases), alias, "C:\\Dados\\LOJA.FDB"},
      {"alias, no mark", "aliases.ini", aliases, alias, "C:\\Dados\\LOJA.FDB"},
      {"system.reg", "system.reg", kBom + system, setting, "lumo"},
      {"system.reg, CR LF", "system.reg", kBom + crlf(system), setting, "lumo"},
      {"user.reg", "user.reg", kBom + user, odbc, "C:\\Dados\\LOJA2.FDB"},
      {"user.reg, CR LF", "user.reg", kBom + crlf(user), odbc, "C:\\Dados\\LOJA2.FDB"},
  };
  for (const Case& c : cases) {
    prefix_.Write(c.file, c.text);
    std::string value;
    EXPECT_NO_THROW(value = c.read()) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
    // Removing the file means the next case starts from a prefix holding only its own file.
    std::filesystem::remove(prefix_.path() / c.file);
  }
}

TEST_F(PrefixTest, WithoutAnAliasFileEveryAliasIsUnknown) {
  // With no aliases.ini in the prefix, a lookup throws the same error as for an unknown name.
  EXPECT_THROW(GetAliasParams("MULTLUMO"), AliasDatabaseError);
}

}  // namespace
}  // namespace vanta
