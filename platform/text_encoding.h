#pragma once

#include <string>
#include <string_view>

// Conversion between the program's Windows-1252 texts and UTF-8 (Qt, file
// names, the host). Never fails: bytes Windows-1252 leaves undefined map to
// the C1 control of the same value, and characters Windows-1252 cannot hold
// become "?"; invalid UTF-8 bytes are taken as Windows-1252 bytes.
namespace vanta {

std::string Utf8FromCp1252(std::string_view cp1252);
std::string Cp1252FromUtf8(std::string_view utf8);

}  // namespace vanta
