/*
 * Hints to Linux that large pixel blocks may use huge pages.
 */
#include "platform/resource/texture.h"

#include <sys/mman.h>

namespace platform {

void AdviseHugePages(void* begin, size_t bytes, size_t at_least) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (bytes < at_least || bytes < kHuge) return;
  auto b = reinterpret_cast<uintptr_t>(begin);
  // The start rounds up and the end down, so the advice stays inside the block.
  uintptr_t first = (b + kHuge - 1) & ~(kHuge - 1);
  uintptr_t last = (b + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace platform
