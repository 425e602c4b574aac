#pragma once

#include <string>

// The scrambled form in which the installation stores its passwords (the
// catalogue credentials in the registry, the FTP password in the
// catalogue's table principal). Tests build stored values with it and the
// program unscrambles them with DecodeStoredPassword.
namespace vanta::test {

// The stored form of `text` with key digit `key` (0..9): the key digit,
// then every character's code raised by 3*key modulo 256. Raises
// std::invalid_argument for a key outside 0..9.
std::string ScrambleStoredPassword(const std::string& text, int key);

}  // namespace vanta::test
