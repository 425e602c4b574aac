// The gate before every run, on a temporary prefix and working folder: what
// it lets through, what it refuses and why, and what it leaves behind.
#include "update/run_gate.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/installation_lock.h"
#include "platform/windows_1252_literal.h"
#include "schema/failed_script.h"
#include "tests/support/temp_dir.h"
#include "update/installation_journal.h"
#include "update/installation_recovery.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

struct GateCase {
  const char* what;
  bool prefixFound;                  // the prefix folder has a system.reg
  bool secondCopy;                   // another holder has the installation lock
  std::vector<std::string> files;    // written in the working folder
  std::vector<std::string> folders;  // made in the working folder
  bool preview;
  RunGate::Verdict verdict;
  std::string message;  // Message(); checked from the start only
  const char* savedScript;
  std::string recoveryNote;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunGateTest, LetsThroughOrSaysWhyNot) {
  const std::string blocked = std::string(kSavedScriptCaption);
  const GateCase cases[] = {
      {"a free installation", true, false, {}, {}, false, RunGate::Verdict::kProceed, "", "", ""},
      {"a second copy", true, true, {}, {}, false, RunGate::Verdict::kAlreadyRunning, kAlreadyRunningMessage, "", ""},
      {"two saved scripts, the first by name without regard to case",
       true,
       false,
       {"SCRIPT_ERRO2.TXT", "script_erro1.txt"},
       {},
       false,
       RunGate::Verdict::kBlockedByScript,
       blocked + "script_erro1.txt",
       "script_erro1.txt",
       ""},
      {"a saved folder",
       true,
       false,
       {},
       {"SCRIPT_ERRO_OLD"},
       false,
       RunGate::Verdict::kBlockedByScript,
       blocked + "SCRIPT_ERRO_OLD",
       "SCRIPT_ERRO_OLD",
       ""},
      {"a saved script in a preview of a cut installation",
       true,
       false,
       {"SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT", kInstallationJournal},
       {},
       true,
       RunGate::Verdict::kBlockedByScript,
       blocked + "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT",
       "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT",
       kJournalFoundInPreview},
      {"a missing prefix, with a saved script",
       false,
       false,
       {"SCRIPT_ERRO1.TXT"},
       {},
       false,
       RunGate::Verdict::kConfiguration,
       "A pasta do prefixo não existe: "_cp1252,
       "",
       ""},
      {"a lock file that cannot be opened",
       true,
       false,
       {},
       {kInstallationLockFile},
       false,
       RunGate::Verdict::kLockFailed,
       "Não foi possível bloquear a instalação ("_cp1252,
       "",
       ""},
  };
  for (const GateCase& c : cases) {
    test::TempDir root;
    test::ScopedEnv prefix("VANTAUPDATE_PREFIX", (root.path() / "prefix").string());
    if (c.prefixFound) root.Write("prefix/system.reg", "REGEDIT4\r\n");
    fs::create_directories(root.path() / "work");
    test::ScopedCurrentDir cwd(root.path() / "work");
    for (const std::string& f : c.files) root.Write("work/" + f, "x");
    for (const std::string& d : c.folders) fs::create_directory(root.path() / "work" / d);
    std::optional<InstallationLock> other;
    if (c.secondCopy) other.emplace(".");
    const std::vector<std::string> before = Names(root.path() / "work");

    int found = 0;
    const RunGate gate = PassRunGate(c.preview, [&found] { ++found; });

    EXPECT_EQ(gate.verdict, c.verdict) << c.what;
    EXPECT_EQ(gate.Message().rfind(c.message, 0), 0u) << c.what << ": " << gate.Message();
    EXPECT_EQ(found, c.prefixFound ? 1 : 0) << c.what;
    EXPECT_EQ(gate.savedScript, c.savedScript) << c.what;
    EXPECT_EQ(gate.recoveryNote, c.recoveryNote) << c.what;
    // The lock is held for the run only when the run goes on (also blocked:
    // its windows still show the saved script).
    const bool holds = c.verdict == RunGate::Verdict::kProceed || c.verdict == RunGate::Verdict::kBlockedByScript;
    ASSERT_EQ(gate.lock != nullptr, holds) << c.what;
    if (holds) {
      EXPECT_EQ(gate.lock->state(), InstallationLock::State::kHeld) << c.what;
      EXPECT_EQ(InstallationLock(".").state(), InstallationLock::State::kHeldByAnother) << c.what;
    }
    if (c.verdict == RunGate::Verdict::kBlockedByScript) {
      EXPECT_EQ(gate.Stop(), RunStop::kBlockedByScript) << c.what;
      // Support is told which file to look at before it is removed.
      ASSERT_FALSE(gate.supportAdvice.empty()) << c.what;
      EXPECT_NE(gate.supportAdvice.back().find(c.savedScript), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(gate.supportAdvice.empty()) << c.what;
    }
    if (c.verdict == RunGate::Verdict::kAlreadyRunning || c.verdict == RunGate::Verdict::kLockFailed) {
      EXPECT_EQ(gate.Stop(), RunStop::kAlreadyRunning) << c.what;
    }
    // Nothing is removed; without a prefix not even the lock file is made.
    std::vector<std::string> after = Names(root.path() / "work");
    if (c.prefixFound && std::find(before.begin(), before.end(), kInstallationLockFile) == before.end()) {
      std::erase(after, std::string(kInstallationLockFile));
    }
    EXPECT_EQ(after, before) << c.what;
  }
}

// The lock goes with the gate's value: the next run may pass.
TEST(RunGateTest, TheLockEndsWithTheGate) {
  test::TempDir root;
  test::ScopedEnv prefix("VANTAUPDATE_PREFIX", (root.path() / "prefix").string());
  root.Write("prefix/system.reg", "REGEDIT4\r\n");
  test::ScopedCurrentDir cwd(root.path());
  std::optional<RunGate> first(PassRunGate(false));
  ASSERT_TRUE(first->Proceeds());
  EXPECT_EQ(PassRunGate(false).verdict, RunGate::Verdict::kAlreadyRunning);
  first.reset();
  EXPECT_TRUE(PassRunGate(false).Proceeds());
}

}  // namespace
}  // namespace vanta
