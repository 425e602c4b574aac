#include "update/installation_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"
#include "update/installation_journal.h"
#include "update/staging_area.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// The server time recorded in the journal. A completed recovery stamps the archive with it.
const DateTime kServerTime = EncodeDateTime({2026, 5, 4, 10, 20, 30, 0});

TEST(InstallationJournalTest, TextRoundTripsAndACutOrStrangeTextIsNoJournal) {
  InstallationJournal journal{
      InstallationJournal::State::kSwapping,
      "C:\\Loja Nova\\Tecelo.exe",
      "Tecelo.rar",
      kServerTime,
      "C:\\Loja Nova\\Tecelo.old",
      "C:\\Loja Nova\\",
      "C:\\Loja Nova\\VantaUpdate.instalando\\",
      {{"Tecelo.exe", 6, std::string(64, 'a')}, {"sub\\Auxç.exe"_cp1252, 0, std::string(64, '0')}}};
  // Every field survives writing and parsing, including a Windows-1252 name in a subfolder and a
  // zero-size file.
  const std::string text = JournalText(journal);
  EXPECT_EQ(ParseJournal(text), journal);

  struct Case {
    const char* what;
    std::string text;
  };
  for (const Case& c : {
           // Each case breaks one thing: the end record is missing, the header number differs, a
           // hash has 3 characters instead of 64, the state word is unknown, there is an extra
           // record, or there is no text. Any of these must give no journal at all.
           Case{"cut before its last line", text.substr(0, text.find("end\t"))},
           Case{"another header", "vanta-journal\t2" + text.substr(text.find('\n'))},
           Case{"a short hash", std::string(text).replace(text.find(std::string(64, 'a')), 64, "abc")},
           Case{"an unknown state", std::string(text).replace(text.find("swapping"), 8, "swimming")},
           Case{"an unknown record", text + "extra\tx\n"},
           Case{"empty", ""},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseJournal(c.text).has_value());
  }
}

TEST(StagedPathTest, OnlyPathsInsideTheFolder) {
  for (const char* path : {"Tecelo.exe", "sub\\Aux.exe", "a b\\c.exe"}) EXPECT_TRUE(IsSafeStagedPath(path)) << path;
  // Refused: empty, any '..', a leading separator, a drive prefix, a forward slash, an empty
  // component, a lone '.', and a control character.
  for (const char* path : {"", "..\\Tecelo.exe", "sub\\..\\..\\x", "\\x", "C:x", "a/b", "a\\\\b", ".", "a\x07"})
    EXPECT_FALSE(IsSafeStagedPath(path)) << path;
}

