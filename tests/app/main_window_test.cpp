#include "app/main_window.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/confirmation_window.h"
#include "platform/error.h"
#include "tests/app/modal_driver.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

struct Place {
  const char* name;
  QWidget* control;
  QRect geometry;
};

TEST(TfrmvantaupdateTest, EveryControlAtItsPlace) {
  MainWindow w;
  EXPECT_EQ(w.windowTitle(), QtText("Atualiza\xE7\xE3o de Sistema"));
  EXPECT_EQ(w.size(), QSize(909, 628));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  const Place places[] = {
      {"Panel1", w.Panel1, QRect(0, 0, 909, 49)},
      {"Image1", w.Image1, QRect(872, 3, 32, 32)},
      {"Panel2", w.Panel2, QRect(0, 50, 909, 578)},
      {"Image2", w.Image2, QRect(0, 0, 908, 550)},
      {"TreeView1", w.TreeView1, QRect(11, 20, 885, 24)},
      {"Memo1", w.Memo1, QRect(11, 20, 885, 24)},
      {"TreeView2", w.TreeView2, QRect(11, 65, 886, 24)},
      {"TreeView3", w.TreeView3, QRect(11, 109, 886, 24)},
      {"TreeView4", w.TreeView4, QRect(11, 154, 886, 24)},
      {"TreeView5", w.TreeView5, QRect(11, 200, 886, 24)},
      {"Memo5", w.Memo5, QRect(11, 200, 886, 24)},
      {"CheckListBox1", w.CheckListBox1, QRect(8, 248, 291, 92)},
      {"CheckListBox2", w.CheckListBox2, QRect(306, 248, 291, 206)},
      {"CheckListBox3", w.CheckListBox3, QRect(8, 359, 291, 94)},
      {"CheckListBox4", w.CheckListBox4, QRect(605, 248, 291, 206)},
      {"Gauge1", w.Gauge1, QRect(11, 466, 884, 20)},
      {"ProgressBar1", w.ProgressBar1, QRect(13, 470, 880, 12)},
      {"Button1", w.Button1, QRect(11, 506, 182, 31)},
      {"Button3", w.Button3, QRect(804, 506, 90, 31)},
      {"StatusBar1", w.StatusBar1, QRect(1, 550, 907, 27)},
  };
  for (const Place& p : places) EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
}

struct LabelLook {
  const char* name;
  QLabel* label;
  QPoint pos;
  const char* caption;
  QColor color;
  bool bold;
};

TEST(TfrmvantaupdateTest, LabelsWithTheirCaptionsAndColours) {
  MainWindow w;
  const QColor red(255, 0, 0), navy(0, 0, 128), maroon(128, 0, 0), blue(0, 0, 255), black(0, 0, 0);
  const LabelLook labels[] = {
      {"Label1", w.Label1, {8, 2}, "Velmora TEXTIL - Lumo", blue, true},
      {"Label2", w.Label2, {9, 27}, "Atualiza\xE7\xE3o do Sistema Textil", black, true},
      {"Label6", w.Label6, {16, 2}, "EXE MULT-EMPRESA", navy, false},
      {"Label7", w.Label7, {186, 3}, "     ", red, true},
      {"Label4", w.Label4, {16, 47}, "EXE MATRIZ", navy, false},
      {"Label8", w.Label8, {124, 48}, "     ", red, true},
      {"Label5", w.Label5, {16, 91}, "EXE FILIAL", navy, false},
      {"Label9", w.Label9, {113, 92}, "     ", red, true},
      {"Label13", w.Label13, {16, 136}, "EXE FABRICA", navy, false},
      {"Label14", w.Label14, {133, 137}, "     ", red, true},
      {"Label15", w.Label15, {16, 182}, "EXE FOLHA", navy, false},
      {"Label16", w.Label16, {117, 182}, "     ", red, true},
      {"Label10", w.Label10, {13, 229}, "Base Matriz", maroon, true},
      {"Label11", w.Label11, {311, 229}, "Base Filiais", maroon, true},
      {"Label12", w.Label12, {13, 340}, "Base Fabrica", maroon, true},
      {"Label17", w.Label17, {611, 229}, "Base Folha", maroon, true},
      {"lblstatus", w.lblstatus, {206, 506}, " ", black, true},
      {"lblcontador", w.lblcontador, {206, 526}, " ", black, false},
      {"Label3", w.Label3, {401, 526}, " ", black, false},
  };
  for (const LabelLook& l : labels) {
    EXPECT_EQ(l.label->pos(), l.pos) << l.name;
    EXPECT_EQ(Cp1252Text(l.label->text()), l.caption) << l.name;
    EXPECT_EQ(LabelColor(l.label), l.color) << l.name;
    EXPECT_EQ(l.label->font().bold(), l.bold) << l.name;
  }
  EXPECT_EQ(w.Label6->font().pixelSize(), 16);
  EXPECT_EQ(w.Label1->font().pixelSize(), 19);
}

TEST(TfrmvantaupdateTest, InitialState) {
  MainWindow w;
  for (QPlainTextEdit* memo : {w.Memo1, w.Memo2, w.Memo3, w.Memo4, w.Memo5}) {
    EXPECT_TRUE(memo->isHidden());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
  }
  for (QTreeWidget* tree : {w.TreeView1, w.TreeView2, w.TreeView3, w.TreeView4, w.TreeView5}) {
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(tree->font().bold());
  }
  for (QListWidget* box : {w.CheckListBox1, w.CheckListBox2, w.CheckListBox3, w.CheckListBox4}) {
    EXPECT_EQ(box->count(), 0);
  }
  EXPECT_TRUE(w.ProgressBar1->isHidden());
  EXPECT_EQ(w.ProgressBar1->maximum(), 55000);
  EXPECT_EQ(w.Button1->text(), QStringLiteral("&Atualizar agora"));
  EXPECT_EQ(w.Button3->text(), QStringLiteral("&Sair"));
  EXPECT_EQ(w.StatusText(), "VantaUpdate");
  EXPECT_FALSE(w.Timer2->isActive());
  EXPECT_EQ(w.Timer2->interval(), 100);
  EXPECT_EQ(w.TransferSize, 0);
  EXPECT_EQ(w.aguarde, nullptr);
}

