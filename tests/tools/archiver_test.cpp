// The stand-in archiver, run as the updater runs it, on RAR 4 archives made
// by the tests' own writer.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "tests/support/archiver.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"
#include "tools/extraction.h"
#include "tools/rar4_writer.h"

namespace vanta {

// Entries given as test parameters print as their stored name (and a link's
// target). It lives beside RarEntry's namespace so that gtest finds it.
static void PrintTo(const RarEntry& entry, std::ostream* os) {
  *os << entry.name;
  // A nonzero unixMode marks a link entry, whose data is its target.
  if (entry.unixMode) *os << " -> " << entry.data;
}

namespace {

namespace fs = std::filesystem;

// Empty when the file cannot be opened, which lets tests compare a missing file against expected
// text.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything under `folder` (temporary files included), by relative path:
// "dir", "file:<contents>" or "link:<target>".
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  // The iterator does not follow links, so a link to a folder is listed but not entered.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // Keys use '/' separators, for example "modulos/Relat.EXE".
    std::string relative = fs::relative(it->path(), folder).string();
    // Tested before is_directory, which follows links and would report a link to a folder as
    // "dir".
    if (it->is_symlink()) {
      tree[relative] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "dir";
    } else {
      tree[relative] = "file:" + Read(it->path());
    }
  }
  return tree;
}

// Names come out in the map's sorted order.
std::vector<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> names;
  for (const auto& [name, what] : tree) names.push_back(name);
  return names;
}

class ArchiverTest : public ::testing::Test {
 protected:
  // root_ is declared before prefix_, so its path already exists here. For the test's lifetime the
  // archiver resolves C: to <root>/prefix/drive_c.
  ArchiverTest() : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()) {
    fs::create_directories(work());
    fs::create_directories(drive());
  }

  fs::path work() const { return root_.path() / "work"; }
  fs::path drive() const { return root_.path() / "prefix" / "drive_c"; }

  void Archive(const std::string& name, const std::vector<RarEntry>& entries) {
    // Written through the host file system by the tests' RAR 4 writer.
    WriteRar4(HostFileSystem(), (work() / name).string(), entries);
  }
  // Raw bytes, used for truncated or altered archives.
  void Archive(const std::string& name, const std::string& bytes) { root_.Write("work/" + name, bytes); }

  test::ProgramResult Run(const std::vector<std::string>& args) {
    // The archiver runs in work(), so relative names such as ".\\" and "dest\\" resolve there.
    return test::RunAndWait(test::ArchiverBinary(), args, work());
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
};

TEST_F(ArchiverTest, ExtractsEveryFileFlatIntoTheWorkingFolder) {
  // With e, the folder entry is dropped and dlls\midas.dll lands beside Grupex.exe.
  Archive("Grupex.rar",
          {{"Grupex.exe", "MZ new"}, {"dlls", "", true}, {"dlls\\midas.dll", "dll"}, {"Leia.txt", "leia"}});
  root_.Write("work/Grupex.exe", "MZ old");

  // -o+ lets the new Grupex.exe replace the one written above.
  test::ProgramResult result = Run({"e", "-o+", "Grupex.rar", ".\\"});

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Read(work() / "Grupex.exe"), "MZ new");
  EXPECT_EQ(Read(work() / "midas.dll"), "dll");
  EXPECT_EQ(Read(work() / "Leia.txt"), "leia");
  EXPECT_FALSE(fs::exists(work() / "dlls"));
}

TEST_F(ArchiverTest, ExtractsOnlyExecutablesWithTheirFoldersIntoAWindowsDestination) {
  DateTimeParts stamp{2025, 11, 20, 9, 41, 36, 0};
  // Only the first entry carries an explicit time; the check at the end reads it back from the
  // extracted file.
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
  // The *.exe mask drops the text files at any depth, while sub keeps its folder under x.
  EXPECT_FALSE(fs::exists(drive() / "Lumo" / "Leia.txt"));
  EXPECT_FALSE(fs::exists(drive() / "Lumo" / "sub" / "notas.txt"));
  // Read through the Windows path, so it goes through the same prefix mapping as the archiver.
  auto age = RealFileSystem().FileAge("C:\\Lumo\\TeceloLoja.exe");
  ASSERT_TRUE(age);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", *age), "20/11/2025 09:41:36");
}

