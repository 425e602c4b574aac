/*
 * Converts the program's colour values to Qt colours, resolving system colours through the
 * application palette at the time of the call.
 */
#include "widgets/qt_color.h"

#include <QGuiApplication>
#include <QPalette>

namespace vanta {

namespace {

QColor SystemColor(int index) {
  const QPalette palette = QGuiApplication::palette();
  // The low byte of a system colour picks a palette role; an index not listed here gives black.
  switch (index) {
    case 5:
      return palette.color(QPalette::Base);
    case 8:
      return palette.color(QPalette::WindowText);
    case 13:
      return palette.color(QPalette::Highlight);
    case 14:
      return palette.color(QPalette::HighlightedText);
    case 15:
      return palette.color(QPalette::Button);
    case 16:
      return palette.color(QPalette::Dark);
    case 17:
      return palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
      return palette.color(QPalette::ButtonText);
    case 20:
      return palette.color(QPalette::Light);
    case 21:
      return palette.color(QPalette::Shadow);
    case 22:
      return palette.color(QPalette::Midlight);
    case 23:
      return palette.color(QPalette::ToolTipText);
    case 24:
      return palette.color(QPalette::ToolTipBase);
    default:
      return QColor(0, 0, 0);
  }
}

}  // namespace

QColor ToQColor(ColorValue color) {
  if (IsSystemColor(color)) {
    QColor resolved = SystemColor(color & 0xFF);
    // Rebuilt from red, green and blue, so the result is opaque whatever alpha the palette colour
    // has.
    return QColor(resolved.red(), resolved.green(), resolved.blue());
  }
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

}  // namespace vanta
