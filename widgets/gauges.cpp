/*
 * Builds the gauge's picture in off-screen images and keeps its range, position and look in step
 * with what is painted. Each setter that changes what is shown calls Changed, which resets the
 * accessible percentage text and repaints at once. paintEvent then copies the image PaintImage
 * builds: the filled bar is combined by exclusive-or into black, and the white text is combined
 * the same way over it.
 */
#include "widgets/gauges.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "widgets/qt_color.h"
#include "widgets/value_error.h"

namespace vanta {

namespace {

// A rectangle as left, top and the exclusive right and bottom edges.
struct Edges {
  int left, top, right, bottom;
};

// Fills the rectangle whose corners are (x1, y1) and, exclusive, (x2, y2).
void FillBetween(QPainter& painter, int x1, int y1, int x2, int y2, QColor color) {
  // Empty or inverted rectangles draw nothing, so callers need not check for zero widths.
  if (x2 > x1 && y2 > y1) painter.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
}

// Combines `overlay` into `image` pixel by pixel with exclusive-or.
void XorInto(QImage& image, const QImage& overlay) {
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.drawImage(0, 0, overlay);
}

// Black is all zero bits, so exclusive-or of an overlay into a black image yields the overlay
// unchanged.
QImage BlackImage(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

}  // namespace

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
  resize(100, 100);
  // PaintImage covers every pixel, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Changed();
}

void Gauge::SetMinValue(int value) {
  if (value == min_) return;
  // A value equal to MaxValue is accepted. The bounds are widened to long long so that MaxValue -
  // 1 cannot overflow.
  if (value > max_) throw WidgetValueError(-INT_MAX, static_cast<long long>(max_) - 1);
  min_ = value;
  if (progress_ < value) progress_ = value;
  Changed();
}

void Gauge::SetMaxValue(int value) {
  if (value == max_) return;
  if (value < min_) throw WidgetValueError(static_cast<long long>(min_) + 1, INT_MAX);
  max_ = value;
  if (progress_ > value) progress_ = value;
  Changed();
}

void Gauge::SetProgress(int value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  if (value == progress_) return;
  // Percentages are compared, not raw values: on 0..1000, moving from 5 to 9 stays at 0%, so the
  // value is stored with no repaint.
  const int before = PercentDone();
  progress_ = value;
  if (PercentDone() != before) Changed();
}

int Gauge::PercentDone() const {
  if (max_ == min_) return 0;
  const long long done = static_cast<long long>(progress_) - min_;
  // Worked in long long because the span can exceed int: -2147483647..2147483647 spans 4294967294.
  // With 0..3 and Progress 2, 200 / 3 gives 66.
  return static_cast<int>(done * 100 / (static_cast<long long>(max_) - min_));
}

void Gauge::SetForeColor(ColorValue color) {
  if (color == fore_color_) return;
  fore_color_ = color;
  Changed();
}

void Gauge::SetBackColor(ColorValue color) {
  if (color == back_color_) return;
  back_color_ = color;
  Changed();
}

void Gauge::SetShowText(bool show) {
  if (show == show_text_) return;
  show_text_ = show;
  Changed();
}

void Gauge::SetBorderStyle(GaugeBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  Changed();
}

void Gauge::Changed() {
  setAccessibleName(QString::asprintf("%d%%", PercentDone()));
  repaint();
}

void Gauge::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) repaint();
  QWidget::changeEvent(event);
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, PaintImage());
}

QImage Gauge::PaintImage() const {
  QImage image = BlackImage(size());
  Edges r{0, 0, width(), height()};
  // With a single border the bar is inset by one pixel, and that ring stays black.
  if (border_style_ == GaugeBorderStyle::bsSingle) r = Edges{1, 1, width() - 1, height() - 1};
  const int w = r.right - r.left + 1;
  const int h = r.bottom - r.top + 1;
  const QColor fore = ToQColor(fore_color_);
  const QColor back = ToQColor(back_color_);

  QImage overlay = BlackImage(size());
  {
    QPainter painter(&overlay);
    FillBetween(painter, r.left, r.top, r.right, r.bottom, back);
    // filled is used below as an absolute right edge, and h as the bottom edge. For 100 by 100
    // with a border at 50%, w is 99 and filled is 49, so the fore colour covers columns 1 to 48.
    const int filled = std::min(static_cast<int>(w * PercentDone() * 0.01), w);
    if (filled >= 1) FillBetween(painter, r.left, r.top, filled, h, fore);
  }
  XorInto(image, overlay);

  if (show_text_) {
    overlay = BlackImage(size());
    QPainter painter(&overlay);
    QFont textFont = font();
    // Unantialiased text pixels are pure white, so exclusive-or inverts whole pixels instead of
    // mixing grey.
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.setPen(Qt::white);
    painter.setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    const QString text = QString::asprintf("%d%%", PercentDone());
    const QFontMetrics metrics(textFont);
    // Centred from the image's own left and top edges. The ascent is added because drawText takes
    // the baseline.
    const int x = (r.right - r.left + 1 - metrics.horizontalAdvance(text)) / 2;
    const int y = (r.bottom - r.top + 1 - metrics.height()) / 2;
    painter.drawText(x, y + metrics.ascent(), text);
    // Painting on the overlay ends before the overlay is read into the image.
    painter.end();
    XorInto(image, overlay);
  }
  return image;
}

}  // namespace vanta
