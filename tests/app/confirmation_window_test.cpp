#include "app/confirmation_window.h"

#include <vector>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// The next control in the focus chain that the TAB key can reach.
QWidget* NextTabStop(QWidget* control) {
  QWidget* next = control->nextInFocusChain();
  while (next != control && (next->focusPolicy() & Qt::TabFocus) == 0) next = next->nextInFocusChain();
  return next;
}

struct Click {
  int box;               // 1 or 2
  bool continueEnabled;  // afterwards
};

TEST(ConfirmationWindowTest, ContinueOnlyWhileBothBoxesAreTicked) {
  const std::vector<std::vector<Click>> sequences = {
      {{1, false}, {2, true}, {1, false}},
      {{2, false}, {1, true}, {2, false}, {2, true}},
      {{1, false}, {1, false}},
  };
  for (const auto& sequence : sequences) {
    ConfirmationWindow form;
    EXPECT_FALSE(form.continueButton->isEnabled());
    for (const Click& click : sequence) {
      (click.box == 1 ? form.localAppsClosedBox : form.terminalsClosedBox)->click();
      EXPECT_EQ(form.continueButton->isEnabled(), click.continueEnabled);
    }
  }
}

TEST(ConfirmationWindowTest, ClickingASentenceDoesNotTickItsBox) {
  ConfirmationWindow form;
  form.show();
  EXPECT_EQ(form.localAppsClosedBox->text(), QStringLiteral(" "));
  EXPECT_EQ(form.terminalsClosedBox->text(), QStringLiteral(" "));
  QTest::mouseClick(form.localAppsClosedLabel, Qt::LeftButton);
  QTest::mouseClick(form.terminalsClosedLabel, Qt::LeftButton);
  EXPECT_FALSE(form.localAppsClosedBox->isChecked());
  EXPECT_FALSE(form.terminalsClosedBox->isChecked());
  QTest::mouseClick(form.localAppsClosedBox, Qt::LeftButton);
  EXPECT_TRUE(form.localAppsClosedBox->isChecked());
  form.hide();
}

TEST(ConfirmationWindowTest, EnterPressesOnlyTheFocusedButton) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  ConfirmationWindow form;
  form.show();
  form.localAppsClosedBox->click();
  form.terminalsClosedBox->click();
  form.terminalsClosedBox->setFocus();
  QTest::keyClick(form.terminalsClosedBox, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.confirmed);
  form.continueButton->setFocus();
  QTest::keyClick(form.continueButton, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.confirmed);
}

// How the window looks (every control's place, size and colour) is checked
// against its reference picture in window_pictures_test.cpp.
TEST(ConfirmationWindowTest, WindowAndControls) {
  ConfirmationWindow form;
  EXPECT_EQ(form.windowTitle(), QtText("Atualiza\xE7\xE3o"));
  EXPECT_FALSE(form.confirmed);
  EXPECT_EQ(form.continueButton->text(), QStringLiteral("&Continuar  "));
  EXPECT_EQ(form.exitButton->text(), QStringLiteral("&Sair"));
  EXPECT_EQ(form.localAppsClosedLabel->text(), QStringLiteral("Todos Aplicativos locais foram fechados"));
  EXPECT_EQ(form.terminalsClosedLabel->text(), QStringLiteral("Em todos os terminais os Sistemas foram fechados"));
  EXPECT_EQ(form.brandLabel->text(), QStringLiteral("Velmora Lumo"));
  EXPECT_FALSE(form.savedScriptTimer->isActive());
  EXPECT_EQ(form.savedScriptTimer->interval(), 100);
  // Tab order: the two boxes, "&Continuar  ", "&Sair".
  EXPECT_EQ(NextTabStop(form.localAppsClosedBox), form.terminalsClosedBox);
  EXPECT_EQ(NextTabStop(form.terminalsClosedBox), form.continueButton);
  EXPECT_EQ(NextTabStop(form.continueButton), form.exitButton);
}

TEST(ConfirmationWindowTest, OnlyContinueConfirms) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  struct Case {
    void (*answer)(ConfirmationWindow&);
    bool confirmed;
  };
  const Case cases[] = {
      {[](ConfirmationWindow& f) {
         f.localAppsClosedBox->click();
         f.terminalsClosedBox->click();
         f.continueButton->click();
       },
       true},
      {[](ConfirmationWindow& f) { f.exitButton->click(); }, false},
      {[](ConfirmationWindow& f) { f.close(); }, false},
      {[](ConfirmationWindow& f) {
         f.localAppsClosedBox->click();
         f.terminalsClosedBox->click();
         f.close();
       },
       false},
  };
  for (const Case& c : cases) {
    ConfirmationWindow form;
    test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow& shown) { c.answer(shown); });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.confirmed, c.confirmed);
  }
}

}  // namespace
}  // namespace vanta
