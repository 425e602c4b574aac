#include "app/confirmation_window.h"

#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
  int box;              // 1 or 2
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
    EXPECT_FALSE(form.BitBtn1->isEnabled());
    for (const Click& click : sequence) {
      (click.box == 1 ? form.CheckBox1 : form.CheckBox2)->click();
      EXPECT_EQ(form.BitBtn1->isEnabled(), click.continueEnabled);
    }
  }
}

TEST(ConfirmationWindowTest, ClickingASentenceDoesNotTickItsBox) {
  ConfirmationWindow form;
  form.show();
  EXPECT_EQ(form.CheckBox1->text(), QStringLiteral(" "));
  EXPECT_EQ(form.CheckBox2->text(), QStringLiteral(" "));
  QTest::mouseClick(form.Label1, Qt::LeftButton);
  QTest::mouseClick(form.Label3, Qt::LeftButton);
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
  EXPECT_TRUE(form.CheckBox1->isChecked());
  form.hide();
}

TEST(ConfirmationWindowTest, EnterPressesOnlyTheFocusedButton) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  ConfirmationWindow form;
  form.show();
  form.CheckBox1->click();
  form.CheckBox2->click();
  form.CheckBox2->setFocus();
  QTest::keyClick(form.CheckBox2, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Tag, 0);
  form.BitBtn1->setFocus();
  QTest::keyClick(form.BitBtn1, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Tag, 1);
}

TEST(ConfirmationWindowTest, WindowAndControls) {
  ConfirmationWindow form;
  EXPECT_EQ(form.windowTitle(), QtText("Atualiza\xE7\xE3o"));
  EXPECT_EQ(form.size(), QSize(905, 610));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.Tag, 0);
  EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("&Continuar  "));
  EXPECT_EQ(form.Button3->text(), QStringLiteral("&Sair"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Todos Aplicativos locais foram fechados"));
  EXPECT_EQ(form.Label3->text(), QStringLiteral("Em todos os terminais os Sistemas foram fechados"));
  EXPECT_EQ(form.Label2->text(), QStringLiteral("Velmora Lumo"));
  EXPECT_EQ(form.CheckBox1->geometry(), QRect(39, 560, 15, 17));
  EXPECT_EQ(form.CheckBox2->geometry(), QRect(39, 583, 15, 17));
  EXPECT_EQ(form.Label1->pos(), QPoint(57, 560));
  EXPECT_EQ(form.Label3->pos(), QPoint(57, 583));
  EXPECT_EQ(form.Label2->pos(), QPoint(615, 0));
  EXPECT_EQ(form.BitBtn1->geometry(), QRect(629, 567, 139, 38));
  EXPECT_EQ(form.Button3->geometry(), QRect(794, 567, 90, 38));
  EXPECT_EQ(form.myLabel3d1->geometry(), QRect(6, 26, 889, 528));
  EXPECT_EQ(form.NetGradient1->geometry(), QRect(0, 0, 906, 610));
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(form.Timer1->interval(), 100);
  // Tab order: the two boxes, "&Continuar  ", "&Sair".
  EXPECT_EQ(NextTabStop(form.CheckBox1), form.CheckBox2);
  EXPECT_EQ(NextTabStop(form.CheckBox2), form.BitBtn1);
  EXPECT_EQ(NextTabStop(form.BitBtn1), form.Button3);
}

TEST(ConfirmationWindowTest, ContinueSetsTagOneWhileSairAndTheCloseBoxLeaveZero) {
  test::TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  struct Case {
    void (*answer)(ConfirmationWindow&);
    int tag;
  };
  const Case cases[] = {
      {[](ConfirmationWindow& f) { f.CheckBox1->click(); f.CheckBox2->click(); f.BitBtn1->click(); }, 1},
      {[](ConfirmationWindow& f) { f.Button3->click(); }, 0},
      {[](ConfirmationWindow& f) { f.close(); }, 0},
      {[](ConfirmationWindow& f) { f.CheckBox1->click(); f.CheckBox2->click(); f.close(); }, 0},
  };
  for (const Case& c : cases) {
    ConfirmationWindow form;
    test::WhenModal<ConfirmationWindow>([&](ConfirmationWindow& shown) { c.answer(shown); });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Tag, c.tag);
  }
}

TEST(ConfirmationWindowTest, PictureIsNotBlank) {
  test::TempDir dir;
  ConfirmationWindow form;
  const QImage picture = test::GrabToPng(form, QString::fromStdString((dir.path() / "form1.png").string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(905, 610));
  EXPECT_TRUE(test::HasContent(picture));
}

}  // namespace
}  // namespace vanta
