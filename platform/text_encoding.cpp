/*
 * Converts between Windows-1252 and UTF-8 one character at a time. Utf8FromCp1252 maps each byte
 * to a code point through the kHighControls table, then writes it as one to four UTF-8 bytes.
 * Cp1252FromUtf8 decodes sequences with the shared DecodeUtf8 and maps each code point back
 * through ByteOf.
 */
#include "platform/text_encoding.h"

#include <cstdint>

#include "platform/windows_1252.h"

namespace vanta {

namespace {

using windows_1252::DecodeUtf8;
using windows_1252::kHighControls;

char32_t CodePointOf(unsigned char byte) {
  // A byte outside 0x80 to 0x9F, or one whose table entry is 0, is its own code point.
  if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) return kHighControls[byte - 0x80];
  return byte;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char ByteOf(char32_t cp) {
  // Code points that are also their byte return at once. An entry of 0 stands for the C1 control
  // of the same value, so U+0081 goes back to byte 0x81 and the round trip keeps such bytes.
  // Anything else becomes '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    char32_t mapped = kHighControls[i] ? kHighControls[i] : static_cast<char32_t>(0x80 + i);
    if (mapped == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8FromCp1252(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Cp1252FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // ASCII is copied without decoding. DecodeUtf8 rejects a byte below 0x80 anyway.
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t length = DecodeUtf8(utf8, i, cp);
    if (length == 0) {
      out += static_cast<char>(c);  // not UTF-8: keep the byte as it is
      ++i;
    } else {
      out += ByteOf(cp);
      i += length;
    }
  }
  return out;
}

}  // namespace vanta
