#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers read from protocol and listing text. Accepted: optional
// leading blanks, an optional sign, then decimal digits, or "$" / "0x"
// followed by hexadecimal digits; nothing may follow. Values outside the
// target type's range are not numbers.
namespace vanta {

std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);

// Raises ConversionError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace vanta