TEST(TfrmvantaupdateTest, TreeItemsCarryTheirStateImage) {
  MainWindow w;
  AddTreeItem(w.TreeView2, "-rw-r--r-- 1 ftp ftp 10 Jan 01 10:00 Tecelo.rar");
  AddTreeItem(w.TreeView2, "-rw-r--r-- 1 ftp ftp 20 Jan 01 10:00 A\xC7\xC3O.txt");
  EXPECT_EQ(ItemState(w.TreeView2, 0), -1);
  w.SetItemState(w.TreeView2, 0, 4);
  w.SetItemState(w.TreeView2, 1, 3);
  w.SetItemState(w.TreeView2, 1, 1);
  EXPECT_EQ(ItemState(w.TreeView2, 0), 4);
  EXPECT_EQ(ItemState(w.TreeView2, 1), 1);
  EXPECT_FALSE(w.TreeView2->topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(w.TreeView2->topLevelItem(1)->text(0), QtText("-rw-r--r-- 1 ftp ftp 20 Jan 01 10:00 A\xC7\xC3O.txt"));
  for (const QIcon& image : w.ImageList1) EXPECT_EQ(image.availableSizes().value(0), QSize(16, 16));
}

TEST(TfrmvantaupdateTest, CheckListItemsTickedOrNot) {
  MainWindow w;
  AddCheckListItem(w.CheckListBox1, "LOJA1", true);
  AddCheckListItem(w.CheckListBox1, "LOJA2", false);
  EXPECT_TRUE(ItemChecked(w.CheckListBox1, 0));
  EXPECT_FALSE(ItemChecked(w.CheckListBox1, 1));
  EXPECT_FALSE(ItemChecked(w.CheckListBox1, 2));
}

// Shows the window and waits until it has closed (at most a few seconds).
bool ShowAndWaitForClose(MainWindow& w) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!w.isVisible()) loop.quit();
  });
  QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
  w.show();
  poll.start();
  return loop.exec() == 0;
}

TEST(TfrmvantaupdateTest, WithoutConfirmationTheArchiverIsLookedUpAndTimer2ClosesTheWindow) {
  Form1 = new ConfirmationWindow();  // Tag 0: not confirmed
  MainWindow w;
  int lookups = 0, discoveries = 0;
  w.findWinrarRoot = [&] { ++lookups; return std::string("C:\\Program Files"); };
  w.discover = [&] { ++discoveries; };
  ASSERT_TRUE(ShowAndWaitForClose(w));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(w.WinrarRoot, "C:\\Program Files");
  EXPECT_EQ(discoveries, 0);
  EXPECT_FALSE(w.Timer2->isActive());
  EXPECT_NE(Form1, nullptr);  // not released
  delete Form1;
  Form1 = nullptr;
}

TEST(TfrmvantaupdateTest, ConfirmedReleasesTheConfirmationWindowAndDiscoversOnce) {
  Form1 = new ConfirmationWindow();
  Form1->Tag = 1;
  QPointer<ConfirmationWindow> confirmation(Form1);
  MainWindow w;
  int discoveries = 0;
  w.discover = [&] { ++discoveries; };
  w.show();
  w.hide();
  w.show();  // a second show does not run discovery again
  EXPECT_EQ(discoveries, 1);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_TRUE(confirmation.isNull());
  EXPECT_FALSE(w.Timer2->isActive());
  w.close();
}

TEST(TfrmvantaupdateTest, ClosingReleasesTheWaitWindowWhenItExists) {
  MainWindow w;
  QPointer<QWidget> wait = new QWidget(&w);
  w.aguarde = wait;
  w.show();
  w.Button3->click();  // "&Sair"
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.aguarde, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(wait.isNull());

  MainWindow never;
  never.show();
  never.close();  // nothing to release
  EXPECT_EQ(never.aguarde, nullptr);
}

TEST(TfrmvantaupdateTest, ErrorOfTheArchiverLookupIsShownAndEndsTheShowHandler) {
  InstallMessageBoxErrorReporter();
  Form1 = new ConfirmationWindow();
  Form1->Tag = 1;
  MainWindow w;
  int discoveries = 0;
  w.findWinrarRoot = []() -> std::string { throw Error("The system cannot find the file specified."); };
  w.discover = [&] { ++discoveries; };
  QString shown;
  test::WhenModal<QMessageBox>([&](QMessageBox& box) {
    shown = box.text();
    box.button(QMessageBox::Ok)->click();
  });
  w.show();
  EXPECT_EQ(shown, QStringLiteral("The system cannot find the file specified."));
  EXPECT_EQ(discoveries, 0);
  EXPECT_FALSE(w.Timer2->isActive());
  EXPECT_NE(Form1, nullptr);
  w.close();
  delete Form1;
  Form1 = nullptr;
}

TEST(TfrmvantaupdateTest, PictureIsNotBlank) {
  test::TempDir dir;
  MainWindow w;
  const QImage picture = test::GrabToPng(w, QString::fromStdString((dir.path() / "main.png").string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(909, 628));
  EXPECT_TRUE(test::HasContent(picture));
}

}  // namespace
}  // namespace vanta
