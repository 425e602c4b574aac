/*
 * Checks the Gauge widget in two ways. Some tests render it with PaintImage and inspect the pixel
 * colours of its frame, its fill and its text. Others drive its limit and progress setters and
 * read the stored values back. MakeGauge1 gives the first two tests a known size, fill colour and
 * font. The last test counts paint events to show which calls repaint the widget immediately.
 */
#include "widgets/gauges.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>

#include "tests/support/expect_error.h"
#include "tests/widgets/pixels.h"
#include "widgets/value_error.h"

namespace vanta {
namespace {

using test::AllPixels;
using test::BoundsOfColor;
using test::CountColor;
using test::PixelAt;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;
  // Returning false lets each event go on to the widget, so the filter only counts paints and
  // never blocks them.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// The main window's gauge: 884 x 20, yellow fill, the window's small font.
void MakeGauge1(Gauge& gauge) {
  gauge.resize(884, 20);
  gauge.SetForeColor(clYellow);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  gauge.setFont(font);
}

TEST(Gauge, HalfwayBarIsYellowThenWhiteInsideABlackFrame) {
  Gauge gauge;
  MakeGauge1(gauge);
  gauge.SetProgress(50);
  const QImage image = gauge.PaintImage();
  ASSERT_EQ(image.size(), QSize(884, 20));

  const auto black = [](QColor c) { return c == kBlack; };
  EXPECT_TRUE(AllPixels(image, QRect(0, 0, 884, 1), black));
  EXPECT_TRUE(AllPixels(image, QRect(0, 19, 884, 1), black));
  EXPECT_TRUE(AllPixels(image, QRect(0, 0, 1, 20), black));
  EXPECT_TRUE(AllPixels(image, QRect(883, 0, 1, 20), black));

  // Bar x 1..440, the rest of the inside x 441..882; the text's pixels invert
  // what lies beneath them: white xor yellow is blue, white xor white black.
  const QRect bar(1, 1, 440, 18);
  // A width of 442 covers x 441..882 and stops just before the right frame column at x 883.
  const QRect rest(441, 1, 442, 18);
  EXPECT_TRUE(AllPixels(image, bar, [](QColor c) { return c == kYellow || c == kBlue; }));
  EXPECT_TRUE(AllPixels(image, rest, [](QColor c) { return c == kWhite || c == kBlack; }));
  EXPECT_EQ(PixelAt(image, 1, 1), kYellow);
  EXPECT_EQ(PixelAt(image, 440, 18), kYellow);
  EXPECT_EQ(PixelAt(image, 441, 1), kWhite);
  EXPECT_EQ(PixelAt(image, 882, 18), kWhite);
  EXPECT_GT(CountColor(image, bar, kBlue), 0);
  EXPECT_GT(CountColor(image, rest, kBlack), 0);

  // The text "50%" straddles the edge of the bar, centred on the inside.
  const QRect text = BoundsOfColor(image, bar, kBlue) | BoundsOfColor(image, rest, kBlack);
  EXPECT_LT(text.left(), 441);
  EXPECT_GT(text.right(), 440);
  // The inside spans x 1..882, so its centre is 441.5. The tolerance leaves room for the glyph
  // widths and spacing of "50%".
  EXPECT_NEAR((text.left() + text.right()) / 2.0, 441.5, 6.0);
  EXPECT_EQ(gauge.accessibleName(), "50%");
}

TEST(Gauge, EmptyAndFullBars) {
  Gauge gauge;
  MakeGauge1(gauge);
  gauge.SetShowText(false);
  QImage image = gauge.PaintImage();
  // With the default limits and no progress set, the whole 882 x 18 inside stays unfilled, and
  // with the text off nothing inverts it.
  EXPECT_EQ(CountColor(image, QRect(1, 1, 882, 18), kWhite), 882 * 18);
  gauge.SetProgress(100);
  image = gauge.PaintImage();
  EXPECT_EQ(CountColor(image, QRect(1, 1, 882, 18), kYellow), 882 * 18);
  // At 100% the fill is yellow, so the only black pixels left are the frame: two rows of 884 plus
  // the two side columns of 18 between them.
  EXPECT_EQ(CountColor(image, QRect(0, 0, 884, 20), kBlack), 2 * 884 + 2 * 18);
}

TEST(Gauge, WithoutBorderThePaintingReachesTheEdges) {
  Gauge gauge;
  gauge.resize(100, 10);
  gauge.SetShowText(false);
  gauge.SetBorderStyle(GaugeBorderStyle::bsNone);
  gauge.SetProgress(50);
  const QImage image = gauge.PaintImage();
  // W = 101, F = 50: the fill covers x 0..49.
  EXPECT_EQ(PixelAt(image, 0, 0), kBlack);  // ForeColor's default
  EXPECT_EQ(PixelAt(image, 49, 9), kBlack);
  EXPECT_EQ(PixelAt(image, 50, 0), kWhite);
  EXPECT_EQ(PixelAt(image, 99, 9), kWhite);
}

TEST(Gauge, APartlyFilledBarPaintsInsideItsBlackFrame) {
  Gauge gauge;
  gauge.resize(60, 40);
  gauge.SetProgress(75);
  const QImage image = gauge.PaintImage();
  ASSERT_EQ(image.size(), QSize(60, 40));
  EXPECT_TRUE(AllPixels(image, QRect(0, 0, 60, 1), [](QColor c) { return c == kBlack; }));
  EXPECT_TRUE(AllPixels(image, QRect(59, 0, 1, 40), [](QColor c) { return c == kBlack; }));
  EXPECT_GT(CountColor(image, QRect(1, 1, 58, 38), kWhite), 0);
}

TEST(Gauge, ProgressIsKeptWithinTheRange) {
  struct Case {
    int min, max, set, stored;
  } cases[] = {{0, 100, 150, 100}, {0, 100, -5, 0}, {10, 20, 15, 15}, {-50, -10, 0, -10}};
  for (const Case& c : cases) {
    Gauge gauge;
    gauge.SetMinValue(c.min);
    gauge.SetMaxValue(c.max);
    gauge.SetProgress(c.set);
    EXPECT_EQ(gauge.Progress(), c.stored) << c.set;
  }
}

TEST(Gauge, PercentDoneTruncatesAndAnEmptyRangeReadsZero) {
  Gauge gauge;
  gauge.SetMaxValue(3);
  gauge.SetProgress(2);
  // Two of a range of three is 66.67%, which truncates to 66.
  EXPECT_EQ(gauge.PercentDone(), 66);
  // The maximum now equals the minimum 0, so progress is clamped to 0 and the empty range reads 0%
  // rather than dividing by zero.
  gauge.SetMaxValue(0);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.PercentDone(), 0);
  EXPECT_EQ(gauge.accessibleName(), "0%");
  // These limits span the whole int range, so max minus min does not fit in an int; a full bar
  // must still read 100.
  gauge.SetMinValue(-2147483647 - 1);
  gauge.SetMaxValue(2147483647);
  gauge.SetProgress(2147483647);
  EXPECT_EQ(gauge.PercentDone(), 100);
}

TEST(Gauge, RangeLimitsAreRefusedWithTheirBounds) {
  Gauge gauge;
  // MaxValue below MinValue, then MinValue above MaxValue.
  EXPECT_STREQ(test::ExpectError<Error>(ErrorCode::kOther, [&] { gauge.SetMaxValue(-1); }).what(),
               "Value must be between 1 and 2147483647");
  // Together with the previous message, these bounds show that each limit must stay strictly on
  // its own side of the other: the maximum above 0 and the minimum below 100.
  EXPECT_STREQ(test::ExpectError<Error>(ErrorCode::kOther, [&] { gauge.SetMinValue(101); }).what(),
               "Value must be between -2147483647 and 99");
  // Both refused calls leave the limits at their defaults.
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
}

TEST(Gauge, MovingALimitPastProgressMovesProgress) {
  Gauge gauge;
  gauge.SetProgress(80);
  // Progress 80 is pulled down to the new maximum 60. Later, raising the minimum to 50 pulls
  // progress 45 up to 50.
  gauge.SetMaxValue(60);
  EXPECT_EQ(gauge.Progress(), 60);
  gauge.SetMinValue(40);
  gauge.SetProgress(45);
  gauge.SetMinValue(50);
  EXPECT_EQ(gauge.Progress(), 50);
}

TEST(Gauge, RepaintsAtOnceOnlyWhenThePercentageChanges) {
  Gauge gauge;
  gauge.resize(200, 20);
  gauge.SetMaxValue(1000);
  gauge.SetProgress(10);
  gauge.show();
  // Lets the first paint after show() finish before the counter is installed, so it is not
  // counted.
  QCoreApplication::processEvents();
  PaintCounter counter;
  gauge.installEventFilter(&counter);

  // Setting the same value changes nothing, so no repaint happens.
  gauge.SetProgress(10);
  EXPECT_EQ(counter.count, 0);
  gauge.SetProgress(11);  // still 1 %
  EXPECT_EQ(gauge.Progress(), 11);
  EXPECT_EQ(counter.count, 0);
  gauge.SetProgress(20);  // 2 %: painted before the call returns
  EXPECT_EQ(counter.count, 1);
  // A new colour triggers one immediate paint; setting the same colour again triggers none.
  gauge.SetForeColor(clYellow);
  EXPECT_EQ(counter.count, 2);
  gauge.SetForeColor(clYellow);
  EXPECT_EQ(counter.count, 2);
}

}  // namespace
}  // namespace vanta
