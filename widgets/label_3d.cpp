/*
 * Paints a caption with optional raised, recessed or shadowed copies, rotation, per-word markup
 * colours and a border, and lets the label act as a link. PaintOn draws the background and the
 * border, then each offset copy, then the main text. DrawPass sends every copy to one drawer:
 * rotated text when an escapement is set, marked-up lines when colouring is on, and otherwise Qt's
 * formatted text. A rotated caption resizes the widget to its turned box whenever the caption,
 * font or angle changes. Link styles restyle the label on hover and open the address on a left
 * click.
 */
#include "widgets/label_3d.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/handler_guard.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "widgets/label_markup.h"
#include "widgets/qt_color.h"

namespace vanta {

namespace {

// taLeftJustify, and any value the switch does not name, falls through to left alignment.
int HorizontalFlag(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::taRightJustify:
      return Qt::AlignRight;
    case TextAlignment::taCenter:
      return Qt::AlignHCenter;
    case TextAlignment::taLeftJustify:
      break;
  }
  return Qt::AlignLeft;
}

// sin and cos of an angle in degrees.
double SinDeg(double degrees) { return std::sin(degrees * std::numbers::pi / 180.0); }
double CosDeg(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }

// Truncates toward zero, so -3.7 becomes -3. The placement sums truncate each term separately.
int Trunc(double value) { return static_cast<int>(value); }

// Where rotated text starts, relative to the rectangle's top-left corner, and
// the size of the box it covers, for a caption w wide and h high.
struct RotatedPlacement {
  int dx = 0, dy = 0, width = 0, height = 0;
};

// a is in 0..360. dx and dy give where the text's own top-left corner lands once the text is
// turned counter-clockwise by a, and width and height give the box it then covers. For a = 90, w =
// 50 and h = 12: dx is 0, dy is 50, and the box is 12 wide and 50 high, with the text running
// upward.
RotatedPlacement PlaceRotated(int a, int w, int h) {
  RotatedPlacement place;
  if (a <= 90) {
    place.dy = Trunc(w * SinDeg(a));
  } else if (a <= 180) {
    place.dx = Trunc(-w * CosDeg(a));
    place.dy = Trunc(h * CosDeg(180 - a)) + Trunc(w * SinDeg(a));
  } else if (a <= 270) {
    place.dx = Trunc(h * SinDeg(a - 180)) - Trunc(w * CosDeg(a));
    place.dy = Trunc(h * SinDeg(270 - a));
  } else {
    place.dx = Trunc(h * SinDeg(360 - a));
  }
  place.width = Trunc(std::fabs(w * CosDeg(a))) + Trunc(std::fabs(h * SinDeg(a)));
  place.height = Trunc(std::fabs(w * SinDeg(a))) + Trunc(std::fabs(h * CosDeg(a)));
  return place;
}

}  // namespace

Label3D::Label3D(QWidget* parent) : QWidget(parent) {
  QFont arial("Arial");
  // A font sized in pixels reports a point size of -1, and 8 points is then used.
  arial.setPointSize(font().pointSize() > 0 ? font().pointSize() : 8);
  setFont(arial);
  // This is the default opener. mouseReleaseEvent calls whatever OpenAddress holds, so it can be
  // replaced.
  OpenAddress = [](const QString& target) { OpenUrl(Cp1252FromUtf8(target.toStdString())); };
}

void Label3D::SetCaption(const QString& caption) {
  caption_ = caption;
  // Each & that is not followed by another & is dropped, so "&&Save &As" becomes "&Save As".
  setAccessibleName(QString(caption).remove(QRegularExpression("&(?!&)")));
  Changed();
}

// These plain setters schedule a paint and do not compare with the current value. The later
// setters compare first and then repaint at once.
void Label3D::SetAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  update();
}

void Label3D::SetLayout(TextLayout layout) {
  layout_ = layout;
  update();
}

void Label3D::SetWordWrap(bool on) {
  word_wrap_ = on;
  update();
}

void Label3D::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

void Label3D::SetColor(ColorValue color) {
  color_ = color;
  update();
}

void Label3D::SetFontColor(ColorValue color) {
  font_color_ = color;
  update();
}

void Label3D::SetTextStyle(TextStyle style) {
  if (style == text_style_) return;
  text_style_ = style;
  repaint();
}

void Label3D::SetShift(int pixels) {
  if (pixels == shift_) return;
  shift_ = pixels;
  repaint();
}

void Label3D::SetEscapement(int degrees) {
  // The value is compared raw, before it is brought into range, so 370 against a stored 10 still
  // goes through.
  if (degrees == escapement_) return;
  while (degrees < 0) degrees += 360;
  while (degrees > 360) degrees -= 360;
  // The result lies in 0..360 with both ends kept: -30 becomes 330 and 720 becomes 360. 360 is
  // non-zero, so it is still drawn rotated.
  escapement_ = degrees;
  AdjustRotatedBounds();
  repaint();
}

