#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The Windows-1252 character set and UTF-8 decoding, usable at compile time
// (the source's text literals) and at run time (text_encoding.h).
namespace vanta::windows_1252 {

// Code points of bytes 0x80..0x9F; 0 where Windows-1252 defines none. Bytes
// 0x00..0x7F and 0xA0..0xFF are the code point of the same value.
inline constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes the UTF-8 sequence of two to four bytes at s[i] into `cp`; returns
// its length, or 0 when the bytes there are not one (an ASCII byte, a stray
// or missing continuation byte, an overlong form, a surrogate or a code point
// above U+10FFFF). `cp` is unspecified when 0 is returned.
constexpr std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  cp = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool invalid = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  return overlong || invalid ? 0 : length;
}

}  // namespace vanta::windows_1252