TEST_F(ArchiverTest, CreatesAMissingDestinationAndKeepsExistingFilesWithOMinus) {
  Archive("Pagora.rar", {{"Pagora.exe", "MZ new"}, {"Novo.exe", "MZ novo"}});
  fs::create_directories(drive() / "Folha");
  std::ofstream(drive() / "Folha" / "Pagora.exe") << "MZ old";

  // -o- keeps the existing Pagora.exe but still writes the new Novo.exe.
  EXPECT_EQ(Run({"x", "-o-", "Pagora.rar", "*.exe", "C:\\Folha\\"}).status, 0);
  EXPECT_EQ(Read(drive() / "Folha" / "Pagora.exe"), "MZ old");
  EXPECT_EQ(Read(drive() / "Folha" / "Novo.exe"), "MZ novo");

  // Both levels of the missing destination are created.
  EXPECT_EQ(Run({"x", "-o+", "Pagora.rar", "*.exe", "C:\\Nova\\Pasta\\"}).status, 0);
  EXPECT_EQ(Read(drive() / "Nova" / "Pasta" / "Novo.exe"), "MZ novo");
}

class RefusedEntryTest : public ArchiverTest, public ::testing::WithParamInterface<RarEntry> {};

TEST_P(RefusedEntryTest, IsReportedAndTheOtherEntriesAreWritten) {
  fs::create_directories(work() / "dest");
  // The refused entry comes first, so the test shows extraction carries on to the entries after
  // it.
  Archive("bad.rar", {GetParam(), {"good.exe", "MZ good"}});

  for (const char* command : {"e", "x"}) {
    test::ProgramResult result = Run({command, "-o+", "bad.rar", "dest\\"});

    // A refusal gives the warning status, not a failure.
    EXPECT_EQ(result.status, kArchiverWarning) << command;
    EXPECT_NE(result.errors.find("refused"), std::string::npos) << result.errors;
    EXPECT_EQ(Read(work() / "dest" / "good.exe"), "MZ good");
    // Each place a ".." or absolute name could reach is checked: the working folder, the temporary
    // root and drive C:.
    EXPECT_FALSE(fs::exists(work() / "evil.exe"));
    EXPECT_FALSE(fs::exists(root_.path() / "evil.exe"));
    EXPECT_FALSE(fs::exists(drive() / "evil.exe"));
    // symlink_status counts a dangling link as existing, since its target is never made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work() / "dest" / "link.exe")));
  }
}

// Parent steps with both separators and after a subfolder, a drive path, a root-absolute path, and
// a link entry (mode 0120777, a symbolic link) whose target leaves the destination.
INSTANTIATE_TEST_SUITE_P(Entries, RefusedEntryTest,
                         ::testing::Values(RarEntry{"..\\evil.exe", "x"}, RarEntry{"sub\\..\\..\\evil.exe", "x"},
                                           RarEntry{"../../evil.exe", "x"}, RarEntry{"C:\\evil.exe", "x"},
                                           RarEntry{"\\tmp\\evil.exe", "x"},
                                           RarEntry{"link.exe", "../evil.exe", false, 0120777}),
                         [](const auto& info) { return "Entry" + std::to_string(info.index); });

