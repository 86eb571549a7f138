// Memory for the OBJ reader's large arrays. Touching fresh memory page by
// page costs more than parsing into it, so large arrays ask for huge pages,
// and arrays the workers fill are faulted in by all of them at once.
// Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/resource/texture.h"

namespace platform {
class WorkerGroup;
}

namespace platform::obj {

// Huge pages for blocks of 8 MB and more: below that, the part of the last
// huge page an array leaves unused costs more memory than the page faults
// cost time.
inline void AdviseHuge(void* begin, size_t bytes) { AdviseHugePages(begin, bytes, 8u << 20); }

// Room for at least `elements`, over huge pages.
template <class T>
void ReserveHuge(std::vector<T>& v, size_t elements) {
  v.reserve(std::max<size_t>(elements, 64));
  AdviseHuge(v.data(), v.capacity() * sizeof(T));
}


// Gives a vector's memory back. (`v = {}` would not: it picks the
// initializer-list assignment, which keeps the capacity.)
template <class T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// push_back that keeps growing into huge pages.
template <class T>
__attribute__((always_inline)) inline void Append(std::vector<T>& v, const T& value) {
  if (v.size() == v.capacity()) [[unlikely]]
    ReserveHuge(v, v.capacity() * 2);
  v.push_back(value);
}

// Faults in the pages of [begin, begin + bytes) for writing, in one call
// (where the system offers it) rather than one fault per page.
void FaultIn(void* begin, size_t bytes);

// Has every worker fault in its share of [begin, begin + bytes), so that the
// system clears the fresh pages in parallel.
void FaultInParallel(WorkerGroup& workers, void* begin, size_t bytes);

// The same for several ranges at once, in one step of the workers.
struct Pages {
  void* begin;
  size_t bytes;
};
void FaultInParallel(WorkerGroup& workers, std::initializer_list<Pages> ranges);

// `size` elements over huge pages, faulted in by the workers first.
template <class T>
void ResizeInParallel(WorkerGroup& workers, std::vector<T>& v, size_t size) {
  ReserveHuge(v, size);
  FaultInParallel(workers, v.data(), size * sizeof(T));
  v.resize(size);
}

// An array of indices that start undefined, faulted in by the workers.
class IndexArray {
 public:
  IndexArray(WorkerGroup& workers, size_t size);
  uint32_t* data() { return data_.get(); }
  uint32_t& operator[](size_t i) { return data_.get()[i]; }
  void Release() { data_.reset(); }

 private:
  struct Free {
    void operator()(uint32_t* p) const;
  };
  std::unique_ptr<uint32_t, Free> data_;
};

}  // namespace platform::obj