void Label3D::SetBorder(bool on) {
  if (on == border_) return;
  border_ = on;
  repaint();
}

void Label3D::SetBorderColor(ColorValue color) {
  border_color_ = color;
  update();
}

void Label3D::SetBorderType(BorderType type) {
  if (type == border_type_) return;
  border_type_ = type;
  repaint();
}

void Label3D::SetColored(bool on) {
  if (on == colored_) return;
  colored_ = on;
  repaint();
}

void Label3D::Changed() {
  AdjustRotatedBounds();
  update();
}

void Label3D::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Changed();
  QWidget::changeEvent(event);
}

void Label3D::AdjustRotatedBounds() {
  // Unrotated labels keep the size they were given. The box is measured for the whole caption as
  // one line, in the widget's font, with no markup.
  if (escapement_ == 0) return;
  const QFontMetrics metrics(font());
  const RotatedPlacement place = PlaceRotated(escapement_, metrics.horizontalAdvance(caption_), metrics.height());
  resize(place.width, place.height);
}

void Label3D::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintOn(painter);
}

void Label3D::PaintOn(QPainter& painter) {
  if (!transparent_) painter.fillRect(rect(), ToQColor(color_));
  if (border_) DrawBorder(painter);
  painter.setFont(font());
  const QRect area = rect();
  const QColor shadow = ToQColor(clBtnShadow);
  const QColor highlight = ToQColor(clBtnHighlight);
  // The offset copies come first and the main text last, so the main text lies on top. tsRaised
  // draws its copy in the border colour, and tsNone draws only the main text.
  switch (text_style_) {
    case TextStyle::tsNone:
      break;
    case TextStyle::tsRaised:
      DrawPass(painter, area.translated(shift_, shift_), ToQColor(border_color_), true);
      break;
    case TextStyle::tsLightRaised:
    case TextStyle::tsShadow:
      DrawPass(painter, area.translated(shift_, shift_), shadow, true);
      break;
    case TextStyle::tsRecessed:
    case TextStyle::tsHeavyRecessed:
      DrawPass(painter, area.translated(shift_, shift_), highlight, true);
      break;
  }
  // A second copy on the opposite side gives tsLightRaised a light edge up and left, and gives
  // tsHeavyRecessed a dark one there.
  if (text_style_ == TextStyle::tsLightRaised) DrawPass(painter, area.translated(-shift_, -shift_), highlight, true);
  if (text_style_ == TextStyle::tsHeavyRecessed) DrawPass(painter, area.translated(-shift_, -shift_), shadow, true);
  // A disabled label draws its main text in the system grey text colour.
  DrawPass(painter, area, ToQColor(isEnabled() ? font_color_ : clGrayText), false);
}

void Label3D::DrawBorder(QPainter& painter) {
  const int w = width();
  const int h = height();
  QPen pen(ToQColor(border_color_), 1, Qt::SolidLine);
  painter.setBrush(Qt::NoBrush);
  // btDefault outlines the whole widget in the border colour. With a one-pixel pen, the outline
  // reaches column w - 1 and row h - 1.
  if (border_type_ == BorderType::btDefault) {
    painter.setPen(pen);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
    return;
  }
  // Other types use fixed white and grey and ignore the border colour. btRaised is light on the
  // top and left edges, and every other type is the reverse.
  const bool raised = border_type_ == BorderType::btRaised;
  pen.setColor(ToQColor(raised ? clWhite : clGray));
  painter.setPen(pen);
  painter.drawLine(0, 0, w - 1, 0);
  painter.drawLine(0, 0, 0, h - 1);
  pen.setColor(ToQColor(raised ? clGray : clWhite));
  painter.setPen(pen);
  painter.drawLine(0, h - 1, w - 1, h - 1);
  painter.drawLine(w - 1, 0, w - 1, h - 1);
}

void Label3D::DrawPass(QPainter& painter, const QRect& rect, const QColor& color, bool shaded) {
  // Rotation takes precedence: a rotated caption ignores colouring, alignment, layout and
  // wrapping. Only the markup drawer uses shaded.
  if (escapement_ != 0) {
    DrawRotated(painter, rect, color);
  } else if (colored_) {
    DrawMarkedUp(painter, rect, color, shaded);
  } else {
    DrawFormatted(painter, rect, color);
  }
}

void Label3D::DrawFormatted(QPainter& painter, const QRect& rect, const QColor& color) {
  int flags = Qt::TextExpandTabs | HorizontalFlag(alignment_);
  if (word_wrap_) flags |= Qt::TextWordWrap;
  // The character after & is underlined, and && shows as a single &.
  flags |= Qt::TextShowMnemonic;
  // Centre and bottom layouts draw a single line without wrapping, even with word wrap on. Only
  // the top layout keeps wrapping.
  if (layout_ == TextLayout::tlCenter)
    flags = (flags & ~Qt::TextWordWrap) | Qt::AlignVCenter | Qt::TextSingleLine;
  else if (layout_ == TextLayout::tlBottom)
    flags = (flags & ~Qt::TextWordWrap) | Qt::AlignBottom | Qt::TextSingleLine;
  else
    flags |= Qt::AlignTop;

  painter.setPen(color);
  painter.drawText(rect, flags, caption_);
}

