#pragma once

#include <cstdio>
#include <string>

#include "platform/error.h"

namespace vanta {

// A drawn control refused a property value outside the range it accepts.
// The message is "Value must be between <low> and <high>".
class WidgetValueError : public Error {
 public:
  WidgetValueError(long long low, long long high) : Error(Format(low, high)) {}

 private:
  static std::string Format(long long low, long long high) {
    char text[80];
    std::snprintf(text, sizeof text, "Value must be between %lld and %lld", low, high);
    return text;
  }
};

}  // namespace vanta
