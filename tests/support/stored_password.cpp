/*
 * Builds the key digit, then each byte raised by 3*key with wraparound; for example, key 2 turns
 * byte 255 into byte 5.
 */
#include "tests/support/stored_password.h"

#include <stdexcept>

namespace vanta::test {

std::string ScrambleStoredPassword(const std::string& text, int key) {
  if (key < 0 || key > 9) throw std::invalid_argument("key digit out of range");
  std::string stored(1, static_cast<char>('0' + key));
  for (char c : text) stored.push_back(static_cast<char>((static_cast<unsigned char>(c) + 3 * key) % 256));
  return stored;
}

}  // namespace vanta::test