void Label3D::DrawRotated(QPainter& painter, const QRect& rect, const QColor& color) {
  const QFontMetrics metrics(painter.font());
  const RotatedPlacement place = PlaceRotated(escapement_, metrics.horizontalAdvance(caption_), metrics.height());
  // The offset is added to the pass's rectangle, so shifted copies keep their shift after turning.
  const int x = rect.left() + place.dx;
  const int y = rect.top() + place.dy;
  // save and restore keep the turn and translation from reaching later passes.
  painter.save();
  painter.setPen(color);
  painter.translate(x, y);
  painter.rotate(-escapement_);
  // drawText takes the baseline, so adding the ascent puts the text's top at the turned origin.
  painter.drawText(0, metrics.ascent(), caption_);
  painter.restore();
}

void Label3D::DrawMarkedUp(QPainter& painter, const QRect& rect, const QColor& color, bool shaded) {
  const QFont base = painter.font();
  const QFontMetrics baseMetrics(base);
  const int lineHeight = baseMetrics.height();
  // CRLF is listed first, so a Windows line break counts as one break, not two.
  const QStringList lines = caption_.split(QRegularExpression("\r\n|\n|\r"));
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    const std::vector<MarkupRun> runs = ParseMarkupLine(lines[i]);
    int lineWidth = 0;
    // Each run is measured in its own font, so alignment uses the line's true width. Line spacing
    // and the baseline come from the base font only.
    for (const MarkupRun& run : runs) lineWidth += QFontMetrics(RunFont(base, run)).horizontalAdvance(run.text);

    int y = rect.top() + i * lineHeight;
    // Centring places the whole block: in a 40-pixel rectangle, two 14-pixel lines start 6 and 20
    // pixels down. The bottom layout ends the last line at the rectangle's bottom.
    if (layout_ == TextLayout::tlCenter) y = rect.top() + (rect.height() - count * lineHeight) / 2 + i * lineHeight;
    if (layout_ == TextLayout::tlBottom) y = rect.top() + rect.height() - (count - i) * lineHeight;
    int x = rect.left();
    if (alignment_ == TextAlignment::taCenter) x += (rect.width() - lineWidth) / 2;
    if (alignment_ == TextAlignment::taRightJustify) x += rect.width() - lineWidth;

    for (const MarkupRun& run : runs) {
      const QFont runFont = RunFont(base, run);
      painter.setFont(runFont);
      // The shaded copies keep the pass's colour, so a tagged word casts the
      // same shadow as the rest of the text.
      painter.setPen(!shaded && run.color ? ToQColor(*run.color) : color);
      painter.drawText(x, y + baseMetrics.ascent(), run.text);
      x += QFontMetrics(runFont).horizontalAdvance(run.text);
    }
  }
  // The base font is restored so that later passes do not start in the last run's font.
  painter.setFont(base);
}

void Label3D::enterEvent(QEnterEvent* event) {
  // Link styles save the font colour here for leaveEvent to restore. setFont raises a font change,
  // which runs Changed again.
  if (label_style_ != LabelStyle::lsDefault) {
    link_saved_color_ = font_color_;
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    SetFontColor(clRed);
  }
  if (OnMouseEnter) RunHandler(OnMouseEnter);
  QWidget::enterEvent(event);
}

void Label3D::leaveEvent(QEvent* event) {
  if (label_style_ != LabelStyle::lsDefault) {
    setCursor(Qt::ArrowCursor);
    QFont plain = font();
    plain.setUnderline(false);
    setFont(plain);
    SetFontColor(link_saved_color_);
  }
  if (OnMouseExit) RunHandler(OnMouseExit);
  QWidget::leaveEvent(event);
}

void Label3D::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the label counts as a click, and other releases go to
  // QWidget.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (label_style_ != LabelStyle::lsDefault && !address_.isEmpty()) {
    setCursor(Qt::BusyCursor);
    // The e-mail style prefixes mailto:, and other link styles open the address as it is.
    const QString target = label_style_ == LabelStyle::lsEMailAddress ? "mailto:" + address_ : address_;
    try {
      // Any exception from the opener is swallowed, and the pointing cursor returns either way.
      if (OpenAddress) OpenAddress(target);
    } catch (...) {
      // Opening a link is a convenience; a failure leaves the label as it was.
    }
    setCursor(Qt::PointingHandCursor);
  }
  // OnClick runs for every accepted click, including plain labels and links with no address.
  if (OnClick) RunHandler(OnClick);
}

}  // namespace vanta
