#pragma once

#include <cstdio>
#include <string>

#include "platform/error.h"

namespace vanta {

// The error of a drawn control that refused a property value outside the
// range it accepts: "Value must be between <low> and <high>" (kOther).
inline Error WidgetValueError(long long low, long long high) {
  char text[80];
  std::snprintf(text, sizeof text, "Value must be between %lld and %lld", low, high);
  return Error(text);
}

}  // namespace vanta
