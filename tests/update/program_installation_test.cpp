/*
 * Tests for installing a program from an archive through InstallExecutable and
 * InstallMultiCompany. Each test drives the installation through InstallationServices, whose file
 * system, pause, message and process callbacks come from the fixture. A test can therefore lock
 * paths, break copies or script the archiver's outcome, then check the files, the messages, the
 * pauses and the recorded archiver call. InstallationTest points the prefix variable at a
 * temporary root and works in its own folder, so the Windows paths the tests use become host files
 * through HostPath. Parameterised suites cover target path forms, locked executables, archiver
 * failures and journal write faults. InstallWithArchiverTest runs an installed archiver on
 * archives built with WriteRar4, and is skipped when that archiver cannot be installed.
 */
#include "update/program_installation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/archiver.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"
#include "tools/rar4_writer.h"
#include "update/installation_journal.h"
#include "update/staging_area.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Root folder handed to the installation; the tests expect the archiver at this root plus
// "winrar\WinRAR.exe".
const std::string kWinrarRoot = "C:\\Program Files";

// Reads in binary mode, so the bytes come back exactly as written and compare byte for byte with
// the expected contents.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The host's files, except that the listed paths can be neither deleted nor
// replaced (a program still runs from them).
class LockingFileSystem final : public test::ForwardingFileSystem {
 public:
  // Every call not overridden below goes straight to the host's file system.
  LockingFileSystem() : ForwardingFileSystem(RealFileSystem()) {}

  // Matched by exact string, so a path must be spelled the way the installation passes it, e.g.
  // "C:\Loja\Tecelo.exe" and not a host path.
  std::set<std::string> locked;
  // Paths that no file can be renamed to (a folder in the way, ...).
  std::set<std::string> unreplaceable;

  // A locked path is refused before forwarding, so the file stays untouched and the caller sees
  // false.
  bool DeleteFile(const std::string& path) override {
    return !locked.count(path) && ForwardingFileSystem::DeleteFile(path);
  }
  // Answers EBUSY without forwarding, leaving both the source and the target as they were.
  int ReplaceFile(const std::string& from, const std::string& to) override {
    if (locked.count(to) || unreplaceable.count(to)) return EBUSY;
    return ForwardingFileSystem::ReplaceFile(from, to);
  }
  // A copy into a path of `failingCopies` writes half the file and fails,
  // as on a full disk; into one of `shortCopies` it writes half and reports
  // success.
  std::set<std::string> failingCopies;
  std::set<std::string> shortCopies;
  // For a listed target the source is read through HostPath and only the first half is written, by
  // integer division: the 10-byte "MZ current" leaves "MZ cu". The result is true only for a short
  // copy, so a caller must check the copy's size to notice it.
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    if (!failingCopies.count(to) && !shortCopies.count(to))
      return ForwardingFileSystem::CopyFile(from, to, failIfExists);
    std::ifstream in(HostPath(from), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(HostPath(to), std::ios::binary) << data.substr(0, data.size() / 2);
    return shortCopies.count(to) > 0;
  }
};

// One recorded archiver run: the program found, its arguments and the time limit the installation
// passed.
struct Started {
  fs::path program;
  std::vector<std::string> args;
  std::chrono::seconds limit;
};

class InstallationTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so root_ exists before the prefix variable is pointed
  // at root/prefix. The comma expression creates root/work before it becomes the current folder,
  // so relative host paths fall inside it.
  InstallationTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "work"), root_.path() / "work")) {
    // Installed in lower case: the program is found without regard to case.
    root_.Write("prefix/drive_c/Program Files/winrar/winrar.exe", "");
  }

  // A file given by its Windows path, holding `content`.
  void Put(const std::string& windowsPath, const std::string& content) {
    // Parent folders are created first, so a test can place a file at any depth; an existing file
    // is overwritten.
    fs::path host = HostPath(windowsPath);
    fs::create_directories(fs::absolute(host).parent_path());
    std::ofstream(host, std::ios::binary) << content;
  }
  bool Exists(const std::string& windowsPath) { return fs::exists(HostPath(windowsPath)); }
  std::string Contents(const std::string& windowsPath) { return Read(HostPath(windowsPath)); }

  // The runner records each call before delegating to OnRun, so started_ holds even runs that a
  // subclass makes fail. The 42-second limit is what the tests expect back in started_ and in the
  // timeout message.
  InstallationServices Services() {
    return InstallationServices{
        files_, [this](std::chrono::milliseconds pause) { OnSleep(pause); },
        [this](const std::string& text) { messages_.push_back(text); },
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds limit) {
          started_.push_back({program, args, limit});
          return OnRun(program, args);
        },
        std::chrono::seconds(42)};
  }

  // Once the pause count reaches unlockAfterPauses_, unlocking_ is unlocked, so the next delete
  // attempt succeeds. The count is at least one after the push, so the default of 0 never unlocks
  // anything.
  virtual void OnSleep(std::chrono::milliseconds pause) {
    sleeps_.push_back(pause);
    if (sleeps_.size() == unlockAfterPauses_) files_.locked.erase(unlocking_);
  }
  // The archiver's run; by default it unpacks a new executable named as
  // `installs_` into its destination folder (the last argument).
  virtual ProcessOutcome OnRun(const fs::path&, const std::vector<std::string>& args) {
    // args.back() is the destination folder ending in a backslash, so the new file lands in it,
    // e.g. "C:\Lumo\VantaUpdate.instalando\TeceloLoja.exe". An empty installs_ unpacks nothing.
    if (!installs_.empty()) Put(args.back() + FileNamePart(installs_), "MZ new");
    for (const auto& [name, content] : alsoUnpacks_) Put(args.back() + name, content);
    return ProcessOutcome::Exited(0);
  }
  // Nothing of the installation's own is left behind: no journal and no
  // staging folder beside the program or in the working folder.
  void ExpectNothingLeftBehind(const std::string& destination) {
    // Both the destination's staging folder and the one under the working folder are checked,
    // since the multi-company form stages in ".\".
    EXPECT_FALSE(Exists(kInstallationJournal));
    EXPECT_FALSE(fs::exists(HostPath(destination + kStagingFolderName)));
    EXPECT_FALSE(fs::exists(HostPath(std::string(".\\") + kStagingFolderName)));
  }

  // Host path of the lower-case file the constructor wrote; matching it in started_ shows the
  // installation found the archiver without regard to case.
  fs::path Archiver() const { return root_.path() / "prefix/drive_c/Program Files/winrar/winrar.exe"; }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  LockingFileSystem files_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<std::string> messages_;
  std::vector<Started> started_;
  // The file name, or a path whose name part is used, of the executable the default OnRun unpacks.
  std::string installs_;
  std::vector<std::pair<std::string, std::string>> alsoUnpacks_;
  // With unlockAfterPauses_, makes a locked file become deletable after that many pauses.
  std::string unlocking_;
  size_t unlockAfterPauses_ = 0;
  // Passed by reference to every installation call, which sets it when the update fails; each test
  // starts with it false.
  bool updateFailed_ = false;
};

// The archive takes the server's time only once its program is installed.
TEST_F(InstallationTest, TheArchiveTakesTheServersTimeOnceInstalled) {
  const DateTime serverTime = EncodeDateTime({2026, 5, 4, 10, 20, 30, 0});
  Put("Tecelo.rar", "rar");
  Put("C:\\Loja\\Tecelo.exe", "MZ old");
  installs_ = "Tecelo.exe";

  EXPECT_TRUE(InstallExecutable("Tecelo.rar", "Tecelo.old", "C:\\Loja\\Tecelo.exe", kWinrarRoot, updateFailed_,
                                Services(), nullptr, serverTime));

  // On success the archive is kept and its file time is set to the given server time.
  EXPECT_EQ(files_.FileAge("Tecelo.rar"), serverTime);
  EXPECT_EQ(Contents("C:\\Loja\\Tecelo.exe"), "MZ new");
}

