#pragma once

#include <string>
#include <string_view>

// Number pictures as the progress display writes them, with the Brazilian
// separators: "." between thousands and "," before the decimals.
namespace vanta {

// Formats `value` by a picture such as "##,###,##0" or "0.00 KB/s": "0" is a
// required digit, "#" an optional one, a "," among the digits asks for
// thousands grouping, "." marks the decimal point; text before the first and
// after the last digit place is copied. The value is first taken to 15
// significant digits, then rounded half away from zero to the picture's
// decimals; optional decimals that come out as trailing zeros are dropped.
// A value that is not a number gives "NAN", an infinite one "INF" or "-INF".
std::string FormatFloat(std::string_view picture, double value);

}  // namespace vanta
