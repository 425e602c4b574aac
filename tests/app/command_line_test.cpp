/*
 * Tests the command line at two levels: in-process, `ParseCommandLine` turns arguments into
 * options and an error text, and `ChooseStartMode` maps that result to a start mode. The built
 * program is then run with no display, an empty `QT_QPA_PLATFORM` and plugin paths that do not
 * exist, so anything that needed Qt would fail. Those runs check which stream each answer goes to,
 * the exit status, and that the working folder stays empty. Expected texts are kept in
 * Windows-1252 and converted with `Utf8FromCp1252` before being compared with what the program
 * prints.
 */
#include "app/command_line.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Every usage error ends with this second line, which points at --help; the `_cp1252` literal is
// needed because "opções" is not ASCII.
const std::string kHint = "\nUse --help para ver as opções."_cp1252;

TEST(CommandLineTest, EachSpellingAndCombinationChoosesItsStart) {
  struct Case {
    std::vector<std::string> args;
    StartMode mode;
    bool unattended, confirmed, dryRun;
  };
  // Worked cases: "--unattended --yes --help" still prints help but records both flags;
  // "--unattended" alone is kRefuse, not kBadUsage; "--unattended --dry-run" runs unattended with
  // `confirmed` false; "--dry-run" alone keeps the window.
  const Case cases[] = {
      {{}, StartMode::kWindow, false, false, false},
      {{"--help"}, StartMode::kPrintHelp, false, false, false},
      {{"--ajuda"}, StartMode::kPrintHelp, false, false, false},
      {{"-h"}, StartMode::kPrintHelp, false, false, false},
      {{"--unattended", "--yes", "--help"}, StartMode::kPrintHelp, true, true, false},
      {{"--version"}, StartMode::kPrintVersion, false, false, false},
      {{"--versao"}, StartMode::kPrintVersion, false, false, false},
      {{"--unattended", "--yes"}, StartMode::kUnattended, true, true, false},
      {{"--sem-janela", "--confirmo"}, StartMode::kUnattended, true, true, false},
      {{"--confirmo", "--unattended", "--yes"}, StartMode::kUnattended, true, true, false},
      {{"--unattended"}, StartMode::kRefuse, true, false, false},
      {{"--sem-janela"}, StartMode::kRefuse, true, false, false},
      {{"--unattended", "--dry-run"}, StartMode::kUnattended, true, false, true},
      {{"--sem-janela", "--previa", "--yes"}, StartMode::kUnattended, true, true, true},
      {{"--dry-run"}, StartMode::kWindow, false, false, true},
      {{"--previa"}, StartMode::kWindow, false, false, true},
  };
  // The argument list is printed as the label so a failing case can be told apart from the others.
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error, "") << label;
    EXPECT_EQ(ChooseStartMode(parsed), c.mode) << label;
    EXPECT_EQ(parsed.options.unattended, c.unattended) << label;
    EXPECT_EQ(parsed.options.confirmed, c.confirmed) << label;
    EXPECT_EQ(parsed.options.dryRun, c.dryRun) << label;
  }
}

