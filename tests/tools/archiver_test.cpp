// The stand-in archiver, run as the updater runs it, on RAR 4 archives made
// by the tests' own writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "tests/support/archiver.h"
#include "tools/rar4_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/extraction.h"

namespace vanta {

// Entries given as test parameters print as their stored name (and a link's
// target). It lives beside RarEntry's namespace so that gtest finds it.
static void PrintTo(const RarEntry& entry, std::ostream* os) {
  *os << entry.name;
  if (entry.unixMode) *os << " -> " << entry.data;
}

namespace {

namespace fs = std::filesystem;


std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ArchiverTest : public ::testing::Test {
 protected:
  ArchiverTest() : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()) {
    fs::create_directories(work());
    fs::create_directories(drive());
  }

  fs::path work() const { return root_.path() / "work"; }
  fs::path drive() const { return root_.path() / "prefix" / "drive_c"; }

  void Archive(const std::string& name, const std::vector<RarEntry>& entries) { WriteRar4(work() / name, entries); }
  void Archive(const std::string& name, const std::string& bytes) { root_.Write("work/" + name, bytes); }

  test::ProgramResult Run(const std::vector<std::string>& args) {
    return test::RunAndWait(test::ArchiverBinary(), args, work());
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
};

TEST_F(ArchiverTest, ExtractsEveryFileFlatIntoTheWorkingFolder) {
  Archive("Grupex.rar", {{"Grupex.exe", "MZ new"}, {"dlls", "", true}, {"dlls\\midas.dll", "dll"}, {"Leia.txt", "leia"}});
  root_.Write("work/Grupex.exe", "MZ old");

  test::ProgramResult result = Run({"e", "-o+", "Grupex.rar", ".\\"});

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Read(work() / "Grupex.exe"), "MZ new");
  EXPECT_EQ(Read(work() / "midas.dll"), "dll");
  EXPECT_EQ(Read(work() / "Leia.txt"), "leia");
  EXPECT_FALSE(fs::exists(work() / "dlls"));
}

TEST_F(ArchiverTest, ExtractsOnlyExecutablesWithTheirFoldersIntoAWindowsDestination) {
  DateTimeParts stamp{2025, 11, 20, 9, 41, 36, 0};
  Archive("TeceloLoja.rar", {{"TeceloLoja.exe", "MZ loja", false, {}, stamp},
                             {"sub\\Util.EXE", "MZ util"},
                             {"Leia.txt", "leia"},
                             {"sub\\notas.txt", "notas"}});
  fs::create_directories(drive() / "Lumo");
  std::ofstream(drive() / "Lumo" / "TeceloLoja.exe") << "MZ old";

  // The destination's case differs from the folder's, as Windows allows.
  test::ProgramResult result = Run({"x", "-o+", "TeceloLoja.rar", "*.exe", "C:\\LUMO\\"});

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Read(drive() / "Lumo" / "TeceloLoja.exe"), "MZ loja");
  EXPECT_EQ(Read(drive() / "Lumo" / "sub" / "Util.EXE"), "MZ util");
  EXPECT_FALSE(fs::exists(drive() / "Lumo" / "Leia.txt"));
  EXPECT_FALSE(fs::exists(drive() / "Lumo" / "sub" / "notas.txt"));
  auto age = RealFileSystem().FileAge("C:\\Lumo\\TeceloLoja.exe");
  ASSERT_TRUE(age);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", *age), "20/11/2025 09:41:36");
}

TEST_F(ArchiverTest, CreatesAMissingDestinationAndKeepsExistingFilesWithOMinus) {
  Archive("Pagora.rar", {{"Pagora.exe", "MZ new"}, {"Novo.exe", "MZ novo"}});
  fs::create_directories(drive() / "Folha");
  std::ofstream(drive() / "Folha" / "Pagora.exe") << "MZ old";

  EXPECT_EQ(Run({"x", "-o-", "Pagora.rar", "*.exe", "C:\\Folha\\"}).status, 0);
  EXPECT_EQ(Read(drive() / "Folha" / "Pagora.exe"), "MZ old");
  EXPECT_EQ(Read(drive() / "Folha" / "Novo.exe"), "MZ novo");

  EXPECT_EQ(Run({"x", "-o+", "Pagora.rar", "*.exe", "C:\\Nova\\Pasta\\"}).status, 0);
  EXPECT_EQ(Read(drive() / "Nova" / "Pasta" / "Novo.exe"), "MZ novo");
}

