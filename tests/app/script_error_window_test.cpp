/*
 * Tests SaveFailedScript and the ScriptErrorWindow it shows. Each test fixes the clock and records
 * pauses through FailedScriptHooks, so file names are predictable and no test sleeps. The current
 * folder is a temporary folder, so saved scripts land there. Because SaveFailedScript blocks
 * inside the window's modal loop, each test arms WhenModal before the call. The action then reads
 * or closes the window from inside that loop.
 */
#include "app/script_error_window.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// Binary mode keeps the CRLF pairs byte for byte, as the exact-content check needs.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveFailedScriptTest : public testing::Test {
 protected:
  // The fixed clock yields the name's DT and HR parts. The pause hook records each requested
  // length instead of sleeping.
  FailedScriptHooks Hooks() {
    FailedScriptHooks hooks;
    hooks.now = [] { return EncodeDateTime({2026, 12, 7, 3, 45, 12, 0}); };
    hooks.pause = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); };
    return hooks;
  }

  test::TempDir dir_;
  // Declared after dir_, so the folder exists before it becomes current, and the old folder is
  // restored before dir_ goes away.
  test::ScopedCurrentDir cwd_{dir_.path()};
  QWidget owner_;
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(SaveFailedScriptTest, SavesTheScriptShowsItsNameThenPauses) {
  const std::string name = "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT";
  std::vector<std::string> lines = {"UPDATE T SET A = 1;", " "};
  QString shownCaption;
  bool savedWhileShown = false;
  QWidget* shownOwner = nullptr;
  // Registered before SaveFailedScript, because that call does not return until the window has
  // closed.
  test::WhenModal<ScriptErrorWindow>([&](ScriptErrorWindow& form) {
    shownCaption = form.controls().savedScriptLabel->text();
    shownOwner = form.parentWidget();
    savedWhileShown = std::filesystem::exists(dir_.path() / name);
    // While the window is up, no pause has been taken yet, so the pause comes after the display.
    EXPECT_TRUE(pauses_.empty());
    form.controls().continueButton->click();
  });

  EXPECT_EQ(SaveFailedScript(&owner_, lines, "line 1\r\nline 2", "M-LOJA1", Hooks()), name);

  EXPECT_EQ(shownCaption, QtText("SCRIPT EM EXECUÇÃO SALVO: "_cp1252 + name));
  EXPECT_EQ(shownOwner, &owner_);
  EXPECT_TRUE(savedWhileShown);
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
  EXPECT_EQ(test::FindWindow<ScriptErrorWindow>(), nullptr);
  // The runner's lines now carry the header, and so does the file.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "/* ERRO: ");
  // Each element is written followed by CRLF, including the lone-space lines.
  EXPECT_EQ(ReadBytes(dir_.path() / name),
            "/* ERRO: \r\n \r\nline 1\r\nline 2\r\n \r\n.....  */\r\n \r\nUPDATE T SET A = 1;\r\n \r\n");
}

// With the same clock, the two names differ only by entry, so the second file does not overwrite
// the first.
TEST_F(SaveFailedScriptTest, TwoFailuresInTheSameSecondGiveTwoFilesAndTwoDisplays) {
  int displays = 0;
  for (const char* entry : {"M-LOJA1", "F-LOJA2"}) {
    // Armed again on every pass, since the poll timer deletes itself after running its action
    // once.
    test::WhenModal<ScriptErrorWindow>([&](ScriptErrorWindow& form) {
      ++displays;
      form.close();  // the close box ends the display as "&Cont.." does
    });
    std::vector<std::string> lines = {"x"};
    SaveFailedScript(&owner_, lines, "erro", entry, Hooks());
  }
  EXPECT_EQ(displays, 2);
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(1)));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 F-LOJA2.TXT"));
}

TEST_F(SaveFailedScriptTest, FileThatCannotBeWrittenRaisesBeforeAnyWindow) {
  // The entry's "\" makes the name point into a folder that does not exist.
  std::vector<std::string> lines = {"x"};
  // Throwing here leaves no window to drive and records no pause.
  EXPECT_THROW(SaveFailedScript(&owner_, lines, "erro", "M-A\\B", Hooks()), Error);
  EXPECT_EQ(test::FindWindow<ScriptErrorWindow>(), nullptr);
  EXPECT_TRUE(pauses_.empty());
}

// How the window looks (every control's place, size and colour) is checked
// against its reference picture in window_pictures_test.cpp.
TEST(ScriptErrorWindowTest, WindowAndControls) {
  // Built on its own, with no owner and never shown, only to read its texts.
  ScriptErrorWindow form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Erro"));
  EXPECT_EQ(form.controls().warningLabel->text(), QStringLiteral("ERRO DE SCRIPT AVISAR VELMORA SISTEMAS"));
  EXPECT_EQ(form.controls().savedScriptLabel->text(), QtText("SCRIPT EM EXECUÇÃO SALVO:"_cp1252));
  EXPECT_FALSE(form.controls().savedScriptLabel->wordWrap());
  EXPECT_EQ(form.controls().continueButton->text(), QStringLiteral("&Cont.."));
  EXPECT_FALSE(form.controls().continueButton->icon().isNull());
}

}  // namespace
}  // namespace vanta
