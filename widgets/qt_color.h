#pragma once

#include <QColor>

#include "platform/colors.h"

namespace vanta {

// The red, green and blue of a colour; a system colour is taken from the
// application's palette (button face, shadow, highlight, disabled text, ...).
QColor ToQColor(ColorValue color);

}  // namespace vanta
