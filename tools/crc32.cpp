#include "tools/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vanta {

void Crc32Accumulator::Add(const void* data, std::size_t size) {
  // zlib takes a length of type uInt: larger pieces go in several calls.
  const Bytef* bytes = static_cast<const Bytef*>(data);
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
    value_ = static_cast<std::uint32_t>(crc32(value_, bytes, static_cast<uInt>(piece)));
    bytes += piece;
    size -= piece;
  }
}

}  // namespace vanta
