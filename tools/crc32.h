#pragma once

#include <cstddef>
#include <cstdint>

namespace vanta {

// The CRC-32 that RAR, zip and PNG use, over data given in pieces.
class Crc32Accumulator {
 public:
  void Add(const void* data, std::size_t size);
  std::uint32_t Value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace vanta
