/*
 * Formats a double by a picture. ParsePicture splits the picture into prefix, digit pattern and
 * suffix, and counts minimum integer digits and required and optional decimals. RoundedDigits
 * turns the magnitude into integer and fraction digit strings rounded to all decimals. FormatFloat
 * then strips and pads the integer part, trims optional trailing zeros, groups thousands with "."
 * and joins the fraction with ",".
 */
#include "update/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vanta {

namespace {

struct Picture {
  std::string prefix, suffix;
  int minIntegerDigits = 0;
  int requiredDecimals = 0;
  int optionalDecimals = 0;
  bool grouping = false;
};

bool IsNumberChar(char ch) { return ch == '0' || ch == '#' || ch == ',' || ch == '.'; }

// For "0.00 KB/s": prefix "", suffix " KB/s", one minimum integer digit, two required decimals.
// For "##,###,##0": grouping on, one minimum integer digit, no decimals.
Picture ParsePicture(std::string_view text) {
  Picture p;
  const std::size_t first = text.find_first_of("0#");
  if (first == std::string_view::npos) {
    p.prefix = std::string(text);
    return p;
  }
  std::size_t end = first;
  while (end < text.size() && IsNumberChar(text[end])) ++end;
  while (end > first && (text[end - 1] == ',' || text[end - 1] == '.')) --end;
  p.prefix = std::string(text.substr(0, first));
  p.suffix = std::string(text.substr(end));
  bool decimals = false;
  bool seenZero = false;
  for (char ch : text.substr(first, end - first)) {
    if (ch == '.') {
      decimals = true;
    } else if (ch == ',') {
      if (!decimals) p.grouping = true;
    } else if (!decimals) {
      seenZero = seenZero || ch == '0';
      // '#' places before the first integer '0' do not count, but every place from the first '0'
      // on does.
      if (seenZero) ++p.minIntegerDigits;
    } else if (ch == '0') {
      // A '0' makes any '#' decimals before it required as well. For example, ".#0" gives two
      // required decimals and no optional ones.
      p.requiredDecimals += 1 + p.optionalDecimals;
      p.optionalDecimals = 0;
    } else {
      ++p.optionalDecimals;
    }
  }
  return p;
}

// The magnitude of `value` as decimal digits with the point after
// `pointAt` of them, rounded half away from zero to `decimals` places;
// `pointAt` may lie before the first digit or after the last.
struct Digits {
  std::string integer, fraction;
};

Digits RoundedDigits(double value, int decimals) {
  char buffer[40];
  // "%.14e" gives 15 significant digits, and the exponent places the point. For example, 1234.5
  // gives significant "123450000000000" with pointAt 4.
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  std::string significant = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
  int pointAt = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
  if (std::fabs(value) == 0.0) pointAt = 1;
  // Lay the digits out around the point with enough zeros on both sides.
  std::string all;
  if (pointAt <= 0) {
    // Values below 1 get leading zeros. For example, 0.05 has pointAt -1, so two zeros are
    // prepended and pointAt becomes 1: integer "0", fraction "05…".
    all = std::string(static_cast<std::size_t>(1 - pointAt), '0') + significant;
    pointAt = 1;
  } else {
    all = significant;
  }
  if (static_cast<int>(all.size()) < pointAt + decimals + 1) all.resize(pointAt + decimals + 1, '0');
  // The first dropped digit decides the rounding; a carry runs through the 9s. For example, 9.995
  // to two decimals keeps "999", carries to "000", and gets a new leading "1" with pointAt 2: "10"
  // and "00".
  const bool roundUp = all[pointAt + decimals] >= '5';
  all.resize(pointAt + decimals);
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i >= 0) {
      ++all[i];
    } else {
      all.insert(all.begin(), '1');
      ++pointAt;
    }
  }
  return Digits{all.substr(0, pointAt), all.substr(pointAt)};
}

std::string Grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A "." goes before each group of three counted from the right, so "1234567" becomes
    // "1.234.567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view pictureText, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const Picture picture = ParsePicture(pictureText);
  Digits digits = RoundedDigits(value, picture.requiredDecimals + picture.optionalDecimals);

  std::string integer = digits.integer;
  // Leading zeros are stripped and then padded back to the minimum. With "#" only, a zero integer
  // part prints as nothing.
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  if (static_cast<int>(integer.size()) < picture.minIntegerDigits)
    integer.insert(0, picture.minIntegerDigits - integer.size(), '0');
  std::string fraction = digits.fraction;
  while (static_cast<int>(fraction.size()) > picture.requiredDecimals && fraction.back() == '0') fraction.pop_back();

  // The sign is shown only when some rounded digit is non-zero. For example, -0.001 by "0.00"
  // prints "0,00", not "-0,00".
  const bool nonZero = (digits.integer + digits.fraction).find_first_not_of('0') != std::string::npos;
  std::string out = picture.prefix;
  if (value < 0 && nonZero) out += '-';
  out += picture.grouping ? Grouped(integer) : integer;
  if (!fraction.empty()) out += ',' + fraction;
  return out + picture.suffix;
}

}  // namespace vanta
