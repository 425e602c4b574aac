/*
 * Reads whole numbers through one bounded parser, ParseBounded, which the 32- and 64-bit entry
 * points call with their type's limits. The Def forms fall back to a given value on a bad number,
 * and StrToInt raises ConversionError instead.
 */
#include "ftp/int_text.h"

#include <limits>
#include <string>

#include "ftp/network_errors.h"

namespace vanta {
namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // Letters beyond the base, such as 'a' in base 10, give -1, as does any non-digit.
  return v < base ? v : -1;
}

// Reads into a magnitude with overflow checks against `limit` (the largest
// magnitude allowed for the sign read).
std::optional<std::int64_t> ParseBounded(std::string_view text, std::int64_t min, std::int64_t max) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Empty text, or a sign or prefix with no digits after it, is no number.
  if (i >= text.size()) return std::nullopt;
  // Accumulate as a negative number so that the minimum of the type fits.
  const std::int64_t floor = negative ? min : -max;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    // This rejects a digit before value * base - d could pass floor. Example for int32
    // "2147483648": floor is -2147483647. At the last digit value is -214748364 and (floor + 8) /
    // 10 is -214748363, so the text fails. "-2147483648" fits because its floor is the minimum.
    if (value < (floor + d) / base) return std::nullopt;
    value = value * base - d;
    if (value < floor) return std::nullopt;
  }
  return negative ? value : -value;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  auto v = ParseBounded(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  return ParseBounded(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) { return ParseInt32(text).value_or(fallback); }

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) { return ParseInt64(text).value_or(fallback); }

std::int32_t StrToInt(std::string_view text) {
  auto v = ParseInt32(text);
  if (!v) throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  return *v;
}

}  // namespace vanta