TEST(CommandLineTest, BadArgumentsAreNamedAndWinOverHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // An error wins over --help ("--help --bogus" is bad usage). Matching is case-sensitive
  // ("--UNATTENDED" is unknown). "--" and "-y" count as options, while "-" and "" count as
  // arguments. An option given "=", even with an empty value, is refused. --yes or --confirmo
  // without --unattended gets its own text, also next to --dry-run.
  const Case cases[] = {
      {{"--bogus"}, "Opção desconhecida: --bogus"_cp1252 + kHint},
      {{"--help", "--bogus"}, "Opção desconhecida: --bogus"_cp1252 + kHint},
      {{"-y"}, "Opção desconhecida: -y"_cp1252 + kHint},
      {{"--"}, "Opção desconhecida: --"_cp1252 + kHint},
      {{"--UNATTENDED"}, "Opção desconhecida: --UNATTENDED"_cp1252 + kHint},
      {{"loja"}, "Argumento inesperado: loja" + kHint},
      {{"-"}, "Argumento inesperado: -" + kHint},
      {{""}, "Argumento inesperado: " + kHint},
      {{"--unattended", "--yes", "C:\\Lumo"}, "Argumento inesperado: C:\\Lumo" + kHint},
      {{"--yes=sim"}, "A opção --yes não aceita valor: --yes=sim"_cp1252 + kHint},
      {{"--dry-run="}, "A opção --dry-run não aceita valor: --dry-run="_cp1252 + kHint},
      {{"--yes"}, ConfirmationWithoutUnattendedText()},
      {{"--confirmo", "--dry-run"}, ConfirmationWithoutUnattendedText()},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(ChooseStartMode(parsed), StartMode::kBadUsage) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineTest, ExitStatusesAreFixed) {
  // Scripts that start the program test these numbers: they never change.
  EXPECT_EQ(kExitSuccess, 0);
  EXPECT_EQ(kExitRetry, 1);
  EXPECT_EQ(kExitContact, 2);
  EXPECT_EQ(kExitBlocked, 3);
  EXPECT_EQ(kExitConfiguration, 4);
}

TEST(CommandLineTest, TheVersionIsTheProjectsVersion) {
  EXPECT_EQ(std::string(ProgramVersion()), VANTA_EXPECTED_VERSION);
  EXPECT_EQ(VersionText(), std::string("VantaUpdate ") + VANTA_EXPECTED_VERSION);
}

// The built program, started with no display and no way to load a Qt
// platform plugin: whatever it answers, it answers before Qt would need one.
class ProgramCommandLineTest : public ::testing::Test {
 protected:
  // The working folder starts empty so that `fs::is_empty` can prove a run wrote nothing into it.
  ProgramCommandLineTest() { fs::create_directory(work()); }

  fs::path work() const { return root_.path() / "work"; }

  test::ProgramRun Run(const std::vector<std::string>& args, const fs::path& prefix) const {
    // The prefix variable is always set, to a folder that may not exist, so each run uses the
    // prefix the test chose.
    const std::map<std::string, std::optional<std::string>> environment{
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", ""},
        {"QT_PLUGIN_PATH", "/nonexistent"},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", "/nonexistent"},
        {"VANTAUPDATE_PREFIX", prefix.string()},
    };
    // Every run here ends early, so 30 seconds is only a bound that keeps a hang from blocking the
    // suite.
    return test::RunProgramCapturing(VANTA_PROGRAM, args, work(), environment, std::chrono::seconds(30));
  }

  // A prefix good enough for the start-up check.
  fs::path GoodPrefix() const {
    // Writes only the registry file's header line and returns the folder that holds it, which is
    // enough for the start-up check.
    return root_.Write("prefix/system.reg", "Windows Registry Editor Version 5.00\r\n").parent_path();
  }

  test::TempDir root_;
};

TEST_F(ProgramCommandLineTest, UsageAndVersionGoToStandardOutputAndEndWithSuccess) {
  const test::ProgramRun help = Run({"--help"}, GoodPrefix());
  EXPECT_EQ(help.exitStatus, kExitSuccess) << help.err;
  EXPECT_EQ(help.out, Utf8FromCp1252(UsageText()) + "\n");
  // The prefix check with `rfind(..., 0)` passes only if "opções" arrives UTF-8 encoded.
  EXPECT_EQ(help.out.rfind("Uso: VantaUpdate [opções]\n", 0),
            0u) << help.out;  // UTF-8
  for (const char* option : {"--unattended", "--sem-janela", "--yes", "--confirmo", "--dry-run", "--previa",
                             "--version", "VANTAUPDATE_PREFIX", "  4  uso incorreto"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");

  // Asked with a prefix that does not exist, so printing the version must not depend on the
  // prefix.
  const test::ProgramRun version = Run({"--versao"}, root_.path() / "no-prefix");
  EXPECT_EQ(version.exitStatus, kExitSuccess) << version.err;
  EXPECT_EQ(version.out, std::string("VantaUpdate ") + VANTA_EXPECTED_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(fs::is_empty(work())) << "nothing is written for usage or version";
}

TEST_F(ProgramCommandLineTest, BadUsageAndAnUnconfirmedRunEndWithStatusFourAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // Windows-1252; the program prints it as UTF-8
  };
  // Bad usage and an unconfirmed unattended run share status 4 with configuration errors; the
  // refusal has its own text, printed on standard error.
  const Case cases[] = {
      {{"--bogus"}, "Opção desconhecida: --bogus"_cp1252 + kHint},
      {{"loja"}, "Argumento inesperado: loja" + kHint},
      {{"--yes"}, ConfirmationWithoutUnattendedText()},
      {{"--unattended"}, RefusalText()},
      {{"--sem-janela"}, RefusalText()},
  };
  for (const Case& c : cases) {
    const test::ProgramRun run = Run(c.args, GoodPrefix());
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exitStatus, kExitConfiguration) << label << run.err;
    EXPECT_EQ(run.err, Utf8FromCp1252(c.err) + "\n") << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_TRUE(fs::is_empty(work())) << label << ": the working folder was touched";
  }
}

TEST_F(ProgramCommandLineTest, AnUnattendedPreviewWithoutAnInstallationChangesNothing) {
  // An empty working folder: discovery stops (no archiver, no programs) and
  // the preview says so; the run log is the only file it leaves.
  const test::ProgramRun run = Run({"--sem-janela", "--previa"}, GoodPrefix());
  // Only status 4 and some error text are required; the loop below allows just files whose names
  // begin with "VantaUpdate.".
  EXPECT_EQ(run.exitStatus, kExitConfiguration) << run.err;
  EXPECT_NE(run.err, "");
  for (const auto& entry : fs::directory_iterator(work()))
    EXPECT_EQ(entry.path().filename().string().rfind("VantaUpdate.", 0), 0u) << entry.path();
}

TEST_F(ProgramCommandLineTest, AnUnattendedRunWithoutAPrefixNamesTheFolderAndTheVariable) {
  const fs::path missing = root_.path() / "sem-prefixo";
  const test::ProgramRun run = Run({"--unattended", "--yes"}, missing);
  EXPECT_EQ(run.exitStatus, kExitConfiguration);
  // Standard error must begin with the missing folder's path, and somewhere in it name the
  // variable that sets it.
  EXPECT_EQ(run.err.rfind("A pasta do prefixo não existe: " + missing.string() + "\n", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("VANTAUPDATE_PREFIX"), std::string::npos) << run.err;
  // The output holds the outcome alone: try again.
  EXPECT_EQ(run.out, "Atualização finalizada com erros, feche os aplicativos e tente denovo.\n");
  EXPECT_TRUE(fs::is_empty(work()));
}

}  // namespace
}  // namespace vanta
