/*
 * Gives each distinct corner an index into a list the caller owns. A lookup tries the chain of the
 * corner's position first and turns to the hashed table when the position is out of range or the
 * chain is full. Both keep index + 1, so zeroed memory already reads as empty. They hold no
 * corners themselves, so the same list must be passed from one Reset to the next.
 */
#include "platform/formats/obj_corner_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <random>
#include <utility>

#include "platform/formats/obj_memory.h"

namespace platform::obj {

namespace {

CornerHashSeeds MakeSeeds() {
  uint64_t words[3] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};
  try {
    std::random_device device;
    for (uint64_t& w : words) w ^= (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No entropy source: the fixed factors still spread ordinary files well.
  }
  // An odd factor is invertible modulo 2^64, so corners that differ in one index only never share
  // a full hash.
  return {words[0] | 1, words[1] | 1, words[2] | 1};
}

}  // namespace

const CornerHashSeeds kCornerHashSeeds = MakeSeeds();

// The size stays a power of two, so the hash's top bits pick a slot: 1000 expected corners give
// 2048 slots and a shift of 53.
void CornerHashTable::Reset(size_t expected) {
  size_t size = 16;
  int bits = 4;
  while (size < expected * 2) size *= 2, ++bits;
  slots_.assign(size, 0);
  shift_ = 64 - bits;
  used_ = 0;
}

void CornerHashTable::Release() {
  Free(slots_);
  used_ = 0;
}

uint32_t CornerHashTable::Find(const Corner& key, std::vector<Corner>& list) {
  if (slots_.empty()) Reset(1024);
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(HashCorner(key) >> shift_);
  for (uint32_t s; (s = slots_[i]) != 0; i = (i + 1) & mask)
    if (list[s - 1] == key) return s - 1;
  const uint32_t index = static_cast<uint32_t>(list.size());
  list.push_back(key);
  slots_[i] = index + 1;
  // At most half the slots stay filled, so every probe meets an empty one: 16 slots grow at the
  // ninth corner.
  if (++used_ * 2 > slots_.size()) Grow(list);
  return index;
}

void CornerHashTable::Grow(const std::vector<Corner>& list) {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.size() * 2, 0);
  --shift_;
  const size_t mask = slots_.size() - 1;
  for (uint32_t s : old) {
    if (s == 0) continue;
    // Entries are distinct already, so rehashing needs no comparison.
    size_t i = static_cast<size_t>(HashCorner(list[s - 1]) >> shift_);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

ZeroedArray::~ZeroedArray() { Release(); }

ZeroedArray::ZeroedArray(ZeroedArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedArray& ZeroedArray::operator=(ZeroedArray&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool ZeroedArray::Allocate(size_t count) {
  Release();
  if (count == 0) return true;
  void* p = ::mmap(nullptr, count * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint32_t*>(p);
  size_ = count;
  return true;
}

void ZeroedArray::Release() {
  if (data_) ::munmap(data_, size_ * sizeof(uint32_t));
  data_ = nullptr;
  size_ = 0;
}

void CornerTable::Reset(size_t positions, size_t expected) {
  Release();
  heads_.Allocate(positions);  // without it, every corner goes to the hashed table
  // Rounded up to cover a last, partial block.
  faulted_.assign(((heads_.size() >> kBlockShift) + 64) / 64, 0);
  ReserveHuge(next_, expected);
}

void CornerTable::Release() {
  heads_.Release();
  Free(faulted_);
  Free(next_);
  hashed_.Release();
}

void CornerTable::FaultInBlock(size_t block) {
  const size_t first = block << kBlockShift;
  const size_t count = std::min<size_t>(size_t{1} << kBlockShift, heads_.size() - first);
  FaultIn(heads_.data() + first, count * sizeof(uint32_t));
  faulted_[block >> 6] |= uint64_t{1} << (block & 63);
}

uint32_t CornerTable::FindHashed(const Corner& key, std::vector<Corner>& list) {
  const size_t before = list.size();
  const uint32_t index = hashed_.Find(key, list);
  // Hashed corners take an unused link too, because chains index next_ by list position.
  if (list.size() != before) next_.push_back(0);
  return index;
}

}  // namespace platform::obj
