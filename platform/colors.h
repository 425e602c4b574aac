#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The window colours the drawn controls are given: 0x00BBGGRR for a plain
// colour, or a system colour (high byte 0xFF, low byte the system index) that
// is resolved from the application's palette when painting. Free of Qt, so
// logic that only names a colour (the progress display) needs no window code.
namespace vanta {

using ColorValue = std::int32_t;

constexpr ColorValue kSystemColorFlag = static_cast<ColorValue>(0xFF000000u);

constexpr ColorValue clBlack = 0x000000;
constexpr ColorValue clMaroon = 0x000080;
constexpr ColorValue clGreen = 0x008000;
constexpr ColorValue clOlive = 0x008080;
constexpr ColorValue clNavy = 0x800000;
constexpr ColorValue clPurple = 0x800080;
constexpr ColorValue clTeal = 0x808000;
constexpr ColorValue clGray = 0x808080;
constexpr ColorValue clSilver = 0xC0C0C0;
constexpr ColorValue clRed = 0x0000FF;
constexpr ColorValue clLime = 0x00FF00;
constexpr ColorValue clYellow = 0x00FFFF;
constexpr ColorValue clBlue = 0xFF0000;
constexpr ColorValue clFuchsia = 0xFF00FF;
constexpr ColorValue clAqua = 0xFFFF00;
constexpr ColorValue clWhite = 0xFFFFFF;
constexpr ColorValue clMoneyGreen = 0xC0DCC0;
constexpr ColorValue clSkyBlue = 0xF0CAA6;
constexpr ColorValue clCream = 0xF0FBFF;
constexpr ColorValue clMedGray = 0xA4A0A0;

constexpr ColorValue clWindow = kSystemColorFlag | 5;
constexpr ColorValue clWindowText = kSystemColorFlag | 8;
constexpr ColorValue clHighlight = kSystemColorFlag | 13;
constexpr ColorValue clHighlightText = kSystemColorFlag | 14;
constexpr ColorValue clBtnFace = kSystemColorFlag | 15;
constexpr ColorValue clBtnShadow = kSystemColorFlag | 16;
constexpr ColorValue clGrayText = kSystemColorFlag | 17;
constexpr ColorValue clBtnText = kSystemColorFlag | 18;
constexpr ColorValue clBtnHighlight = kSystemColorFlag | 20;
constexpr ColorValue cl3DDkShadow = kSystemColorFlag | 21;
constexpr ColorValue cl3DLight = kSystemColorFlag | 22;
constexpr ColorValue clInfoText = kSystemColorFlag | 23;
constexpr ColorValue clInfoBk = kSystemColorFlag | 24;

constexpr bool IsSystemColor(ColorValue c) { return (c & kSystemColorFlag) == kSystemColorFlag; }

constexpr int RedOf(ColorValue c) { return c & 0xFF; }
constexpr int GreenOf(ColorValue c) { return c >> 8 & 0xFF; }
constexpr int BlueOf(ColorValue c) { return c >> 16 & 0xFF; }

// The colour named by a colour constant without its "cl" prefix ("Red",
// "BtnFace"; any case) or by "$" and hexadecimal digits (0x00BBGGRR);
// nothing for any other text.
std::optional<ColorValue> ColorFromName(std::string_view name);

}  // namespace vanta