// A working folder with a program in C:\Loja, its backup, a fetched
// archive and a staging folder as an installation leaves them when cut.
class RecoveryTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the prefix is set before cwd_ changes directory.
  // The comma expression creates work before cwd_ enters it. The journal lists the staged files as
  // CollectStagedFiles finds them, so their sizes and hashes match the contents written just
  // above.
  RecoveryTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "work"), root_.path() / "work")) {
    Put(kProgram, "MZ old");
    Put("C:\\Loja\\Tecelo.old", "MZ old");
    Put("Tecelo.rar", "rar");
    Put(kStaging + "Tecelo.exe", "MZ new");
    Put(kStaging + "sub\\Aux.exe", "MZ aux");
    journal_ = {InstallationJournal::State::kSwapping,
                kProgram,
                "Tecelo.rar",
                kServerTime,
                "C:\\Loja\\Tecelo.old",
                "C:\\Loja\\",
                kStaging,
                *CollectStagedFiles(RealFileSystem(), kStaging)};
  }

  // Parent folders are created through the absolute host path, because a relative path like
  // Tecelo.rar has an empty parent.
  void Put(const std::string& windowsPath, const std::string& content) {
    fs::path host = HostPath(windowsPath);
    fs::create_directories(fs::absolute(host).parent_path());
    std::ofstream(host, std::ios::binary) << content;
  }
  std::string Contents(const std::string& windowsPath) {
    std::ifstream in(HostPath(windowsPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<none>";
  }
  bool Exists(const std::string& windowsPath) { return fs::exists(HostPath(windowsPath)); }
  // Moves a staged file into place as the cut swap did.
  void Moved(const std::string& staged, const std::string& installed) {
    // Renames rather than copies, so the staged copy is gone afterwards.
    fs::create_directories(fs::absolute(HostPath(installed)).parent_path());
    fs::rename(HostPath(kStaging + staged), HostPath(installed));
  }

  const std::string kProgram = "C:\\Loja\\Tecelo.exe";
  const std::string kStaging = "C:\\Loja\\VantaUpdate.instalando\\";
  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  InstallationJournal journal_;
};

TEST_F(RecoveryTest, NoJournalNothingToDo) {
  // A half-written new journal is not taken as a journal. Recovery deletes it and leaves the
  // program and the archive untouched.
  Put("VantaUpdate.journal.novo", "vanta-journal\t1\nstate\tstag");  // cut while written
  const JournalRecovery recovery = RecoverInterruptedInstallation(RealFileSystem());
  EXPECT_EQ(recovery.result, JournalRecovery::Result::kNothingToDo);
  EXPECT_TRUE(recovery.message.empty());
  EXPECT_FALSE(Exists("VantaUpdate.journal.novo"));
  EXPECT_EQ(Contents(kProgram), "MZ old");
  EXPECT_TRUE(Exists("Tecelo.rar"));
}

// Every swap that can be finished is finished: the new files in place, the
// archive with the server's time, nothing of the installation left.
TEST_F(RecoveryTest, ACutSwapIsCompleted) {
  // The swap can stop with nothing moved, with only the program moved, or with both files moved.
  // Each must end in the same completed state.
  enum Cut { kBeforeTheFirstRename, kAfterTheProgram, kAfterEverything };
  for (Cut cut : {kBeforeTheFirstRename, kAfterTheProgram, kAfterEverything}) {
    SCOPED_TRACE(cut);
    // Each pass rebuilds the layout, because the previous pass removed the staging folder and
    // replaced the program.
    Put(kProgram, "MZ old");
    fs::remove_all(HostPath("C:\\Loja\\sub"));
    Put(kStaging + "Tecelo.exe", "MZ new");
    Put(kStaging + "sub\\Aux.exe", "MZ aux");
    if (cut != kBeforeTheFirstRename) Moved("Tecelo.exe", kProgram);
    if (cut == kAfterEverything) Moved("sub\\Aux.exe", "C:\\Loja\\sub\\Aux.exe");
    ASSERT_TRUE(WriteJournal(RealFileSystem(), journal_));

    const JournalRecovery recovery = RecoverInterruptedInstallation(RealFileSystem());

    EXPECT_EQ(recovery.result, JournalRecovery::Result::kCompleted);
    EXPECT_EQ(recovery.message,
              "A instalação de C:\\Loja\\Tecelo.exe interrompida na execução anterior foi concluída."_cp1252);
    EXPECT_EQ(Contents(kProgram), "MZ new");
    EXPECT_EQ(Contents("C:\\Loja\\sub\\Aux.exe"), "MZ aux");
    EXPECT_EQ(Contents("C:\\Loja\\Tecelo.old"), "MZ old");
    // The archive's modification time becomes the journal's server time, 2026-05-04 10:20:30.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", *RealFileSystem().FileAge("Tecelo.rar")), "2026-05-04 10:20:30");
    EXPECT_FALSE(Exists(kStaging));
    EXPECT_FALSE(Exists(kInstallationJournal));
  }
}

// What cannot be finished is undone: the previous program is what is
// installed and the archive goes, so that the next run installs again.
TEST_F(RecoveryTest, WhatCannotBeFinishedIsRolledBack) {
  struct Case {
    const char* what;
    InstallationJournal::State state;
    bool programMoved;
    bool auxDamaged;
    const char* message;
  };
  // A kStaging journal has no file list, so recovery keeps the old program. A kSwapping journal
  // with a truncated staged file ('MZ au' no longer matches the recorded hash of 'MZ aux')
  // restores the program from Tecelo.old.
  const Case cases[] = {
      {"the archiver was cut", InstallationJournal::State::kStaging, false, false,
       ": o programa anterior foi mantido."},
      {"a staged file is damaged", InstallationJournal::State::kSwapping, true, true,
       ": o programa anterior foi restaurado de C:\\Loja\\Tecelo.old."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(kProgram, "MZ old");
    Put("Tecelo.rar", "rar");
    Put(kStaging + "Tecelo.exe", "MZ new");
    Put(kStaging + "sub\\Aux.exe", c.auxDamaged ? "MZ au" : "MZ aux");
    if (c.programMoved) Moved("Tecelo.exe", kProgram);
    InstallationJournal journal = journal_;
    journal.state = c.state;
    // Matches the journal of a cut archiver, which lists no staged files.
    if (c.state == InstallationJournal::State::kStaging) journal.files.clear();
    ASSERT_TRUE(WriteJournal(RealFileSystem(), journal));

    const JournalRecovery recovery = RecoverInterruptedInstallation(RealFileSystem());

    EXPECT_EQ(recovery.result, JournalRecovery::Result::kRolledBack);
    EXPECT_EQ(recovery.message, std::string("A instalação de C:\\Loja\\Tecelo.exe interrompida na execução "
                                            "anterior foi desfeita"_cp1252) +
                                    c.message);
    EXPECT_EQ(Contents(kProgram), "MZ old");
    EXPECT_FALSE(Exists("Tecelo.rar"));
    EXPECT_FALSE(Exists(kStaging));
    EXPECT_FALSE(Exists(kInstallationJournal));
    // The restore leaves no .restaurando copy of the program behind.
    EXPECT_FALSE(Exists(kProgram + ".restaurando"));
  }
}

// A journal that is not ours to act on moves and removes nothing.
TEST_F(RecoveryTest, AnUnreadableOrStrayJournalIsOnlyRemoved) {
  InstallationJournal stray = journal_;
  stray.staging = "C:\\Loja\\";  // would remove the program's folder
  // Garbage text and a journal whose staging folder is the program's own folder both get the
  // unreadable message. The journal is deleted, and the program, the staged file and the archive
  // stay as they were.
  for (const std::string& text : {std::string("lixo\n"), JournalText(stray)}) {
    Put(kInstallationJournal, text);

    const JournalRecovery recovery = RecoverInterruptedInstallation(RealFileSystem());

    EXPECT_EQ(recovery.result, JournalRecovery::Result::kFailed);
    EXPECT_NE(recovery.message.find("VantaUpdate.journal estava ilegível e foi removido"_cp1252), std::string::npos);
    EXPECT_FALSE(Exists(kInstallationJournal));
    EXPECT_EQ(Contents(kProgram), "MZ old");
    EXPECT_EQ(Contents(kStaging + "Tecelo.exe"), "MZ new");
    EXPECT_TRUE(Exists("Tecelo.rar"));
  }
}

}  // namespace
}  // namespace vanta
