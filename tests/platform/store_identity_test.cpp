/*
 * Checks how StoreIdentity chooses a store's name from a prefix's system.reg: a non-empty StoreId
 * setting comes first, then a text ComputerName from the current control set, then one from
 * ControlSet001, and otherwise the host name passed in. Each parameterised case writes one
 * registry file, loads both the settings and the LocalMachine hive from it, and compares the
 * result; a last test checks the fallback when the file cannot be read at all.
 */
#include "platform/store_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr const char* kSettingsSection = "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate]\n";
constexpr const char* kCurrentSetSection =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n";
constexpr const char* kSet1Section =
    "[HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Control\\ComputerName\\ComputerName]\n";

struct IdentityCase {
  const char* name;
  std::string systemReg;  // after the header line
  std::string expected;   // Windows-1252
};

class StoreIdentityTest : public ::testing::TestWithParam<IdentityCase> {
 protected:
  TempDir prefix_;
  ScopedEnv env_{"VANTAUPDATE_PREFIX", prefix_.path().string()};
};

// The settings and the computer's name come from the prefix's system.reg,
// read as the program reads it; the host's name is given.
TEST_P(StoreIdentityTest, IsTheSettingThenTheComputerNameThenTheHostName) {
  // The header is added here, so systemReg holds only sections; a blank line follows the header as
  // in an exported file.
  prefix_.Write("system.reg", "Windows Registry Editor Version 5.00\n\n" + GetParam().systemReg);
  const Settings settings = LoadSettings();
  // "anfitriao" is the host name the code falls back on, so a case expecting it shows that no
  // registry value was used.
  EXPECT_EQ(StoreIdentity(settings, LoadHive(RegistryRoot::LocalMachine), "anfitriao"), GetParam().expected);
}

// CurrentSetBeforeControlSet001 lists ControlSet001 first in the file, so the choice follows the
// set and not the file order; a dword ComputerName or an empty one is passed over like an absent
// one, and SettingKeptAsStoredInWindows1252 writes UTF-8 text and expects it back in Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreIdentityTest,
    ::testing::Values(IdentityCase{"SettingOverComputerName",
                                   std::string(kSettingsSection) + "\"StoreId\"=\"loja-042\"\n" + kCurrentSetSection +
                                       "\"ComputerName\"=\"CAIXA1\"\n",
                                   "loja-042"},
                      IdentityCase{"SettingKeptAsStoredInWindows1252",
                                   std::string(kSettingsSection) + "\"StoreId\"=\"Loja São João\"\n",
                                   "Loja São João"_cp1252},
                      IdentityCase{"EmptySettingLeavesTheComputerName",
                                   std::string(kSettingsSection) + "\"StoreId\"=\"\"\n" + kCurrentSetSection +
                                       "\"ComputerName\"=\"CAIXA1\"\n",
                                   "CAIXA1"},
                      IdentityCase{"ComputerNameOfTheCurrentSet",
                                   std::string(kCurrentSetSection) + "\"ComputerName\"=\"CAIXA1\"\n", "CAIXA1"},
                      IdentityCase{"ComputerNameOfControlSet001",
                                   std::string(kSet1Section) + "\"ComputerName\"=\"CAIXA2\"\n", "CAIXA2"},
                      IdentityCase{"CurrentSetBeforeControlSet001",
                                   std::string(kSet1Section) + "\"ComputerName\"=\"CAIXA2\"\n" + kCurrentSetSection +
                                       "\"ComputerName\"=\"CAIXA1\"\n",
                                   "CAIXA1"},
                      IdentityCase{"ComputerNameNotTextLeavesTheHostName",
                                   std::string(kCurrentSetSection) + "\"ComputerName\"=dword:00000001\n", "anfitriao"},
                      IdentityCase{"EmptyComputerNameLeavesTheHostName",
                                   std::string(kCurrentSetSection) + "\"ComputerName\"=\"\"\n", "anfitriao"},
                      IdentityCase{"NothingLeavesTheHostName", std::string(kSettingsSection) + "\"FtpUser\"=\"lumo\"\n",
                                   "anfitriao"}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// Without a readable system.reg (here a folder of that name) the identity
// and the machine's name are the host's name, and nothing raises.
TEST(StoreIdentity, UnreadableRegistryLeavesTheHostName) {
  // The prefix gets a folder named system.reg, so the file exists by name but cannot be read as a
  // registry.
  TempDir prefix;
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  std::filesystem::create_directory(prefix.path() / "system.reg");
  // A non-empty host name keeps the comparisons below from passing on two empty strings.
  ASSERT_FALSE(HostName().empty());
  EXPECT_EQ(StoreIdentity(Settings{}), HostName());
  EXPECT_EQ(MachineName(), HostName());
}

}  // namespace
}  // namespace vanta