class RefusedEntryTest : public ArchiverTest, public ::testing::WithParamInterface<RarEntry> {};

TEST_P(RefusedEntryTest, IsReportedAndTheOtherEntriesAreWritten) {
  fs::create_directories(work() / "dest");
  Archive("bad.rar", {GetParam(), {"good.exe", "MZ good"}});

  for (const char* command : {"e", "x"}) {
    test::ProgramResult result = Run({command, "-o+", "bad.rar", "dest\\"});

    EXPECT_EQ(result.status, kArchiverWarning) << command;
    EXPECT_NE(result.errors.find("refused"), std::string::npos) << result.errors;
    EXPECT_EQ(Read(work() / "dest" / "good.exe"), "MZ good");
    EXPECT_FALSE(fs::exists(work() / "evil.exe"));
    EXPECT_FALSE(fs::exists(root_.path() / "evil.exe"));
    EXPECT_FALSE(fs::exists(drive() / "evil.exe"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work() / "dest" / "link.exe")));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedEntryTest,
                         ::testing::Values(RarEntry{"..\\evil.exe", "x"}, RarEntry{"sub\\..\\..\\evil.exe", "x"},
                                           RarEntry{"../../evil.exe", "x"}, RarEntry{"C:\\evil.exe", "x"},
                                           RarEntry{"\\tmp\\evil.exe", "x"},
                                           RarEntry{"link.exe", "../evil.exe", false, 0120777}),
                         [](const auto& info) { return "Entry" + std::to_string(info.index); });

TEST_F(ArchiverTest, DamagedArchiveEndsWithAnErrorAndKeepsWhatWasWritten) {
  std::string whole = Rar4Archive({{"first.exe", "MZ first"}, {"second.exe", std::string(4000, 's')}});
  Archive("truncated.rar", whole.substr(0, whole.size() - 2000));
  // A changed byte in the second entry's header breaks that header's CRC.
  std::string corrupted = Rar4Archive({{"first.exe", "MZ first"}, {"second.exe", "MZ second"}});
  corrupted[corrupted.rfind("second.exe")] = 'S';
  Archive("corrupted.rar", corrupted);

  for (const char* name : {"truncated.rar", "corrupted.rar"}) {
    fs::remove(work() / "first.exe");
    test::ProgramResult result = Run({"e", "-o+", name, ".\\"});

    EXPECT_EQ(result.status, kArchiverFatal) << name;
    EXPECT_NE(result.errors.find("damaged"), std::string::npos) << result.errors;
    EXPECT_EQ(Read(work() / "first.exe"), "MZ first") << name;
  }
}

TEST_F(ArchiverTest, ReportsMissingArchivesBadCommandLinesAndNothingToExtract) {
  Archive("texts.rar", {{"Leia.txt", "leia"}});
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {{{"x", "-o+", "missing.rar", "*.exe", ".\\"}, kArchiverFatal},
                        {{"a", "new.rar", "x.exe"}, kArchiverUsage},
                        {{}, kArchiverUsage},
                        {{"x", "-o+", "texts.rar", "*.exe", ".\\"}, kArchiverNoFiles}};
  for (const Case& c : cases) {
    test::ProgramResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_FALSE(result.errors.empty());
  }
}

TEST_F(ArchiverTest, InstallsIntoThePrefixAsTheUpdaterLooksForIt) {
  fs::path installed = test::InstallArchiver(root_.path() / "prefix");
  EXPECT_EQ(installed, drive() / "Program Files" / "winrar" / "WinRAR.exe");
  Archive("Tecelo.rar", {{"Tecelo.exe", "MZ"}});
  EXPECT_EQ(test::RunAndWait(installed, {"e", "-o+", "Tecelo.rar", ".\\"}, work()).status, 0);
  EXPECT_EQ(Read(work() / "Tecelo.exe"), "MZ");
}

}  // namespace
}  // namespace vanta
