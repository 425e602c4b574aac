/*
 * Tests MulDiv's rounding and GradientPanel's painting. The fixture builds a 400 by 25 panel
 * running from green to clBtnFace with a blank caption. Each test changes one thing before calling
 * PaintImage: the number of colours, the fill direction, the caption, or an out-of-range value.
 */
#include "widgets/net_gradient.h"

#include <gtest/gtest.h>

#include "tests/support/expect_error.h"
#include "tests/widgets/pixels.h"
#include "widgets/qt_color.h"
#include "widgets/value_error.h"

namespace vanta {
namespace {

using test::AllPixels;
using test::PixelAt;

// MulDiv gives a*b/c rounded to the nearest integer, with halves going away from zero. 127/254 is
// 0.5, giving 1, and its negative gives -1. -126/254 is about -0.496, giving 0. -14/4 is -3.5,
// giving -4, and 906/255 is about 3.55, giving 4. A zero divisor yields 0.
TEST(MulDiv, RoundsToTheNearestWithHalvesAwayFromZero) {
  struct Case {
    int a, b, c, result;
  } cases[] = {{1, 400, 2, 200},   {1, 906, 255, 4},  {254, 906, 255, 902}, {1, 127, 254, 1},
               {1, -127, 254, -1}, {1, -126, 254, 0}, {3, 10, 0, 0},        {-7, 2, 4, -4}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

class GradientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.resize(400, 25);
    // A blank caption keeps text out of the fill colours the tests compare.
    panel.SetCaption(" ");
    panel.SetBeginColor(clGreen);
    panel.SetEndColor(clBtnFace);
  }
  GradientPanel panel;
};

TEST_F(GradientTest, OneColourFillsThePanelWithTheBeginColourAndABlankCaptionShowsNothing) {
  // With a single colour, every pixel is the begin colour, green (0, 128, 0), and the caption adds
  // nothing.
  panel.SetNumberOfColors(1);
  const QImage image = panel.PaintImage();
  EXPECT_TRUE(AllPixels(image, image.rect(), [](QColor c) { return c == QColor(0, 128, 0); }));
}

TEST_F(GradientTest, TwoColoursSplitThePanelInHalves) {
  // Two colours give two bands of 200 columns each: the begin colour, then the end colour.
  panel.SetNumberOfColors(2);
  const QImage image = panel.PaintImage();
  const QColor end = ToQColor(clBtnFace);
  EXPECT_TRUE(AllPixels(image, QRect(0, 0, 200, 25), [](QColor c) { return c == QColor(0, 128, 0); }));
  EXPECT_TRUE(AllPixels(image, QRect(200, 0, 200, 25), [&](QColor c) { return c == end; }));
}

TEST_F(GradientTest, FullGradientRunsFromBeginToEndColour) {
  const QImage image = panel.PaintImage();
  const QColor end = ToQColor(clBtnFace);
  EXPECT_EQ(PixelAt(image, 0, 12), QColor(0, 128, 0));
  EXPECT_EQ(PixelAt(image, 399, 12), end);
  // The red channel never falls from left to right, since green has no red. Rows 0 and 24 match in
  // every column, so each band fills the whole height.
  for (int x = 1; x < 400; ++x) {
    ASSERT_GE(PixelAt(image, x, 0).red(), PixelAt(image, x - 1, 0).red()) << x;
    ASSERT_EQ(PixelAt(image, x, 0), PixelAt(image, x, 24)) << x;  // bands span the full height
  }
}

TEST_F(GradientTest, RightToLeftPaintsTheEndColourAtTheLeftEdge) {
  panel.SetFillDirection(FillDirection::fdRightToLeft);
  const QImage image = panel.PaintImage();
  EXPECT_EQ(PixelAt(image, 0, 0), ToQColor(clBtnFace));
  EXPECT_EQ(PixelAt(image, 399, 0), QColor(0, 128, 0));
}

// White text on a black single-colour fill; the caption begins at least 12 pixels right of and 5
// pixels below the panel's corner.
TEST_F(GradientTest, CaptionIsWrittenAtItsTextPlaceInTheFontColour) {
  panel.SetNumberOfColors(1);
  panel.SetBeginColor(clBlack);
  panel.SetFontColor(clWhite);
  panel.SetCaption("GradientPanel");
  const QImage image = panel.PaintImage();
  const QRect text = test::BoundsOfColor(image, image.rect(), QColor(255, 255, 255));
  ASSERT_FALSE(text.isEmpty());
  EXPECT_GE(text.left(), 12);
  EXPECT_GE(text.top(), 5);
  EXPECT_EQ(panel.accessibleName(), "GradientPanel");
}

TEST_F(GradientTest, NumberOfColorsOutsideOneTo255IsRefused) {
  for (int bad : {0, 256}) {
    // Both values out of range raise kOther with the same message.
    const Error e = test::ExpectError<Error>(ErrorCode::kOther, [&] { panel.SetNumberOfColors(bad); });
    EXPECT_STREQ(e.what(), "Value must be between 1 and 255");
  }
  // The refused calls left the count at 255, the value the fixture never changed.
  EXPECT_EQ(panel.NumberOfColors(), 255);
}

}  // namespace
}  // namespace vanta
