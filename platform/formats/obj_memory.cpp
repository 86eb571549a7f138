#include "platform/formats/obj_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/core/worker_group.h"

namespace platform::obj {

void FaultIn(void* begin, size_t bytes) {
  constexpr uintptr_t kPage = 4096;
  const auto first = reinterpret_cast<uintptr_t>(begin) & ~(kPage - 1);
  const auto last = (reinterpret_cast<uintptr_t>(begin) + bytes + kPage - 1) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void FaultInParallel(WorkerGroup& workers, void* begin, size_t bytes) { FaultInParallel(workers, {{begin, bytes}}); }

void FaultInParallel(WorkerGroup& workers, std::initializer_list<Pages> ranges) {
  constexpr uintptr_t kPage = 4096;
  const int w = workers.size();
  if (w == 1) return;  // the one worker faults its pages as it writes them
  workers.Run([&](int i) {
    for (const Pages& range : ranges) {
      const auto first = (reinterpret_cast<uintptr_t>(range.begin) + kPage - 1) & ~(kPage - 1);
      const auto last = (reinterpret_cast<uintptr_t>(range.begin) + range.bytes) & ~(kPage - 1);
      if (last <= first) continue;
      // Shares on 2 MB boundaries, so that no huge page is split between two.
      constexpr uintptr_t kHuge = 2u << 20;
      auto at = [&](int k) {
        uintptr_t p = first + (last - first) / static_cast<uintptr_t>(w) * static_cast<uintptr_t>(k);
        return k == w ? last : std::max(first, p & ~(kHuge - 1));
      };
      const uintptr_t from = at(i), to = at(i + 1);
      // A system without MADV_POPULATE_WRITE (before Linux 5.14) refuses it:
      // the pages are then faulted where they are first written.
      if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
  });
}

IndexArray::IndexArray(WorkerGroup& workers, size_t size) {
  // On a 2 MB boundary, so that the workers' shares of the faults fall under
  // page tables of their own.
  constexpr size_t kHuge = 2u << 20;
  const size_t bytes = (std::max<size_t>(size, 1) * sizeof(uint32_t) + kHuge - 1) & ~(kHuge - 1);
  data_.reset(static_cast<uint32_t*>(std::aligned_alloc(kHuge, bytes)));
  if (!data_) throw std::bad_alloc();
  AdviseHuge(data_.get(), bytes);
  FaultInParallel(workers, data_.get(), size * sizeof(uint32_t));
}

void IndexArray::Free::operator()(uint32_t* p) const { std::free(p); }

}  // namespace platform::obj
