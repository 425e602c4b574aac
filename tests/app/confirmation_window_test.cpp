/*
 * Tests ConfirmationWindow, a form whose two tick boxes gate a continue button. Fixed click
 * sequences check the button's enabled state after each step. Other tests check that clicking the
 * sentence beside a box leaves the box unticked, that Return acts only through the focused button,
 * and the captions, timer and tab chain. The last test drives ShowModal with test::WhenModal
 * answers and checks that only the continue path leaves confirmed() true. Tests that can reach
 * confirmation run with a temporary directory as the current directory.
 */
#include "app/confirmation_window.h"

#include <vector>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/windows_1252_literal.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// The next control in the focus chain that the TAB key can reach.
QWidget* NextTabStop(QWidget* control) {
  // Walks the focus chain past widgets whose policy lacks the TabFocus bit; if the walk wraps
  // round to control, control itself is returned.
  QWidget* next = control->nextInFocusChain();
  while (next != control && (next->focusPolicy() & Qt::TabFocus) == 0) next = next->nextInFocusChain();
  return next;
}

// One step of a click sequence: the box to click and the state the continue button must have
// afterwards.
struct Click {
  int box;               // 1 or 2
  bool continueEnabled;  // afterwards
};

TEST(ConfirmationWindowTest, ContinueOnlyWhileBothBoxesAreTicked) {
  // For example, the second sequence ticks box 2 (one box, disabled), then box 1 (both, enabled),
  // unticks box 2 (disabled) and reticks it (enabled); the third shows that a second click on the
  // same box clears it again.
  const std::vector<std::vector<Click>> sequences = {
      {{1, false}, {2, true}, {1, false}},
      {{2, false}, {1, true}, {2, false}, {2, true}},
      {{1, false}, {1, false}},
  };
  for (const auto& sequence : sequences) {
    // A fresh window for each sequence, so ticks never carry over between sequences.
    ConfirmationWindow form;
    EXPECT_FALSE(form.controls().continueButton->isEnabled());
    for (const Click& click : sequence) {
      (click.box == 1 ? form.controls().localAppsClosedBox : form.controls().terminalsClosedBox)->click();
      EXPECT_EQ(form.controls().continueButton->isEnabled(), click.continueEnabled);
    }
  }
}

TEST(ConfirmationWindowTest, ClickingASentenceDoesNotTickItsBox) {
  ConfirmationWindow form;
  form.show();
  // The boxes carry only a space as text; the sentences are separate labels, so a click on a
  // sentence is not a click on the box.
  EXPECT_EQ(form.controls().localAppsClosedBox->text(), QStringLiteral(" "));
  EXPECT_EQ(form.controls().terminalsClosedBox->text(), QStringLiteral(" "));
  QTest::mouseClick(form.controls().localAppsClosedLabel, Qt::LeftButton);
  QTest::mouseClick(form.controls().terminalsClosedLabel, Qt::LeftButton);
  EXPECT_FALSE(form.controls().localAppsClosedBox->isChecked());
  EXPECT_FALSE(form.controls().terminalsClosedBox->isChecked());
  // A click on the box itself does tick it, so the unticked boxes above are not just mouse clicks
  // going nowhere.
  QTest::mouseClick(form.controls().localAppsClosedBox, Qt::LeftButton);
  EXPECT_TRUE(form.controls().localAppsClosedBox->isChecked());
  form.hide();
}

TEST(ConfirmationWindowTest, EnterPressesOnlyTheFocusedButton) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  ConfirmationWindow form;
  form.show();
  form.controls().localAppsClosedBox->click();
  form.controls().terminalsClosedBox->click();
  form.controls().terminalsClosedBox->setFocus();
  // Both boxes are ticked and continue is enabled, yet Return on the focused box neither closes
  // nor confirms.
  QTest::keyClick(form.controls().terminalsClosedBox, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.confirmed());
  form.controls().continueButton->setFocus();
  QTest::keyClick(form.controls().continueButton, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.confirmed());
}

// How the window looks (every control's place, size and colour) is checked
// against its reference picture in window_pictures_test.cpp.
TEST(ConfirmationWindowTest, WindowAndControls) {
  ConfirmationWindow form;
  EXPECT_EQ(form.windowTitle(), QtText("Atualização"_cp1252));
  EXPECT_FALSE(form.confirmed());
  // Compared exactly, so the two trailing spaces are part of the caption; the ampersand marks the
  // mnemonic letter.
  EXPECT_EQ(form.controls().continueButton->text(), QStringLiteral("&Continuar  "));
  EXPECT_EQ(form.controls().exitButton->text(), QStringLiteral("&Sair"));
  EXPECT_EQ(form.controls().localAppsClosedLabel->text(), QStringLiteral("Todos Aplicativos locais foram fechados"));
  EXPECT_EQ(form.controls().terminalsClosedLabel->text(),
            QStringLiteral("Em todos os terminais os Sistemas foram fechados"));
  EXPECT_EQ(form.controls().brandLabel->text(), QStringLiteral("Velmora Lumo"));
  // The timer exists but is idle after construction, with a 100 ms interval.
  EXPECT_FALSE(form.controls().savedScriptTimer->isActive());
  EXPECT_EQ(form.controls().savedScriptTimer->interval(), 100);
  // Tab order: the two boxes, "&Continuar  ", "&Sair".
  EXPECT_EQ(NextTabStop(form.controls().localAppsClosedBox), form.controls().terminalsClosedBox);
  EXPECT_EQ(NextTabStop(form.controls().terminalsClosedBox), form.controls().continueButton);
  EXPECT_EQ(NextTabStop(form.controls().continueButton), form.controls().exitButton);
}

TEST(ConfirmationWindowTest, OnlyContinueConfirms) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  // answer acts on the window while it is shown modally; confirmed is what confirmed() must report
  // afterwards.
  struct Case {
    void (*answer)(ConfirmationWindow&);
    bool confirmed;
  };
  const Case cases[] = {
      {[](ConfirmationWindow& f) {
         f.controls().localAppsClosedBox->click();
         f.controls().terminalsClosedBox->click();
         f.controls().continueButton->click();
       },
       true},
      {[](ConfirmationWindow& f) { f.controls().exitButton->click(); }, false},
      {[](ConfirmationWindow& f) { f.close(); }, false},
      {[](ConfirmationWindow& f) {
         f.controls().localAppsClosedBox->click();
         f.controls().terminalsClosedBox->click();
         f.close();
       },
       false},
  };
  for (const Case& c : cases) {
    ConfirmationWindow form;
    // The answer runs on the window once ShowModal has shown it, and ShowModal returns after the
    // answer has closed it, so the checks below see the final state.
    test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow& shown) { c.answer(shown); });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.confirmed(), c.confirmed);
  }
}

}  // namespace
}  // namespace vanta
