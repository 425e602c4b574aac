#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vanta {

// Tells the system that [data, data + size) is a large buffer that will be
// written through: where the system offers them, it may back the buffer with
// huge pages, which makes first use of the memory many times cheaper (one
// page fault per 2 MB instead of per 4 KB). Only whole pages inside the range
// are advised; the buffer's contents and size are unchanged. Failures are
// ignored: the buffer then simply stays as it is.
inline void AdviseLargeBuffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace vanta
