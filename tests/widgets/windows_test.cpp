// The drawn controls in the windows that use them: the decorated
// confirmation and script error windows, and the main window's progress
// display driven through its FTP notification handlers.
#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

#include "app/confirmation_window.h"
#include "app/main_window.h"
#include "app/script_error_window.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/pixels.h"
#include "widgets/qt_color.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

using test::PixelAt;

// Saves the window's client area as a PNG file and reads the file back.
QImage SavedAndReloaded(QWidget& window, const test::TempDir& dir, const char* name) {
  // The image goes through a PNG file on disk, so the tests check what a saved capture shows.
  const QString file = QString::fromStdString((dir.path() / name).string());
  EXPECT_TRUE(window.grab().save(file, "PNG"));
  QImage image(file);
  EXPECT_FALSE(image.isNull());
  return image;
}

// Pixels of `area` that are strongly of one hue (each channel near 0 or 255).
int CountNear(const QImage& image, const QRect& area, QColor want) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = PixelAt(image, x, y);
      // A tolerance under 60 per channel also counts blended edge pixels of the text.
      if (std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60 &&
          std::abs(c.blue() - want.blue()) < 60)
        ++count;
    }
  }
  return count;
}

TEST(DecoratedWindows, ConfirmationWindowRunsFromGreenToButtonFaceUnderARaisedWhiteCaption) {
  test::TempDir dir;
  ConfirmationWindow form;
  const QImage image = SavedAndReloaded(form, dir, "confirmation_window.png");
  // The client area of the confirmation window is 905 by 610.
  ASSERT_EQ(image.size(), QSize(905, 610));
  const QColor green(0, 128, 0);
  const QColor face = ToQColor(clBtnFace);
  // The left column is green and the right column clBtnFace from top to bottom, a horizontal
  // gradient.
  EXPECT_EQ(PixelAt(image, 0, 0), green);
  EXPECT_EQ(PixelAt(image, 0, 609), green);
  EXPECT_EQ(PixelAt(image, 904, 0), face);
  EXPECT_EQ(PixelAt(image, 904, 609), face);

  const QRect caption = form.controls().warningLabel->geometry();
  // More than 1000 near-white and 100 near-red pixels inside the label show white text with a red
  // copy.
  EXPECT_GT(CountNear(image, caption, QColor(255, 255, 255)), 1000);
  EXPECT_GT(CountNear(image, caption, QColor(255, 0, 0)), 100);
  EXPECT_EQ(form.controls().warningLabel->accessibleName(), form.controls().warningLabel->Caption());
}

TEST(DecoratedWindows, ScriptErrorWindowRunsFromMaroonUnderARaisedYellowCaption) {
  test::TempDir dir;
  ScriptErrorWindow form;
  const QImage image = SavedAndReloaded(form, dir, "script_error_window.png");
  // The client area of the script error window is 826 by 266.
  ASSERT_EQ(image.size(), QSize(826, 266));
  // The panel starts 88 pixels left of and 344 above the client area.
  const QImage panel = form.controls().backgroundGradient->PaintImage();
  // Image (0, 0) is panel (88, 344), and image row 265 is panel row 609, so the client area shows
  // a cut-out of a larger panel.
  EXPECT_EQ(PixelAt(image, 0, 0), PixelAt(panel, 88, 344));
  EXPECT_GT(PixelAt(image, 0, 0).red(), PixelAt(image, 0, 0).green());
  EXPECT_EQ(PixelAt(image, 0, 265), PixelAt(panel, 88, 609));
  EXPECT_EQ(PixelAt(image, 825, 0), ToQColor(clBtnFace));
  EXPECT_EQ(PixelAt(image, 825, 265), ToQColor(clBtnFace));
  // The panel's own left edge is maroon, even though the visible left column starts further in.
  EXPECT_EQ(PixelAt(panel, 0, 0), QColor(128, 0, 0));

  const QRect caption = form.controls().warningLabel->geometry();
  EXPECT_GT(CountNear(image, caption, QColor(255, 255, 0)), 1000);
  EXPECT_GT(CountNear(image, caption, QColor(255, 0, 0)), 100);
}

class MainWindowProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window reads its time from the fixture's clock, so rates and durations do not depend on
    // the real clock.
    window.SetClock([this] { return clock; });
  }
  // DateTime counts in days, so milliseconds are divided by 86,400,000, the milliseconds in one
  // day.
  void After(long long ms) { clock = DateTime{start.value + ms / 86'400'000.0}; }

  MainWindow window;
  DateTime start = EncodeDateTime(DateTimeParts{2026, 12, 7, 9, 0, 0, 0});
  DateTime clock = start;
};

TEST_F(MainWindowProgress, AThirdOfAThreeMegabyteFile) {
  // 3,145,728 bytes is 3,072 KB. After 1,048,576 bytes, which is 1,024 KB, in 2.5 seconds, the
  // rate is 409.60 KB/s and the progress is a third, shown as 33.
  window.ShowEntrySize(3'145'728);
  window.OnWorkBegin(wmRead, 0);
  After(2500);
  window.OnWork(wmRead, 1'048'576);
  EXPECT_EQ(Cp1252Text(window.controls().counterLabel->text()), "Transferidos: 1.024 Kb de 3.072 Kb");
  EXPECT_EQ(Cp1252Text(window.controls().runStatusLabel->text()),
            "Taxa de Transferencia: 409,60 KB/s; Tempo de download  0: 0: 2");
  EXPECT_EQ(window.controls().transferGauge->Progress(), 33);
  EXPECT_EQ(window.controls().transferGauge->accessibleName(), "33%");
  // 883 * 33 % = 291: the yellow bar covers x 1 to 290.
  const QImage gauge = window.controls().transferGauge->PaintImage();
  EXPECT_EQ(PixelAt(gauge, 290, 2), QColor(255, 255, 0));
  EXPECT_EQ(PixelAt(gauge, 291, 2), QColor(255, 255, 255));

  // After the end of the transfer, the counter shows only the total and the status reads
  // "Download!!".
  window.OnWorkEnd(wmRead);
  EXPECT_EQ(Cp1252Text(window.controls().runStatusLabel->text()), "Download!!");
  EXPECT_EQ(Cp1252Text(window.controls().counterLabel->text()), "Transferidos: 3.072 Kb");
}

TEST_F(MainWindowProgress, UnknownSizeLeavesTheGaugeAtZero) {
  // With an unknown size, the gauge stays at 0. The clock never advances, so the rate is 0,00 and
  // no time follows it.
  window.ShowEntrySize(-1);
  window.OnWorkBegin(wmRead, 0);
  window.OnWork(wmRead, 1'048'576);
  EXPECT_EQ(Cp1252Text(window.controls().counterLabel->text()), "Transferidos: 1.024 Kb de 4.194.303 Kb");
  EXPECT_EQ(Cp1252Text(window.controls().runStatusLabel->text()), "Taxa de Transferencia: 0,00 KB/s; ");
  EXPECT_EQ(window.controls().transferGauge->Progress(), 0);
}

// The test first sets progress to 60, the fore colour to red and the gauge to hidden.
// Disconnecting must reset all three: progress 0, maximum 100, yellow and visible again.
TEST_F(MainWindowProgress, DisconnectionShowsItsTextsAndResetsTheGauge) {
  window.ShowEntrySize(1000);
  window.OnWork(wmRead, 600);
  window.controls().transferGauge->SetForeColor(clRed);
  window.controls().transferGauge->setVisible(false);
  ASSERT_EQ(window.controls().transferGauge->Progress(), 60);

  window.OnFtpStatus(hsConnected, "Connected.");
  EXPECT_EQ(window.StatusText(), "Conectado ao Servidor FTP! Aguarde..");
  // hsStatusText passes the server's own text through, while the other states show fixed texts.
  window.OnFtpStatus(hsStatusText, "Transfer complete");
  EXPECT_EQ(window.StatusText(), "Transfer complete");
  window.OnFtpStatus(hsDisconnecting, "Disconnecting.");
  EXPECT_EQ(window.StatusText(), "Desconectando..");
  window.OnFtpStatus(hsDisconnected, "Disconnected.");
  EXPECT_EQ(window.StatusText(), "Desconectado!");
  EXPECT_EQ(window.controls().transferGauge->Progress(), 0);
  EXPECT_EQ(window.controls().transferGauge->MaxValue(), 100);
  EXPECT_EQ(window.controls().transferGauge->ForeColor(), clYellow);
  EXPECT_TRUE(window.controls().transferGauge->isVisibleTo(window.controls().bodyPanel));
}

}  // namespace
}  // namespace vanta
