#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vanta::test {

// `size` bytes of a fixed pseudo-random sequence (xorshift): content that
// no compression, padding or stray line ending can pass off as correct, the
// same on every call.
inline std::string BytePattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace vanta::test
