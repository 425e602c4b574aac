/*
 * Paints a horizontal gradient in bands, with one line of text over it, and provides the rounding
 * MulDiv that the band arithmetic uses. Most setters store their value and call Changed, which
 * refreshes the accessible name and repaints at once. paintEvent only copies the image that
 * PaintImage builds from the current fields, so the same picture can be had without a paint event.
 */
#include "widgets/net_gradient.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>

#include "widgets/qt_color.h"
#include "widgets/value_error.h"

namespace vanta {

int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const long long product = static_cast<long long>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  // Adding |c| before dividing by 2|c| rounds the magnitude half up, and the sign is put back
  // afterwards: MulDiv(1, 3, 2) is (6 + 2) / 4 = 2.
  const long long magnitude = (2 * std::llabs(product) + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent) {
  resize(400, 25);
  // PaintImage fills every pixel, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  Changed();
}

void GradientPanel::SetBeginColor(ColorValue color) {
  begin_color_ = color;
  Changed();
}

void GradientPanel::SetEndColor(ColorValue color) {
  end_color_ = color;
  Changed();
}

void GradientPanel::SetFillDirection(FillDirection direction) {
  direction_ = direction;
  Changed();
}

void GradientPanel::SetNumberOfColors(int count) {
  // Throws before storing, so a refused count leaves the panel unchanged; a valid count only
  // schedules a repaint.
  if (count < 1 || count > 255) throw WidgetValueError(1, 255);
  colors_ = count;
  update();
}

void GradientPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  Changed();
}

void GradientPanel::SetTextLeft(int x) {
  text_left_ = x;
  Changed();
}

void GradientPanel::SetTextTop(int y) {
  text_top_ = y;
  Changed();
}

void GradientPanel::SetFontColor(ColorValue color) {
  font_color_ = color;
  Changed();
}

void GradientPanel::SetAutoSize(bool on) {
  auto_size_ = on;
  update();
}

void GradientPanel::Changed() {
  setAccessibleName(caption_);
  repaint();
}

void GradientPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) repaint();
  QWidget::changeEvent(event);
}

void GradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, PaintImage());
}

QImage GradientPanel::PaintImage() const {
  QImage image(size(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  QPainter painter(&image);
  QColor start = ToQColor(begin_color_);
  QColor end = ToQColor(end_color_);
  if (direction_ == FillDirection::fdRightToLeft) std::swap(start, end);
  const int dr = end.red() - start.red();
  const int dg = end.green() - start.green();
  const int db = end.blue() - start.blue();
  const int n = colors_;
  for (int i = 0; i <= n; ++i) {
    QColor band = start;
    // With one band, the whole panel is the start colour. Otherwise band i steps i/(n-1) of the
    // way, so band n-1 is the end colour.
    if (n >= 2) {
      band = QColor((start.red() + MulDiv(i, dr, n - 1)) & 0xFF, (start.green() + MulDiv(i, dg, n - 1)) & 0xFF,
                    (start.blue() + MulDiv(i, db, n - 1)) & 0xFF);
    }
    // Band edges come from MulDiv, so band widths differ by at most one pixel. Zero-width bands
    // are skipped when the panel is narrower than the band count.
    const int left = MulDiv(i, width(), n);
    const int right = MulDiv(i + 1, width(), n);
    if (right > left) painter.fillRect(QRect(left, 0, right - left, height()), band);
  }
  painter.setFont(font());
  painter.setPen(ToQColor(font_color_));
  // TextTop is the top of the text, because the baseline is put one ascent below it.
  painter.drawText(text_left_, text_top_ + QFontMetrics(font()).ascent(), caption_);
  return image;
}

}  // namespace vanta
