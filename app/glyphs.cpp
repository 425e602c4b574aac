/*
 * Draws the program icon, the window background and the button and state pictures with QPainter,
 * so no image files are needed. Every picture but the background starts from a transparent pixmap
 * of fixed size and is painted with antialiasing. BackgroundPicture instead fills an opaque
 * vertical gradient of whatever size it is asked for.
 */
#include "app/glyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vanta {
namespace {

// A new QPixmap's pixels are undefined, so it is filled with transparent before drawing; corners
// left unpainted stay see-through.
QPixmap Transparent(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap ProgramIcon() {
  QPixmap pixmap = Transparent(QSize(32, 32));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 128), 1.5));
  painter.setBrush(QColor(0, 90, 200));
  painter.drawEllipse(QRectF(2, 2, 28, 28));
  // Two turning arrows: the update.
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt angles are in sixteenths of a degree: two 150-degree arcs starting at 30 and 210 degrees
  // leave two 30-degree gaps, where the two white arrowheads below sit.
  painter.drawArc(QRectF(8, 8, 16, 16), 30 * 16, 150 * 16);
  painter.drawArc(QRectF(8, 8, 16, 16), 210 * 16, 150 * 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF({QPointF(21, 6), QPointF(27, 12), QPointF(20, 13)}));
  painter.drawPolygon(QPolygonF({QPointF(11, 26), QPointF(5, 20), QPointF(12, 19)}));
  return pixmap;
}

QPixmap BackgroundPicture(QSize size) {
  // No transparent fill is needed here, because fillRect covers the whole pixmap.
  QPixmap pixmap(size);
  QPainter painter(&pixmap);
  // The gradient runs from y 0 to the bottom edge, so the top is lighter and the bottom darker at
  // any requested height.
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, QColor(236, 242, 250));
  gradient.setColorAt(1, QColor(196, 212, 232));
  painter.fillRect(pixmap.rect(), gradient);
  return pixmap;
}

QPixmap UpdateGlyph() {
  QPixmap pixmap = Transparent(QSize(24, 24));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 128, 0));
  painter.drawRect(QRectF(9, 2, 6, 10));
  painter.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(21, 11), QPointF(12, 20)}));
  painter.setBrush(QColor(64, 64, 64));
  painter.drawRect(QRectF(3, 21, 18, 2));
  return pixmap;
}

QPixmap ExitGlyph() {
  QPixmap pixmap = Transparent(QSize(24, 24));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(90, 60, 30), 1));
  painter.setBrush(QColor(160, 110, 60));
  painter.drawRect(QRectF(3, 2, 11, 20));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 0, 0));
  painter.drawRect(QRectF(12, 10, 7, 4));
  painter.drawPolygon(QPolygonF({QPointF(18, 6), QPointF(23, 12), QPointF(18, 18)}));
  return pixmap;
}

QPixmap ContinueGlyph() {
  QPixmap pixmap = Transparent(QSize(24, 24));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Round caps and joins keep the 4-pixel tick's ends and its corner from looking square.
  painter.setPen(QPen(QColor(0, 128, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(4, 13);
  tick.lineTo(10, 19);
  tick.lineTo(20, 5);
  painter.drawPath(tick);
  return pixmap;
}

QPixmap RoundMark(const QColor& color) {
  QPixmap pixmap = Transparent(QSize(16, 16));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient centre (6, 6) lies up and left of the ellipse centre (8, 8), so the mark looks
  // lit from the top left; 160 makes the highlight 60% lighter and the rim darker by the same
  // factor.
  QRadialGradient shine(QPointF(6, 6), 9);
  shine.setColorAt(0, color.lighter(160));
  shine.setColorAt(1, color);
  painter.setPen(QPen(color.darker(160), 1));
  painter.setBrush(shine);
  // The 1.5 offsets put the 1-pixel pen on pixel centres, so the outline spans pixels 1 to 15 of
  // the 16-pixel pixmap.
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return pixmap;
}

}  // namespace vanta
