#pragma once

#include <cstddef>
#include <cstdint>

namespace vanta {

// The CRC-32 that RAR, zip and PNG use (zlib's crc32), over data given in
// pieces of any size.
class Crc32Accumulator {
 public:
  void Add(const void* data, std::size_t size);
  std::uint32_t Value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace vanta
