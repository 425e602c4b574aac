/*
 * Small byte-string helpers that work one byte at a time. Trim, Copy and Pos count positions from
 * 1. Case folding and comparison change only ASCII letters, so bytes above 127 stay as they are.
 * SameText builds on CompareText; the other functions stand alone.
 */
#include "platform/strings.h"

#include <algorithm>

namespace vanta {

namespace {
// The cast to unsigned char keeps bytes 128 to 255 from counting as blank; as plain char they
// would be negative and pass the test.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string Trim(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

// An index below 1 moves to 1 with the count unchanged, so Copy("abc", 0, 2) gives "ab". substr
// clips a count that runs past the end, so Copy("abc", 2, 10) gives "bc".
std::string Copy(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return {};
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

int Pos(std::string_view needle, std::string_view s) {
  // An empty needle gives 0, not the 1 that find's 0 would become.
  if (needle.empty()) return 0;
  size_t at = s.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
  return out;
}

// Letters are lowered, then bytes are compared as unsigned values. When one text is a prefix of
// the other, the shorter sorts first, so "ab" against "AbC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
    unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The size test only saves the loop: CompareText already gives 0 only for texts of equal length.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t start = 0;
  // The search resumes after each match, so matches never overlap and inserted text is never
  // searched again. "aaa" with "aa" to "b" gives "ba".
  for (size_t at; (at = s.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(s.substr(start, at - start));
    out.append(to);
  }
  out.append(s.substr(start));
  return out;
}

bool IsControlCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}

bool HasControlCharacter(std::string_view s) {
  for (char c : s) {
    if (IsControlCharacter(c)) return true;
  }
  return false;
}

std::string EscapeControlCharacters(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  // The reserve fits a text with no control bytes. Each control byte grows to four characters,
  // e.g. byte 0x1B becomes "\x1B".
  escaped.reserve(s.size());
  for (char c : s) {
    if (!IsControlCharacter(c)) {
      escaped += c;
      continue;
    }
    const auto code = static_cast<unsigned char>(c);
    escaped += "\\x";
    escaped += kHex[code >> 4];
    escaped += kHex[code & 0xF];
  }
  return escaped;
}

std::vector<std::string_view> SplitLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // An empty text gives no lines. "a\n\nb" gives "a", "", "b". A final LF adds no line because the
  // loop stops once the text is used up.
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // This also drops a CR that ends the text with no LF after it. A CR inside a line stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace vanta