// Another unpacked file that cannot take its place after the program did:
// the previous program is put back from its backup.
TEST_F(InstallationTest, AFileThatCannotBeMovedInPutsThePreviousProgramBack) {
  Put("Tecelo.rar", "rar");
  Put("C:\\Loja\\Tecelo.exe", "MZ old");
  installs_ = "Tecelo.exe";
  alsoUnpacks_ = {{"Aux.exe", "MZ aux"}};
  // Aux.exe unpacks fine but its rename into C:\Loja fails with EBUSY. By then the main program
  // was already replaced, so the installation must put it back from the backup.
  files_.unreplaceable.insert("C:\\Loja\\Aux.exe");

  EXPECT_FALSE(
      InstallExecutable("Tecelo.rar", "Tecelo.old", "C:\\Loja\\Tecelo.exe", kWinrarRoot, updateFailed_, Services()));

  EXPECT_EQ(Contents("C:\\Loja\\Tecelo.exe"), "MZ old");
  EXPECT_FALSE(Exists("C:\\Loja\\Aux.exe"));
  // The archive is deleted on this failure too.
  EXPECT_FALSE(Exists("Tecelo.rar"));
  EXPECT_TRUE(updateFailed_);
  EXPECT_EQ(messages_, std::vector<std::string>{"Não foi possível instalar C:\\Loja\\Tecelo.exe: o arquivo "
                                                "C:\\Loja\\Aux.exe não pôde ser substituído. O programa "
                                                "anterior foi restaurado de C:\\Loja\\Tecelo.old."_cp1252});
  ExpectNothingLeftBehind("C:\\Loja\\");
}

// One target form for InstallExecutable and where its backup and staging folder should end up.
struct ExecutableCase {
  const char* what;
  const char* archive;
  const char* backup;
  const char* target;
  bool targetExists;
  // The backup name joined to the target's folder, e.g. backup "Tecelo.old" with target
  // "C:\Fabrica\TeceloF.exe" gives "C:\Fabrica\Tecelo.old"; the name does not follow the target's.
  const char* backupPath;  // where the previous executable is kept
  // The target's folder with its trailing backslash, or ".\" when the target has none.
  const char* destination;
};

// Lets gtest show the case's description in failure output instead of its raw bytes.
void PrintTo(const ExecutableCase& c, std::ostream* os) { *os << c.what; }

class InstallExecutableTest : public InstallationTest, public ::testing::WithParamInterface<ExecutableCase> {};

TEST_P(InstallExecutableTest, KeepsABackupRemovesTheExecutableAndStartsTheArchiver) {
  const ExecutableCase& c = GetParam();
  Put(c.archive, "rar");
  if (c.targetExists) Put(c.target, "MZ old");

  // OnRun uses only the name part, so the new file lands in the staging folder whatever form the
  // target takes; an empty target unpacks nothing.
  installs_ = c.target;

  EXPECT_TRUE(InstallExecutable(c.archive, c.backup, c.target, kWinrarRoot, updateFailed_, Services()));

  EXPECT_FALSE(updateFailed_);
  EXPECT_TRUE(messages_.empty());
  // A target that can be deleted at once costs no pauses.
  EXPECT_TRUE(sleeps_.empty());
  if (c.targetExists) {
    EXPECT_EQ(Contents(c.backupPath), "MZ old");
  } else {
    EXPECT_FALSE(Exists(c.backupPath));
  }
  // The empty target names no file whose contents could be checked.
  if (*c.target != '\0') {
    EXPECT_EQ(Contents(c.target), "MZ new");
  }
  EXPECT_TRUE(Exists(c.archive));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, Archiver());
  // The archiver unpacks into the staging folder beside the program.
  EXPECT_EQ(started_[0].args, (std::vector<std::string>{"x", "-o+", c.archive, "*.exe",
                                                        std::string(c.destination) + "VantaUpdate.instalando\\"}));
  EXPECT_EQ(started_[0].limit, std::chrono::seconds(42));
  ExpectNothingLeftBehind(c.destination);
}

