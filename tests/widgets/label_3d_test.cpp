/*
 * Tests Label3D by painting labels onto white images and checking the pixels with the helpers from
 * pixels.h. Prepare fixes the size, a large bold font without antialiasing, black text and
 * transparency, so each glyph pixel has one exact colour. PaintOnWhite then draws the label
 * through PaintOn onto a fresh white image. The tests cover the shifted copy and its colour per
 * text style, the disabled colour, escapement and rotation, the opaque and transparent background,
 * alignment, layout, borders, markup, and link behaviour with its callbacks.
 */
#include "widgets/label_3d.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "tests/widgets/pixels.h"
#include "widgets/label_markup.h"
#include "widgets/net_gradient.h"
#include "widgets/qt_color.h"

namespace vanta {
namespace {

using test::BoundsOfColor;
using test::CountColor;
using test::PixelAt;

// Exact colours compared with pixels; kRed is the colour the tests expect for the shifted copy of
// a label whose text style is left unset.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

// A label with a large, unsmoothed font so every text pixel has an exact colour.
void Prepare(Label3D& label, const QString& caption) {
  // 200 by 80 is the image size of every test that does not resize the label; the border test's
  // corner pixel (199, 79) depends on it.
  label.resize(200, 80);
  QFont font("DejaVu Sans");
  font.setPixelSize(40);
  font.setBold(true);
  // Without antialiasing, glyph edges are not blended into the background, so counting and
  // bounding pixels by exact colour works.
  font.setStyleStrategy(QFont::NoAntialias);
  label.setFont(font);
  label.SetFontColor(clBlack);
  // A transparent label paints no background of its own, so the white of the image stays visible
  // around the glyphs.
  label.SetTransparent(true);
  label.SetCaption(caption);
}

// The label painted over a white background.
QImage PaintOnWhite(Label3D& label) {
  // RGB32 has no alpha channel, and the white fill is the background that PaintOn draws over.
  QImage image(label.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  label.PaintOn(painter);
  return image;
}

// Both labels get the same caption, font and shift, and only the second switches to tsShadow. So
// every red pixel of the first image must be clBtnShadow in the second, and every other pixel must
// be identical.
TEST(Label3D, RaisedAndShadowDifferOnlyInTheShadedCopysColour) {
  Label3D raised, shadow;
  Prepare(raised, "Ab");
  Prepare(shadow, "Ab");
  raised.SetShift(2);
  shadow.SetShift(2);
  shadow.SetTextStyle(TextStyle::tsShadow);
  const QImage a = PaintOnWhite(raised);
  const QImage b = PaintOnWhite(shadow);
  const QColor shade = ToQColor(clBtnShadow);
  int shaded = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor ca = PixelAt(a, x, y), cb = PixelAt(b, x, y);
      if (ca == kRed) {
        ASSERT_EQ(cb, shade) << x << "," << y;
        ++shaded;
      } else {
        ASSERT_EQ(ca, cb) << x << "," << y;
      }
    }
  }
  // Without this check an image with no shifted copy at all would pass the loop.
  EXPECT_GT(shaded, 0);
  // The red copy lies to the right of and below the text.
  const QRect text = BoundsOfColor(a, a.rect(), kBlack);
  // The bounds of the black text and of the red copy differ by the shift: if the text's last
  // column is 120, the copy's last column is 122. This holds even though the text hides part of
  // the copy.
  const QRect copy = BoundsOfColor(a, a.rect(), kRed);
  EXPECT_EQ(copy.right(), text.right() + 2);
  EXPECT_EQ(copy.bottom(), text.bottom() + 2);
}

// tsNone leaves no red pixel at all. A disabled label draws its glyphs in clGrayText instead of
// the font colour, so no black pixel remains.
TEST(Label3D, NoneStyleDrawsOnlyTheTextAndDisabledUsesGrayText) {
  Label3D label;
  Prepare(label, "Ab");
  label.SetTextStyle(TextStyle::tsNone);
  EXPECT_EQ(CountColor(PaintOnWhite(label), label.rect(), kRed), 0);
  label.setEnabled(false);
  const QImage image = PaintOnWhite(label);
  EXPECT_EQ(CountColor(image, label.rect(), kBlack), 0);
  EXPECT_GT(CountColor(image, label.rect(), ToQColor(clGrayText)), 0);
}

// Each case gives the value set and the value read back: -30 becomes 330, 400 becomes 40 and 720
// becomes 360, while -360 becomes 0.
TEST(Label3D, EscapementIsBroughtIntoOneTurn) {
  struct Case {
    int set, stored;
  } cases[] = {{-30, 330}, {720, 360}, {400, 40}, {-360, 0}, {90, 90}};
  for (const Case& c : cases) {
    Label3D label;
    label.SetEscapement(c.set);
    EXPECT_EQ(label.Escapement(), c.stored) << c.set;
  }
}

// A quarter turn swaps the box: its width becomes the font height and its height the caption's
// advance. The black pixels must then be more than twice as tall as they are wide.
TEST(Label3D, RotatedQuarterTurnStandsUpInAnAutoSizedBox) {
  Label3D label;
  Prepare(label, "Abcdef");
  label.SetTextStyle(TextStyle::tsNone);
  const QFontMetrics metrics(label.font());
  label.SetEscapement(90);
  // Setting the escapement resizes the label here, replacing the 200 by 80 that Prepare set.
  EXPECT_EQ(label.size(), QSize(metrics.height(), metrics.horizontalAdvance("Abcdef")));
  const QImage image = PaintOnWhite(label);
  const QRect text = BoundsOfColor(image, image.rect(), kBlack);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_GT(text.height(), 2 * text.width());
}

// The label lies on a gradient panel inside a window. While it is transparent, the window shows
// the panel's own pixels at the label's corners. Once it is opaque, the label's colour, black,
// fills those corners.
TEST(Label3D, OpaqueLabelFillsItsColourAndTransparentShowsWhatLiesBeneath) {
  QWidget window;
  window.resize(300, 100);
  GradientPanel gradient(&window);
  gradient.setGeometry(0, 0, 300, 100);
  // A blank caption keeps the panel's text out of the reference image.
  gradient.SetCaption(" ");
  gradient.SetBeginColor(clGreen);
  Label3D label(&window);
  Prepare(label, "W");
  label.setGeometry(50, 10, 200, 80);
  label.SetColor(clBlack);

  // PaintImage paints the panel alone, which gives what lies under the label.
  const QImage under = gradient.PaintImage();
  QImage shown = window.grab().toImage();
  // A corner of the label, away from the letter.
  EXPECT_EQ(PixelAt(shown, 248, 88), PixelAt(under, 248, 88));
  EXPECT_EQ(PixelAt(shown, 52, 88), PixelAt(under, 52, 88));

  label.SetTransparent(false);
  shown = window.grab().toImage();
  EXPECT_EQ(PixelAt(shown, 248, 88), kBlack);
}

// The label is 120 pixels wide with 40-pixel glyphs. Text taller than 80 rows proves wrapping, and
// a horizontal middle within 12 of column 60 proves centring.
TEST(Label3D, CentredWrappedCaptionStaysInsideTheLabel) {
  Label3D label;
  Prepare(label, "ab cd ef gh");
  label.resize(120, 200);
  label.SetAlignment(TextAlignment::taCenter);
  label.SetWordWrap(true);
  const QImage image = PaintOnWhite(label);
  const QRect text = BoundsOfColor(image, image.rect(), kBlack);
  EXPECT_GT(text.height(), 80);  // more than one line
  EXPECT_NEAR((text.left() + text.right()) / 2.0, 60, 12);
}

// Each layout must put the vertical middle of a single line in its own band of a 200-row label:
// near the top, around row 100, or near the bottom.
TEST(Label3D, LayoutPlacesASingleLineAtTopCentreOrBottom) {
  struct Case {
    TextLayout layout;
    int low, high;  // where the text's middle may lie, in rows of a 200-row label
  } cases[] = {{TextLayout::tlTop, 0, 50}, {TextLayout::tlCenter, 85, 115}, {TextLayout::tlBottom, 150, 200}};
  for (const Case& c : cases) {
    Label3D label;
    Prepare(label, "Ab");
    label.resize(200, 200);
    label.SetLayout(c.layout);
    const QImage image = PaintOnWhite(label);
    const QRect text = BoundsOfColor(image, image.rect(), kBlack);
    const int middle = (text.top() + text.bottom()) / 2;
    EXPECT_GE(middle, c.low) << static_cast<int>(c.layout);
    EXPECT_LE(middle, c.high) << static_cast<int>(c.layout);
  }
}

// An empty caption leaves the border as the only thing drawn. The plain border is blue on the
// outermost rows and columns with a white inside. The raised border paints its top row white and
// its bottom row mid-gray.
TEST(Label3D, BorderIsDrawnAroundTheEdge) {
  Label3D label;
  Prepare(label, "");
  label.SetBorder(true);
  label.SetBorderColor(clBlue);
  const QImage image = PaintOnWhite(label);
  EXPECT_EQ(PixelAt(image, 0, 0), QColor(0, 0, 255));
  EXPECT_EQ(PixelAt(image, 199, 79), QColor(0, 0, 255));
  EXPECT_EQ(PixelAt(image, 100, 40), kWhite);
  label.SetBorderType(BorderType::btRaised);
  const QImage raised = PaintOnWhite(label);
  EXPECT_EQ(PixelAt(raised, 100, 0), kWhite);
  EXPECT_EQ(PixelAt(raised, 100, 79), QColor(128, 128, 128));
}

// Tags match whatever their case, and a colour is given by name or by a "$" hex value; "$FF0000"
// yields clBlue, as the expectation states. The stray "<x" and the unknown colour "Nope" stay
// literal text inside one unstyled run.
TEST(LabelMarkup, TagsSwitchStylesAndAreNotDrawn) {
  const std::vector<MarkupRun> runs = ParseMarkupLine("a<B>b</b><c:red>c</C><c:$FF0000>d</c>e<x<c:Nope>");
  const std::vector<MarkupRun> expected = {
      {"a", false, false, false, std::nullopt},
      {"b", true, false, false, std::nullopt},
      {"c", false, false, false, clRed},
      {"d", false, false, false, clBlue},
      {"e<x<c:Nope>", false, false, false, std::nullopt},
  };
  EXPECT_EQ(runs, expected);
  // Nested tags combine their styles on the same run.
  const std::vector<MarkupRun> styled = ParseMarkupLine("<i><u>x</u></i>");
  ASSERT_EQ(styled.size(), 1u);
  EXPECT_TRUE(styled[0].italic && styled[0].underline);
}

// With SetColored, "B" is drawn in lime while the red shifted copy is still drawn, so tag colours
// affect only the main text pass. "\n" starts a second line, and the accessible name keeps the raw
// markup.
TEST(Label3D, MarkedUpTextDrawsTaggedColoursInTheMainPassOnly) {
  Label3D label;
  Prepare(label, "A<c:Lime>B</c>\nC");
  label.SetColored(true);
  label.resize(200, 120);
  const QImage image = PaintOnWhite(label);
  const QColor lime(0, 255, 0);
  EXPECT_GT(CountColor(image, image.rect(), lime), 0);
  EXPECT_GT(CountColor(image, image.rect(), kRed), 0);
  const QRect tagged = BoundsOfColor(image, image.rect(), lime);
  const QRect plain = BoundsOfColor(image, image.rect(), kBlack);
  EXPECT_GT(plain.bottom(), tagged.bottom());  // "C" is on the second line
  EXPECT_EQ(label.accessibleName(), "A<c:Lime>B</c>\nC");
}

// The link label underlines and turns red on enter, and turns back on leave. A left-button release
// opens "mailto:" plus the address before OnClick runs, and the event vector records that order.
TEST(Label3D, LinkUnderlinesOnEnterAndOpensItsAddressOnClick) {
  Label3D label;
  Prepare(label, "mail");
  label.SetLabelStyle(LabelStyle::lsEMailAddress);
  label.SetAddress("suporte@example.com");
  std::vector<QString> events;
  label.OpenAddress = [&](const QString& target) { events.push_back("open " + target); };
  label.OnClick = [&] { events.push_back("click"); };
  label.OnMouseEnter = [&] { events.push_back("enter"); };
  label.OnMouseExit = [&] { events.push_back("exit"); };

  // Local, scene and global positions are all (5, 5), inside the label.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.FontColor(), clRed);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&label, &release);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&label, &leave);
  EXPECT_FALSE(label.font().underline());
  EXPECT_EQ(label.FontColor(), clBlack);
  EXPECT_EQ(events, (std::vector<QString>{"enter", "open mailto:suporte@example.com", "click", "exit"}));
}

}  // namespace
}  // namespace vanta