TEST_F(ArchiverTest, DamagedArchiveEndsWithAnErrorAndKeepsWhatWasWritten) {
  // The second entry is 4000 bytes, so cutting 2000 bytes lands inside its data and leaves the
  // first entry whole.
  std::string whole = Rar4Archive({{"first.exe", "MZ first"}, {"second.exe", std::string(4000, 's')}});
  Archive("truncated.rar", whole.substr(0, whole.size() - 2000));
  // A changed byte in the second entry's header breaks that header's CRC.
  std::string corrupted = Rar4Archive({{"first.exe", "MZ first"}, {"second.exe", "MZ second"}});
  // The last occurrence is the second entry's name in its header.
  corrupted[corrupted.rfind("second.exe")] = 'S';
  Archive("corrupted.rar", corrupted);

  for (const char* name : {"truncated.rar", "corrupted.rar"}) {
    // Removed before each run, so the check below proves this run wrote the first entry before
    // stopping.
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
  // A missing archive, an unsupported command, no arguments at all, and a mask that matches
  // nothing. Each has its own status.
  const Case cases[] = {{{"x", "-o+", "missing.rar", "*.exe", ".\\"}, kArchiverFatal},
                        {{"a", "new.rar", "x.exe"}, kArchiverUsage},
                        {{}, kArchiverUsage},
                        {{"x", "-o+", "texts.rar", "*.exe", ".\\"}, kArchiverNoFiles}};
  for (const Case& c : cases) {
    test::ProgramResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << result.errors;
    // Every failure also explains itself on the error stream.
    EXPECT_FALSE(result.errors.empty());
  }
}

// Hostile archives: each holds a sound "Novo.exe" and then a "Tecelo.exe"
// that must not be installed. The installed Tecelo.exe stays as it was and no
// temporary file is left behind.
struct HostileCase {
  const char* what;
  std::string archive;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// Long enough that an offset of +100 and a 1500-byte cut both land inside this entry's data.
const std::string kNewData = "MZ new " + std::string(3000, 'n');

std::vector<HostileCase> HostileCases() {
  const RarEntry novo{"Novo.exe", "MZ novo"};
  const std::string sound = Rar4Archive({novo, {"Tecelo.exe", kNewData}});
  std::string badCrc = sound;
  // One bit flipped inside Tecelo.exe's stored data, with its header left intact.
  badCrc[badCrc.rfind(kNewData) + 100] ^= 1;
  std::string badHeader = sound;
  // The name occurs only in Tecelo.exe's header, so this changes the header and not the data.
  badHeader[badHeader.rfind("Tecelo.exe")] = 't';
  // The header claims 500 bytes more than are stored.
  const std::string longer =
      Rar4Archive({novo, RarEntry{.name = "Tecelo.exe",
                                  .data = kNewData,
                                  .declaredSize = static_cast<std::uint32_t>(kNewData.size() + 500)}});
  return {{"bad data CRC", badCrc},
          {"truncated in the data", sound.substr(0, sound.size() - 1500)},
          {"truncated in the header", sound.substr(0, sound.rfind("Tecelo.exe") - 10)},
          {"declared size larger than the data", longer},
          {"damaged header", badHeader}};
}

class HostileArchiveTest : public ArchiverTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, FailsAndLeavesTheInstalledFileAsItWas) {
  Archive("Tecelo.rar", GetParam().archive);
  root_.Write("work/dest/Tecelo.exe", "MZ old");

  test::ProgramResult result = Run({"x", "-o+", "Tecelo.rar", "*.exe", "dest\\"});

  EXPECT_NE(result.status, 0);
  // A warning would mean a refused entry. These cases must fail outright.
  EXPECT_NE(result.status, kArchiverWarning);
  EXPECT_FALSE(result.errors.empty());
  std::map<std::string, std::string> left = Tree(work() / "dest");
  EXPECT_EQ(left["Tecelo.exe"], "file:MZ old");
  // Novo.exe may or may not be present depending on where the damage sits, so it is left out of
  // the comparison.
  left.erase("Novo.exe");  // written whole when its entry is sound
  // Only Tecelo.exe is left: no temporary file from the failed write remains.
  EXPECT_EQ(Names(left), std::vector<std::string>{"Tecelo.exe"});
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileArchiveTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ArchiverTest, OverwritesExistingFilesWhoseNamesDifferOnlyInCase) {
  root_.Write("work/dest/Tecelo.exe", "MZ old");
  root_.Write("work/dest/modulos/Relat.EXE", "MZ old relat");
  Archive("Tecelo.rar", {{"TECELO.EXE", "MZ new"}, {"MODULOS\\relat.exe", "MZ new relat"}});

  // Archive names match existing files regardless of case.
  test::ProgramResult result = Run({"x", "-o+", "Tecelo.rar", "*.exe", "dest\\"});

  EXPECT_EQ(result.status, 0) << result.errors;
  // The existing spellings "Tecelo.exe" and "modulos" are kept; only the contents change.
  EXPECT_EQ(Tree(work() / "dest"),
            (std::map<std::string, std::string>{
                {"Tecelo.exe", "file:MZ new"}, {"modulos", "dir"}, {"modulos/Relat.EXE", "file:MZ new relat"}}));
}

// A destination on a file system of 64 KiB: the 200 KB program cannot be
// written.
class FullDiskTest : public ArchiverTest {
 protected:
  void SetUp() override {
    fs::create_directories(disk());
    // Mounting needs privileges that many test environments lack, so the test skips rather than
    // fails.
    if (::mount("tmpfs", disk().c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
    // Recorded so TearDown unmounts only what SetUp mounted.
    mounted_ = true;
  }
  void TearDown() override {
    // Runs before root_ is removed, so the mount is gone before its folder is deleted.
    if (mounted_) ::umount(disk().c_str());
  }
  fs::path disk() const { return work() / "disk"; }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, ReportsTheWriteErrorAndLeavesTheInstalledFile) {
  std::ofstream(disk() / "Tecelo.exe") << "MZ old";
  // The small Leia.exe fits and is written first; the 200000-byte Tecelo.exe cannot fit in 64 KiB.
  Archive("Tecelo.rar", {{"Leia.exe", "MZ small"}, {"Tecelo.exe", std::string(200000, 'x')}});

  test::ProgramResult result = Run({"x", "-o+", "Tecelo.rar", "*.exe", "disk\\"});

  EXPECT_EQ(result.status, kArchiverWriteError) << result.errors;
  // The file that fit stays and the old Tecelo.exe is untouched, with no partial or temporary file
  // left.
  EXPECT_EQ(Tree(disk()),
            (std::map<std::string, std::string>{{"Leia.exe", "file:MZ small"}, {"Tecelo.exe", "file:MZ old"}}));
}

// The same on a memory disk, with the faults a mounted disk cannot show: a
// disk that fills up in the middle of a file and one whose flushes fail. The
// installed program stays, no temporary file is left, and the error names
// the file.
TEST(ArchiverOnAFaultyDisk, ReportsTheWriteErrorAndLeavesTheInstalledFile) {
  struct Case {
    const char* what;
    std::optional<std::size_t> spaceLeft;
    bool syncFails;
  };
  // Only 1000 bytes remain for a 5000-byte entry, so the write fails partway through. In the
  // second case space is unlimited and the flush fails.
  const Case cases[] = {{"full disk", 1000, false}, {"failing flush", std::nullopt, true}};
  for (const Case& c : cases) {
    test::MemoryFileSystem disk;
    // The archive is stored under its absolute path while the invocation names it relatively, so
    // finding it depends on resolving against the current folder.
    const std::string archive = fs::absolute("Tecelo.rar").string();
    disk.Put(archive, Rar4Archive({{"Tecelo.exe", std::string(5000, 'x')}}));
    disk.Put("dest/Tecelo.exe", "MZ old");
    disk.faults.spaceLeft = c.spaceLeft;
    disk.faults.syncFails = c.syncFails;
    std::ostringstream errors;
    std::string archiveAsStored = archive;
    // The memory disk lists paths with backslashes, for example "/tmp/a/Tecelo.rar" becomes
    // "\tmp\a\Tecelo.rar".
    std::replace(archiveAsStored.begin(), archiveAsStored.end(), '/', '\\');

    ArchiverInvocation invocation;
    // Extraction keeps folders, as with x.
    invocation.keepFolders = true;
    invocation.archive = "Tecelo.rar";
    invocation.destination = "dest\\";

    const int status = ExtractArchive(disk, invocation, errors);

    EXPECT_EQ(status, kArchiverWriteError) << c.what;
    EXPECT_NE(errors.str().find("Tecelo.exe: cannot write Tecelo.exe: "), std::string::npos) << errors.str();
    // Only the archive and the installed program remain, so no temporary file survived the fault.
    EXPECT_EQ(disk.FilePaths(), (std::vector<std::string>{archiveAsStored, "dest\\Tecelo.exe"})) << c.what;
    EXPECT_EQ(disk.Contents("dest\\Tecelo.exe"), "MZ old") << c.what;
  }
}

// Archives made by the real RAR archiver extract as bsdtar extracts them.
class SampleArchiveTest : public ArchiverTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Samples are looked up in the folder VANTA_RAR_SAMPLES names; a missing sample skips the test.
  fs::path Sample() const { return fs::path(VANTA_RAR_SAMPLES) / GetParam(); }
};

TEST_P(SampleArchiveTest, ExtractsAsBsdtarDoes) {
  if (!fs::exists(Sample())) GTEST_SKIP() << "no sample " << Sample();
  // A UTF-8 locale lets bsdtar write the unicode sample's names as they are stored.
  test::ScopedEnv locale("LC_ALL", "C.UTF-8");
  fs::create_directories(work() / "reference");
  // bsdtar extracts into work/reference, giving the expected tree.
  test::ProgramResult reference =
      test::RunAndWait("/usr/bin/bsdtar", {"-xf", Sample().string(), "-C", "reference"}, work());
  ASSERT_EQ(reference.status, 0) << reference.errors;
  // Copied into the working folder so the archiver can name it relatively.
  fs::copy_file(Sample(), work() / "sample.rar");

  test::ProgramResult whole = Run({"x", "-o+", "sample.rar", "mine\\"});
  EXPECT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(Tree(work() / "mine"), Tree(work() / "reference"));

  // The samples hold no executables: with the mask nothing is written.
  test::ProgramResult executables = Run({"x", "-o+", "sample.rar", "*.exe", "exes\\"});
  EXPECT_EQ(executables.status, kArchiverNoFiles) << executables.errors;
  EXPECT_TRUE(Tree(work() / "exes").empty());
}

// A compressed or solid archive cut short or with a changed data byte: the
// archiver fails, and every file it left is whole (as in the reference).
TEST_P(SampleArchiveTest, DamagedCopiesFailAndLeaveNoPartialFile) {
  if (!fs::exists(Sample())) GTEST_SKIP() << "no sample " << Sample();
  test::ScopedEnv locale("LC_ALL", "C.UTF-8");
  fs::create_directories(work() / "reference");
  ASSERT_EQ(test::RunAndWait("/usr/bin/bsdtar", {"-xf", Sample().string(), "-C", "reference"}, work()).status, 0);
  const std::map<std::string, std::string> reference = Tree(work() / "reference");
  const std::string whole = Read(Sample());
  std::string flipped = whole;
  // Flipped at the same offset where the other copy is cut, three quarters into the archive.
  flipped[whole.size() * 3 / 4] ^= 0x10;
  for (const std::string& damaged : {whole.substr(0, whole.size() * 3 / 4), flipped}) {
    fs::remove_all(work() / "mine");
    Archive("damaged.rar", damaged);
    test::ProgramResult result = Run({"x", "-o+", "damaged.rar", "mine\\"});
    if (result.status == 0) continue;  // the change fell where nothing is checked (a time, padding)
    // Any failure must be fatal, not a warning.
    EXPECT_EQ(result.status, kArchiverFatal) << result.errors;
    for (const auto& [name, what] : Tree(work() / "mine")) {
      auto expected = reference.find(name);
      // The archiver may leave fewer files than the reference but never a name bsdtar did not
      // produce.
      ASSERT_NE(expected, reference.end()) << name;
      // A later entry of the unicode sample replaces a file by a link.
      if (what == "dir" || expected->second.rfind("link:", 0) == 0) continue;
      EXPECT_EQ(what, expected->second) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleArchiveTest,
                         ::testing::Values("test_read_format_rar5_fileattr.rar", "test_read_format_rar5_solid.rar",
                                           "test_read_format_rar_compress_normal.rar",
                                           "test_read_format_rar_unicode.rar"),
                         [](const auto& info) { return "Sample" + std::to_string(info.index); });

TEST_F(ArchiverTest, InstallsIntoThePrefixAsTheUpdaterLooksForIt) {
  // The returned path must match where the updater looks for WinRAR.exe under C:\Program
  // Files\winrar.
  fs::path installed = test::InstallArchiver(root_.path() / "prefix");
  EXPECT_EQ(installed, drive() / "Program Files" / "winrar" / "WinRAR.exe");
  Archive("Tecelo.rar", {{"Tecelo.exe", "MZ"}});
  EXPECT_EQ(test::RunAndWait(installed, {"e", "-o+", "Tecelo.rar", ".\\"}, work()).status, 0);
  EXPECT_EQ(Read(work() / "Tecelo.exe"), "MZ");
}

}  // namespace
}  // namespace vanta
