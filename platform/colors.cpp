/*
 * Resolves a colour name to its ColorValue. A leading "$" sends the rest to the hexadecimal
 * reader; any other text is looked up, ignoring case, in a fixed table of named constants.
 */
#include "platform/colors.h"

#include <cctype>
#include <cstdint>

namespace vanta {

namespace {

struct NamedColor {
  std::string_view name;
  ColorValue color;
};

// Searched front to back, so the first matching name wins; LtGray and DkGray are alternate names
// that give the same values as Silver and Gray.
constexpr NamedColor kNamedColors[] = {
    {"Black", clBlack},
    {"Maroon", clMaroon},
    {"Green", clGreen},
    {"Olive", clOlive},
    {"Navy", clNavy},
    {"Purple", clPurple},
    {"Teal", clTeal},
    {"Gray", clGray},
    {"Silver", clSilver},
    {"Red", clRed},
    {"Lime", clLime},
    {"Yellow", clYellow},
    {"Blue", clBlue},
    {"Fuchsia", clFuchsia},
    {"Aqua", clAqua},
    {"White", clWhite},
    {"LtGray", clSilver},
    {"DkGray", clGray},
    {"MoneyGreen", clMoneyGreen},
    {"SkyBlue", clSkyBlue},
    {"Cream", clCream},
    {"MedGray", clMedGray},
    {"Window", clWindow},
    {"WindowText", clWindowText},
    {"Highlight", clHighlight},
    {"HighlightText", clHighlightText},
    {"BtnFace", clBtnFace},
    {"BtnShadow", clBtnShadow},
    {"GrayText", clGrayText},
    {"BtnText", clBtnText},
    {"BtnHighlight", clBtnHighlight},
    {"3DDkShadow", cl3DDkShadow},
    {"3DLight", cl3DLight},
    {"InfoText", clInfoText},
    {"InfoBk", clInfoBk},
};

// The lengths must match before the byte-by-byte comparison, which folds case with tolower.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Accepts one to eight hex digits, so "$" alone or a ninth digit gives nothing. Each digit shifts
// the value four bits left: "$0000FF" gives 0xFF, which is clRed. Eight digits whose high byte is
// FF yield a system colour.
std::optional<ColorValue> FromHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char ch : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return static_cast<ColorValue>(value);
}

}  // namespace

std::optional<ColorValue> ColorFromName(std::string_view name) {
  if (!name.empty() && name.front() == '$') return FromHex(name.substr(1));
  for (const NamedColor& named : kNamedColors) {
    if (SameLetters(named.name, name)) return named.color;
  }
  return std::nullopt;
}

}  // namespace vanta
