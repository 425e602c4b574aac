#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers over Windows-1252 byte strings, with the semantics the
// program's texts rely on (positions count from 1, blanks are codes 0..32).
namespace vanta {

// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(std::string_view s);

// Characters `index` (from 1) to index + count - 1; fewer when `s` is shorter.
std::string Copy(std::string_view s, int index, int count);

// Position (from 1) of the first occurrence of `needle`, 0 when absent.
int Pos(std::string_view needle, std::string_view s);

// ASCII upper/lower case; other bytes unchanged (as the ANSI variants would
// leave accented letters of the names this program compares).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Case-insensitive comparison of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

// Replaces every occurrence of `from` with `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Whether `c` is a control character: codes 0 to 31 and 127 (DEL).
bool IsControlCharacter(char c);
// Whether `s` holds a control character.
bool HasControlCharacter(std::string_view s);

// The lines of `text`, split at LF, a CR before an LF taken away; the LF
// after the last line is optional (it adds no empty line). The views point
// into `text`.
std::vector<std::string_view> SplitLfLines(std::string_view text);

// `s` with every control character written as "\xHH" (two upper-case hex
// digits, e.g. "\x07" for BEL), so that text from a peer can be shown in a
// message, a log or a terminal without acting on it. Other bytes unchanged.
std::string EscapeControlCharacters(std::string_view s);

}  // namespace vanta
