#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <functional>

// Helpers that look at painted images pixel by pixel.
namespace vanta::test {

// The opaque colour of one pixel.
QColor PixelAt(const QImage& image, int x, int y);

// How many pixels of `area` have exactly `color`.
int CountColor(const QImage& image, const QRect& area, const QColor& color);

// True when every pixel of `area` satisfies `accept`.
bool AllPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& accept);

// The smallest rectangle holding every pixel of `area` that has `color`;
// empty when there is none.
QRect BoundsOfColor(const QImage& image, const QRect& area, const QColor& color);

}  // namespace vanta::test
