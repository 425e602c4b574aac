/*
 * Pixel inspection helpers for the widget tests. Each helper walks the inclusive rows and columns
 * of a QRect and compares colours through PixelAt, which drops the alpha channel.
 */
#include "tests/widgets/pixels.h"

namespace vanta::test {

QColor PixelAt(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  // Alpha is dropped, so a pixel compares equal to a colour built from red, green and blue alone.
  return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

int CountColor(const QImage& image, const QRect& area, const QColor& color) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (PixelAt(image, x, y) == color) ++count;
    }
  }
  return count;
}

bool AllPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& accept) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!accept(PixelAt(image, x, y))) return false;
    }
  }
  return true;
}

QRect BoundsOfColor(const QImage& image, const QRect& area, const QColor& color) {
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      // Uniting 1 by 1 rectangles with an empty start yields the tight bounds, and an empty
      // rectangle when nothing matches.
      if (PixelAt(image, x, y) == color) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

}  // namespace vanta::test
