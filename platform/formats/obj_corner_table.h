// The OBJ reader's tables of distinct corners: each distinct (position,
// texture, normal) triple gets an index, in the order first seen. Internal
// to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::obj {

// A face corner's indices, 0-based and global (across the whole file);
// -1 where the corner has no texture coordinate or normal.
struct Corner {
  int32_t v, t, n;
  bool operator==(const Corner&) const = default;
};

// The hash of every hashed corner table: a sum of the three indices times
// odd factors drawn once per process, so that no file can be made to
// collide on purpose. Its top bits pick a table slot.
struct CornerHashSeeds {
  uint64_t v, t, n;
};
extern const CornerHashSeeds kCornerHashSeeds;

inline uint64_t HashCorner(const Corner& c) {
  return static_cast<uint32_t>(c.v) * kCornerHashSeeds.v + static_cast<uint32_t>(c.t) * kCornerHashSeeds.t +
         static_cast<uint32_t>(c.n) * kCornerHashSeeds.n;
}

// Open addressing over indices into a list of corners that the caller owns.
class CornerHashTable {
 public:
  bool empty() const { return slots_.empty(); }
  // Room for about `expected` corners before the table grows.
  void Reset(size_t expected);
  void Release();
  // The index of `key` in `list`, which gets it appended when it is new.
  uint32_t Find(const Corner& key, std::vector<Corner>& list);

 private:
  void Grow(const std::vector<Corner>& list);

  std::vector<uint32_t> slots_;  // index + 1; 0: empty
  int shift_ = 64;
  size_t used_ = 0;
};

// An array of zeros that costs memory only where it is written (fresh pages
// from the system, never cleared by us).
class ZeroedArray {
 public:
  ZeroedArray() = default;
  ~ZeroedArray();
  ZeroedArray(ZeroedArray&& other) noexcept;
  ZeroedArray& operator=(ZeroedArray&& other) noexcept;
  // False when the system gives no such range.
  bool Allocate(size_t count);
  void Release();
  uint32_t* data() { return data_; }
  size_t size() const { return size_; }

 private:
  uint32_t* data_ = nullptr;
  size_t size_ = 0;
};

// The table a chunk keeps while it reads: for each position, a short chain
// of the distinct corners seen with it. Faces of a scan refer to positions
// close to each other, so the chains' heads stay in the cache where a hash
// table would miss it on nearly every corner. Positions past the chains'
// range, and chains grown long (only a made-up file does that), go to a
// hashed table, so no file makes a lookup slow.
class CornerTable {
 public:
  // Chains for positions 0 ... positions - 1, room for about `expected`
  // distinct corners.
  void Reset(size_t positions, size_t expected);
  void Release();

  // The index of `key` in `list`, which gets it appended when it is new.
  __attribute__((always_inline)) uint32_t Find(const Corner& key, std::vector<Corner>& list) {
    const uint32_t v = static_cast<uint32_t>(key.v);
    if (v >= heads_.size()) return FindHashed(key, list);
    const size_t block = v >> kBlockShift;
    if (!((faulted_[block >> 6] >> (block & 63)) & 1)) [[unlikely]]
      FaultInBlock(block);
    uint32_t& head = heads_.data()[v];
    for (uint32_t id = head & kIdMask; id != 0; id = next_[id - 1])
      if (list[id - 1] == key) return id - 1;
    const uint32_t length = head >> kIdBits;
    if (length == kMaxChain || list.size() >= kIdMask) return FindHashed(key, list);
    const uint32_t index = static_cast<uint32_t>(list.size());
    list.push_back(key);
    next_.push_back(head & kIdMask);
    head = ((length + 1) << kIdBits) | (index + 1);
    return index;
  }

 private:
  // A head holds the chain's length in its top bits and its newest index + 1.
  static constexpr uint32_t kIdBits = 28;
  static constexpr uint32_t kIdMask = (1u << kIdBits) - 1;
  static constexpr uint32_t kMaxChain = 15;
  // Heads are faulted in for writing a block at a time before their first
  // use: a first read would map the shared zero page, and the write after it
  // would then replace that page and make every other core drop its
  // translations (an interrupt to each worker, per page).
  static constexpr int kBlockShift = 14;  // 16384 heads: 64 KB

  uint32_t FindHashed(const Corner& key, std::vector<Corner>& list);
  void FaultInBlock(size_t block);

  ZeroedArray heads_;
  std::vector<uint64_t> faulted_;  // a bit per block of heads
  std::vector<uint32_t> next_;  // parallel to the list: the next older index + 1
  CornerHashTable hashed_;
};

}  // namespace platform::obj