// Test names are "Case0" to "Case5", while PrintTo gives the readable description.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InstallExecutableTest,
    ::testing::Values(ExecutableCase{"absolute path", "TeceloLoja.rar", "TeceloLoja.old", "C:\\Lumo\\TeceloLoja.exe",
                                     true, "C:\\Lumo\\TeceloLoja.old", "C:\\Lumo\\"},
                      ExecutableCase{"relative path", "Tecelo.rar", "Tecelo.old", "Filial\\Tecelo.exe", true,
                                     "Filial\\Tecelo.old", "Filial\\"},
                      ExecutableCase{"bare file name", "Tecelo.rar", "Tecelo.old", "Tecelo.exe", true, "Tecelo.old",
                                     ".\\"},
                      ExecutableCase{"factory keeps Tecelo.old", "TeceloF.rar", "Tecelo.old",
                                     "C:\\Fabrica\\TeceloF.exe", true, "C:\\Fabrica\\Tecelo.old", "C:\\Fabrica\\"},
                      ExecutableCase{"empty target", "Pagora.rar", "Pagora.old", "", false, "Pagora.old", ".\\"},
                      ExecutableCase{"executable missing", "Pagora.rar", "Pagora.old", "C:\\Folha\\Pagora.exe", false,
                                     "C:\\Folha\\Pagora.old", "C:\\Folha\\"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// An executable that stays locked (its program still runs) through the five
// pauses of a second is reported by its path as written; the archive is
// deleted and the previous executable stays, its backup made.
struct LockedCase {
  const char* what;
  const char* archive;
  const char* target;      // the locked executable
  const char* backup;      // the backup's name given to the installation
  const char* backupPath;  // where the previous executable is kept
  const char* destination;
  bool multiCompany;  // installed as the multi-company program (its names are fixed)
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.what; }

class LockedExecutableTest : public InstallationTest, public ::testing::WithParamInterface<LockedCase> {};

// The backup is copied before the delete is tried, so it holds the old program even though the
// delete never succeeds.
TEST_P(LockedExecutableTest, IsReportedAfterFivePausesAndTheArchiveIsDeleted) {
  const LockedCase& c = GetParam();
  Put(c.archive, "rar");
  Put(c.target, "MZ old");
  files_.locked.insert(c.target);
  // With unlockAfterPauses_ left at 0, the lock is never lifted.
  installs_ = c.target;

  if (c.multiCompany) {
    // This form takes no archive, backup or target, so the case's fields must match its fixed
    // names.
    InstallMultiCompany(kWinrarRoot, updateFailed_, Services());
  } else {
    InstallExecutable(c.archive, c.backup, c.target, kWinrarRoot, updateFailed_, Services());
  }

  // Exactly five one-second pauses: the delete is retried after each one and never succeeds.
  EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>(5, std::chrono::seconds(1)));
  EXPECT_EQ(messages_,
            std::vector<std::string>{std::string("Não foi possível apagar arquivo "_cp1252) + c.target + "."});
  EXPECT_TRUE(updateFailed_);
  EXPECT_FALSE(Exists(c.archive));
  EXPECT_EQ(Contents(c.target), "MZ old");
  EXPECT_EQ(Contents(c.backupPath), "MZ old");
  ExpectNothingLeftBehind(c.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockedExecutableTest,
    ::testing::Values(LockedCase{"absolute path", "TeceloLoja.rar", "C:\\Lumo\\TeceloLoja.exe", "TeceloLoja.old",
                                 "C:\\Lumo\\TeceloLoja.old", "C:\\Lumo\\", false},
                      LockedCase{"bare file name", "Tecelo.rar", "Tecelo.exe", "Tecelo.old", "Tecelo.old", ".\\",
                                 false},
                      LockedCase{"multi-company", "Grupex.rar", "Grupex.exe", "Grupex.old", "Grupex.old", ".\\", true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The lock lifts during the second pause: delete fails, pause one, delete fails, pause two
// (unlocked), delete succeeds, so exactly two pauses.
TEST_F(InstallationTest, ExecutableThatGoesAwayDuringTheWaitIsReplaced) {
  Put("Tecelo.rar", "rar");
  Put("C:\\Loja\\Tecelo.exe", "MZ old");
  files_.locked.insert("C:\\Loja\\Tecelo.exe");
  unlocking_ = "C:\\Loja\\Tecelo.exe";
  unlockAfterPauses_ = 2;
  installs_ = "C:\\Loja\\Tecelo.exe";

  InstallExecutable("Tecelo.rar", "Tecelo.old", "C:\\Loja\\Tecelo.exe", kWinrarRoot, updateFailed_, Services());

  EXPECT_EQ(sleeps_.size(), 2u);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(updateFailed_);
  EXPECT_EQ(Contents("C:\\Loja\\Tecelo.exe"), "MZ new");
  ASSERT_EQ(started_.size(), 1u);
  // Staging goes beside the target, not in the working folder.
  EXPECT_EQ(started_[0].args.back(), "C:\\Loja\\VantaUpdate.instalando\\");
}

// A backup that cannot be made whole stops the installation before anything
// is removed: an older backup that cannot be deleted, a copy that fails
// halfway (a full disk) or one that comes out short.
TEST_F(InstallationTest, BackupThatCannotBeMadeWholeRemovesNothing) {
  enum Fault { kOlderBackupLocked, kCopyFails, kCopyShort };
  // All three faults run in one fixture, so the top of the loop resets the files, the backup, the
  // fault sets, the messages and the flag. started_ is not reset, so no pass may start the
  // archiver.
  for (Fault fault : {kOlderBackupLocked, kCopyFails, kCopyShort}) {
    // The enum prints as its number, 0 to 2, in a failure's trace.
    SCOPED_TRACE(fault);
    Put("Tecelo.rar", "rar");
    Put("C:\\Loja\\Tecelo.exe", "MZ current");
    fs::remove(HostPath("C:\\Loja\\Tecelo.old"));
    files_.locked.clear();
    files_.failingCopies.clear();
    files_.shortCopies.clear();
    if (fault == kOlderBackupLocked) {
      Put("C:\\Loja\\Tecelo.old", "MZ older");
      // The older backup cannot be deleted, so the new copy has nowhere to go, and the older
      // backup survives.
      files_.locked.insert("C:\\Loja\\Tecelo.old");
    }
    if (fault == kCopyFails) files_.failingCopies.insert("C:\\Loja\\Tecelo.old");
    if (fault == kCopyShort) files_.shortCopies.insert("C:\\Loja\\Tecelo.old");
    messages_.clear();
    updateFailed_ = false;

    EXPECT_FALSE(
        InstallExecutable("Tecelo.rar", "Tecelo.old", "C:\\Loja\\Tecelo.exe", kWinrarRoot, updateFailed_, Services()));

    EXPECT_EQ(Contents("C:\\Loja\\Tecelo.exe"), "MZ current");
    if (fault == kOlderBackupLocked) {
      EXPECT_EQ(Contents("C:\\Loja\\Tecelo.old"), "MZ older");
    } else {
      EXPECT_FALSE(Exists("C:\\Loja\\Tecelo.old"));  // no half backup left to be trusted later
    }
    EXPECT_TRUE(updateFailed_);
    // One message for all three faults, naming the source and the backup path.
    EXPECT_EQ(messages_, std::vector<std::string>{"Não foi possível copiar arquivo C:\\Loja\\Tecelo.exe para "
                                                  "C:\\Loja\\Tecelo.old. Nada foi alterado."_cp1252});
    // The archive is deleted even though nothing else changed.
    EXPECT_FALSE(Exists("Tecelo.rar"));
    EXPECT_TRUE(started_.empty());
  }
}

// Whatever goes wrong with the archiver, the previous executable is put back,
// the archive deleted (the next run fetches it again) and the reason shown.
struct ArchiverFaultCase {
  const char* what;
  ProcessOutcome outcome;
  bool writesTarget;  // the archiver leaves a new executable behind anyway
  const char* reason;
};

void PrintTo(const ArchiverFaultCase& c, std::ostream* os) { *os << c.what; }

// Sets only the end kind and the signal; the other fields keep the values a default-constructed
// ProcessOutcome has.
ProcessOutcome Ending(ProcessOutcome::End end, int signal = 0) {
  ProcessOutcome outcome;
  outcome.end = end;
  outcome.signal = signal;
  return outcome;
}

class ArchiverFaultTest : public InstallationTest, public ::testing::WithParamInterface<ArchiverFaultCase> {
 protected:
  // Ignores installs_. It only writes a partial executable when the case asks for one, then
  // returns the scripted outcome, so the installation must judge the run by that outcome and by
  // the file.
  ProcessOutcome OnRun(const fs::path&, const std::vector<std::string>& args) override {
    if (GetParam().writesTarget) Put(args.back() + "TeceloLoja.exe", "MZ half new");
    return GetParam().outcome;
  }
};

TEST_P(ArchiverFaultTest, PutsThePreviousExecutableBack) {
  Put("TeceloLoja.rar", "rar");
  Put("C:\\Lumo\\TeceloLoja.exe", "MZ old");

  EXPECT_FALSE(InstallExecutable("TeceloLoja.rar", "TeceloLoja.old", "C:\\Lumo\\TeceloLoja.exe", kWinrarRoot,
                                 updateFailed_, Services()));

  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.exe"), "MZ old");
  // The backup stays in place after the previous program is put back from it.
  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.old"), "MZ old");
  EXPECT_FALSE(Exists("TeceloLoja.rar"));
  EXPECT_TRUE(updateFailed_);
  EXPECT_EQ(messages_, std::vector<std::string>{
                           std::string("Não foi possível instalar C:\\Lumo\\TeceloLoja.exe: "_cp1252) +
                           GetParam().reason + ". O programa anterior foi restaurado de C:\\Lumo\\TeceloLoja.old."});
  ExpectNothingLeftBehind("C:\\Lumo\\");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiverFaultTest,
    ::testing::Values(
        ArchiverFaultCase{"not started", Ending(ProcessOutcome::End::kNotStarted), false,
                          "o programa de extração C:\\Program Files\\winrar\\WinRAR.exe não pôde ser iniciado"_cp1252},
        ArchiverFaultCase{"damaged archive", ProcessOutcome::Exited(2), true,
                          "o programa de extração terminou com o código 2 (arquivo compactado danificado)"_cp1252},
        ArchiverFaultCase{"full disk", ProcessOutcome::Exited(5), false,
                          "o programa de extração terminou com o código 5 (erro de gravação, disco cheio?)"_cp1252},
        ArchiverFaultCase{"time limit", Ending(ProcessOutcome::End::kTimedOut), false,
                          "o programa de extração não terminou em 42 segundos e foi interrompido"_cp1252},
        ArchiverFaultCase{"killed", Ending(ProcessOutcome::End::kKilledBySignal, 9), false,
                          "o programa de extração foi interrompido (sinal 9)"_cp1252},
        ArchiverFaultCase{"succeeds without the executable", ProcessOutcome::Exited(0), false,
                          "C:\\Lumo\\TeceloLoja.exe não existe após a extração"_cp1252}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The multi-company form uses a fixed archive name, stages in ".\" and turns the current program
// into the backup, replacing the older one.
TEST_F(InstallationTest, MultiCompanyUnpacksFlatIntoTheWorkingFolder) {
  Put("Grupex.rar", "rar");
  Put("Grupex.exe", "MZ old");
  Put("Grupex.old", "MZ older");
  installs_ = "Grupex.exe";

  EXPECT_TRUE(InstallMultiCompany(kWinrarRoot, updateFailed_, Services()));

  EXPECT_EQ(Contents("Grupex.old"), "MZ old");
  EXPECT_EQ(Contents("Grupex.exe"), "MZ new");
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, Archiver());
  // "e" drops the archive's folders, and no "*.exe" mask is given, so every file is extracted.
  EXPECT_EQ(started_[0].args, (std::vector<std::string>{"e", "-o+", "Grupex.rar", ".\\VantaUpdate.instalando\\"}));
  ExpectNothingLeftBehind(".\\");
}

// Arguments stay a vector, so a folder with blanks, quotes or "&" is passed as one element and
// never split.
TEST(ArchiverCommandTest, PathsStaySingleArgumentsAndRenderAsTheArchiversCommandLine) {
  // A folder holding a blank and a double quote is still one argument.
  ArchiverCommand odd = ExecutableArchiverCommand("D:\\Apps", "Tecelo.rar", "C:\\Lumo \"x\" & y\\");
  EXPECT_EQ(odd.program, "D:\\Apps\\winrar\\WinRAR.exe");
  EXPECT_EQ(odd.args, (std::vector<std::string>{"x", "-o+", "Tecelo.rar", "*.exe", "C:\\Lumo \"x\" & y\\"}));

  // In the executable form only the destination is quoted; the multi-company form leaves its ".\"
  // unquoted.
  EXPECT_EQ(ArchiverCommandLine(ExecutableArchiverCommand(kWinrarRoot, "TeceloLoja.rar", "C:\\Lumo\\")),
            "C:\\Program Files\\winrar\\WinRAR.exe x -o+ TeceloLoja.rar *.exe \"C:\\Lumo\\\"");
  EXPECT_EQ(ArchiverCommandLine(ExecutableArchiverCommand(kWinrarRoot, "Pagora.rar", ".\\")),
            "C:\\Program Files\\winrar\\WinRAR.exe x -o+ Pagora.rar *.exe \".\\\"");
  EXPECT_EQ(ArchiverCommandLine(MultiCompanyArchiverCommand(kWinrarRoot, ".\\")),
            "C:\\Program Files\\winrar\\WinRAR.exe e -o+ Grupex.rar .\\");
}

// FolderPart keeps everything up to the last backslash, or a bare drive such as "C:"; a bare name
// gives "".
TEST(TargetPathTest, FolderPartAndNormalisation) {
  EXPECT_EQ(FolderPart("C:\\Lumo\\Tecelo.exe"), "C:\\Lumo\\");
  EXPECT_EQ(FolderPart("C:Tecelo.exe"), "C:");
  EXPECT_EQ(FolderPart("Tecelo.exe"), "");
  EXPECT_EQ(FolderPart(""), "");
  // Only a bare name gains ".\"; an empty target becomes ".\" itself.
  EXPECT_EQ(NormaliseTargetExe(""), ".\\");
  EXPECT_EQ(NormaliseTargetExe("Tecelo.exe"), ".\\Tecelo.exe");
  EXPECT_EQ(NormaliseTargetExe("Loja\\Tecelo.exe"), "Loja\\Tecelo.exe");
}

// The whole installation with the stand-in archiver, run to its end so that
// its work can be looked at.
class InstallWithArchiverTest : public InstallationTest {
 protected:
  void SetUp() override {
    // Removes the empty file the fixture wrote, so that InstallArchiver can put a working archiver
    // in its place.
    fs::remove(Archiver());  // the empty stand-in of the fixture
    try {
      test::InstallArchiver(root_.path() / "prefix");
    } catch (const std::runtime_error& e) {
      // Setup problems, such as no archiver being available, skip the test rather than fail it.
      GTEST_SKIP() << e.what();
    }
  }
  // The host's own process service, as the program uses it.
  ProcessOutcome OnRun(const fs::path& program, const std::vector<std::string>& args) override {
    // Runs the archiver for real with 60 seconds, since the limit from Services is not passed on
    // to OnRun.
    return RunProgram(program, args, std::chrono::seconds(60));
  }
};

TEST_F(InstallWithArchiverTest, ExecutableFormReplacesOnlyTheExecutables) {
  // The test expects "*.exe" to match "Util.EXE" regardless of case, "x" to keep "sub\", and the
  // text file to be left out.
  WriteRar4(HostFileSystem(), "TeceloLoja.rar", {{"TeceloLoja.exe", "MZ new"}, {"sub\\Util.EXE", "MZ util"}, {"Leia.txt", "leia"}});
  Put("C:\\Lumo\\TeceloLoja.exe", "MZ old");

  InstallExecutable("TeceloLoja.rar", "TeceloLoja.old", "C:\\Lumo\\TeceloLoja.exe", kWinrarRoot, updateFailed_,
                    Services());

  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.exe"), "MZ new");
  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.old"), "MZ old");
  EXPECT_EQ(Contents("C:\\Lumo\\sub\\Util.EXE"), "MZ util");
  EXPECT_FALSE(Exists("C:\\Lumo\\Leia.txt"));
  // The archive remains after a successful installation.
  EXPECT_TRUE(Exists("TeceloLoja.rar"));
}

TEST_F(InstallWithArchiverTest, MultiCompanyFormUnpacksEverythingFlat) {
  // "e" flattens "dlls\midas.dll" into the working folder.
  WriteRar4(HostFileSystem(), "Grupex.rar", {{"Grupex.exe", "MZ new"}, {"dlls\\midas.dll", "dll"}});
  Put("Grupex.exe", "MZ old");

  InstallMultiCompany(kWinrarRoot, updateFailed_, Services());

  EXPECT_EQ(Contents("Grupex.exe"), "MZ new");
  EXPECT_EQ(Contents("Grupex.old"), "MZ old");
  EXPECT_EQ(Contents("midas.dll"), "dll");
}

TEST_F(InstallWithArchiverTest, ADamagedArchivePutsThePreviousExecutableBack) {
  std::string archive = Rar4Archive({{"TeceloLoja.exe", "MZ new " + std::string(2000, 'n')}});
  // Flips the low bit of a byte ten before the archive's last 'n'.
  archive[archive.rfind('n') - 10] ^= 1;  // the data no longer match their CRC
  // Written straight into the current folder, matching the relative name passed to the
  // installation.
  std::ofstream("TeceloLoja.rar", std::ios::binary) << archive;
  Put("C:\\Lumo\\TeceloLoja.exe", "MZ old");

  EXPECT_FALSE(InstallExecutable("TeceloLoja.rar", "TeceloLoja.old", "C:\\Lumo\\TeceloLoja.exe", kWinrarRoot,
                                 updateFailed_, Services()));

  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.exe"), "MZ old");
  EXPECT_EQ(Contents("C:\\Lumo\\TeceloLoja.old"), "MZ old");
  EXPECT_FALSE(Exists("TeceloLoja.rar"));
  EXPECT_TRUE(updateFailed_);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("arquivo compactado danificado"), std::string::npos) << messages_[0];
  // Nothing but the executable and its backup: no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(HostPath("C:\\Lumo")), fs::directory_iterator()), 2);
}

struct JournalFaultCase {
  const char* name;
  // Alters the memory file system's faults before the installation runs.
  void (*fault)(test::FileSystemFaults& faults);
};

void PrintTo(const JournalFaultCase& c, std::ostream* os) { *os << c.name; }

class JournalFaultTest : public ::testing::TestWithParam<JournalFaultCase> {};

// The journal cannot be written: nothing installed changes and the archiver
// never runs; the archive goes, so that the next run fetches it again.
TEST_P(JournalFaultTest, AJournalThatCannotBeWrittenChangesNothing) {
  // Uses an in-memory file system and no fixture, so nothing on the host is touched and no
  // archiver is needed; the runner only counts calls.
  test::MemoryFileSystem files;
  files.Put("C:\\Lumo\\Tecelo.exe", "MZ old");
  files.Put("Tecelo.rar", "archive");
  GetParam().fault(files.faults);
  std::vector<std::string> messages;
  int archiverRuns = 0;
  // Pauses are ignored, since none are expected before the journal is written.
  const InstallationServices services{files, [](std::chrono::milliseconds) {},
                                      [&](const std::string& text) { messages.push_back(text); },
                                      [&](const fs::path&, const std::vector<std::string>&, std::chrono::seconds) {
                                        ++archiverRuns;
                                        return ProcessOutcome::Exited(0);
                                      }};
  bool updateFailed = false;
  EXPECT_FALSE(
      InstallExecutable("Tecelo.rar", "Tecelo.old", "C:\\Lumo\\Tecelo.exe", kWinrarRoot, updateFailed, services));
  EXPECT_TRUE(updateFailed);
  EXPECT_EQ(messages,
            std::vector<std::string>{"Não foi possível registrar a instalação de "
                                     "C:\\Lumo\\Tecelo.exe em VantaUpdate.journal. Nada foi alterado."_cp1252});
  EXPECT_EQ(archiverRuns, 0);
  // Only the executable is left: the archive is gone, and no journal or partial journal remains.
  EXPECT_EQ(files.FilePaths(), std::vector<std::string>{"C:\\Lumo\\Tecelo.exe"});
  EXPECT_EQ(files.Contents("C:\\Lumo\\Tecelo.exe"), "MZ old");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JournalFaultTest,
    ::testing::Values(JournalFaultCase{"FullDisk", [](test::FileSystemFaults& f) { f.spaceLeft = 10; }},
                      JournalFaultCase{"FailingFlush", [](test::FileSystemFaults& f) { f.syncFails = true; }},
                      JournalFaultCase{
                          "FailingRename",
                          [](test::FileSystemFaults& f) { f.failingRenames["VantaUpdate.journal"] = EACCES; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
