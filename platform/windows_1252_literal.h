#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/windows_1252.h"

// Texts written in the source as UTF-8 and held by the program in
// Windows-1252 (the stored files, the registry, the windows):
//
//   "não pôde"_cp1252   is the bytes 'n', 0xE3, 'o', ' ', 'p', 0xF4, 'd', 'e', 0
//
// made at compile time. ASCII passes unchanged; a character Windows-1252
// lacks, or bytes that are not UTF-8, fail the compilation (the error names
// CharacterMissingFromWindows1252 or MalformedUtf8). Adjacent literals join
// first: "não " "pôde"_cp1252 is one text. The result is a `const char*` to a
// NUL-terminated constant of static storage duration, one per distinct text,
// so it stands wherever a `const char*` or `std::string` is taken. The
// project compiles with -finput-charset=UTF-8 -fexec-charset=UTF-8, which
// keeps a literal's bytes the UTF-8 of its source.
namespace vanta {

namespace windows_1252 {

// Never defined: the encoder calls them on a text it cannot encode, and a call
// of a function that is not constexpr ends the compile-time evaluation there.
void MalformedUtf8();
void CharacterMissingFromWindows1252();

// The bytes of a string literal (its closing NUL included), as the template
// argument of the literal operator below.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N];

  constexpr Utf8Literal(const char (&text)[N]) {  // implicit: the literal converts to it
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
  constexpr std::string_view View() const { return {bytes, N - 1}; }
};

// The length of the UTF-8 sequence at text[i] (1 for ASCII), and its code
// point in `cp`.
consteval std::size_t NextCharacter(std::string_view text, std::size_t i, char32_t& cp) {
  cp = static_cast<unsigned char>(text[i]);
  if (cp < 0x80) return 1;
  const std::size_t length = DecodeUtf8(text, i, cp);
  if (length == 0) MalformedUtf8();
  return length;
}

// The Windows-1252 byte of `cp`.
consteval char ByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  CharacterMissingFromWindows1252();
  return '?';
}

consteval std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size(); i += NextCharacter(text, i, cp)) ++count;
  return count;
}

// The Windows-1252 bytes of `text`, with a closing NUL.
template <Utf8Literal text>
consteval auto Encode() {
  std::array<char, CharacterCount(text.View()) + 1> encoded{};
  std::size_t out = 0;
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.View().size(); ++out) {
    i += NextCharacter(text.View(), i, cp);
    encoded[out] = ByteOf(cp);
  }
  return encoded;
}

template <Utf8Literal text>
inline constexpr auto kEncoded = Encode<text>();

}  // namespace windows_1252

template <windows_1252::Utf8Literal text>
consteval const char* operator""_cp1252() {
  return windows_1252::kEncoded<text>.data();
}

}  // namespace vanta
