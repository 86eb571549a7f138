// The vertex passes. The shared rule on several chunks, in four steps:
//   1. each chunk already holds its distinct corners in the order first
//      seen; numbered one after another across the chunks, they are
//      "entries". Each worker takes the entries of its share of the
//      positions and finds for each the first entry with the same corner
//      (its owner), counting the owners of every chunk;
//   2. the output arrays are made, in parallel;
//   3. a prefix sum over the chunks gives each chunk its first vertex, and
//      every owner becomes the next vertex of its chunk (this is the order
//      of first use in the whole file) and gets its attributes;
//   4. every corner takes its entry's owner's vertex.
// One chunk needs none of this: its distinct corners are the vertices.
#include "platform/formats/obj_vertices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/core/worker_group.h"
#include "platform/formats/obj_memory.h"

namespace platform::obj {

namespace {

// [begin, end) of `total` items for worker `i` of `n`.
struct Range {
  size_t begin, end;
};
Range Share(size_t total, int i, int n) {
  return {total * static_cast<size_t>(i) / static_cast<size_t>(n),
          total * static_cast<size_t>(i + 1) / static_cast<size_t>(n)};
}

// Elements spread over the chunks, read by their global index.
template <class T>
class Elements {
 public:
  Elements(const std::vector<Chunk>& chunks, std::vector<T> Chunk::*member, size_t Chunk::*offset) {
    for (const Chunk& c : chunks) {
      parts_.push_back((c.*member).data());
      starts_.push_back(c.*offset);
      sizes_.push_back((c.*member).size());
    }
  }
  // Readers keep the part they read last, as lookups come in runs.
  struct Cursor {
    size_t part = 0;
  };
  const T& Get(size_t index, Cursor& cursor) const {
    size_t p = cursor.part;
    if (index < starts_[p] || index >= starts_[p] + sizes_[p]) {
      // The last part starting at or before `index`: parts without elements
      // share their start with the part after them.
      p = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
      cursor.part = p;
    }
    return parts_[p][index - starts_[p]];
  }

 private:
  std::vector<const T*> parts_;
  std::vector<size_t> starts_, sizes_;
};

// Which of the file's texture and normal indices are used, and whether some
// corners lack a normal.
struct Presence {
  bool any_t = false, any_n = false, all_n = true;
};

// The positions a chunk's distinct corners use: [first, last].
struct PositionSpan {
  uint32_t first = UINT32_MAX, last = 0;
};

// Runs step(0) ... step(parts - 1), each worker taking the next part left
// as it finishes one.
template <class Step>
void ForEachPart(WorkerGroup& workers, size_t parts, Step&& step) {
  std::atomic<size_t> next{0};
  workers.Run([&](int) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < parts;) step(i);
  });
}

// What the file's corners carry and, when `spans` is given, each chunk's
// span of positions, in one parallel look at the distinct corners.
Presence FindPresence(WorkerGroup& workers, const std::vector<Chunk>& chunks, std::vector<PositionSpan>* spans) {
  std::vector<Presence> found(chunks.size());
  if (spans) spans->assign(chunks.size(), {});
  ForEachPart(workers, chunks.size(), [&](size_t i) {
    Presence p;
    PositionSpan span;
    for (const Corner& k : chunks[i].distinct) {
      p.any_t |= k.t >= 0;
      p.any_n |= k.n >= 0;
      p.all_n &= k.n >= 0;
      span.first = std::min(span.first, static_cast<uint32_t>(k.v));
      span.last = std::max(span.last, static_cast<uint32_t>(k.v));
    }
    found[i] = p;
    if (spans) (*spans)[i] = span;
  });
  Presence all;
  for (const Presence& p : found) {
    all.any_t |= p.any_t;
    all.any_n |= p.any_n;
    all.all_n &= p.all_n;
  }
  return all;
}

// The vertices' attributes, one after another, each from the corners that
// own a vertex (`for_each_owner(fn)` calls fn(corner, vertex) for every one
// of them, in the worker's share): each source array is freed as soon as
// its attribute is written, so that at most one source and one attribute
// more than the meshes need are alive.
template <class ForEachOwner>
void GatherAttributes(WorkerGroup& workers, std::vector<Chunk>& chunks, size_t count, const Presence& presence,
                      ForEachOwner&& for_each_owner, Vertices& out) {
  {
    const Elements<Vec3> positions(chunks, &Chunk::v, &Chunk::v_offset);
    ResizeInParallel(workers, out.positions, count);
    workers.Run([&](int i) {
      Elements<Vec3>::Cursor cursor;
      for_each_owner(i, [&](const Corner& k, size_t vertex) {
        out.positions[vertex] = positions.Get(static_cast<size_t>(k.v), cursor);
      });
    });
    for (Chunk& c : chunks) Free(c.v);
  }
  if (presence.any_t) {
    const Elements<Vec2> uvs(chunks, &Chunk::t, &Chunk::t_offset);
    ResizeInParallel(workers, out.uvs, count);
    workers.Run([&](int i) {
      Elements<Vec2>::Cursor cursor;
      for_each_owner(i, [&](const Corner& k, size_t vertex) {
        out.uvs[vertex] = k.t >= 0 ? uvs.Get(static_cast<size_t>(k.t), cursor) : Vec2(0, 0);
      });
    });
  }
  for (Chunk& c : chunks) Free(c.t);
  if (presence.any_n) {
    const Elements<Vec3> normals(chunks, &Chunk::n, &Chunk::n_offset);
    ResizeInParallel(workers, out.normals, count);
    if (!presence.all_n) out.normal_missing.assign(count, 0);
    workers.Run([&](int i) {
      Elements<Vec3>::Cursor cursor;
      for_each_owner(i, [&](const Corner& k, size_t vertex) {
        if (k.n >= 0) {
          out.normals[vertex] = normals.Get(static_cast<size_t>(k.n), cursor);
        } else {
          out.normals[vertex] = Vec3(0, 1, 0);
          out.normal_missing[vertex] = 1;
        }
      });
    });
  }
  for (Chunk& c : chunks) Free(c.n);
}

constexpr size_t kIndicesPer2Mb = (2u << 20) / sizeof(uint32_t);
constexpr uint32_t kNoEntry = UINT32_MAX;
constexpr uint32_t kMaxChain = 15;
constexpr size_t kEntriesPerBlock = 8192;
constexpr size_t kCornersPerPiece = 1u << 16;

}  // namespace

void BuildDirectVertices(std::vector<Chunk>& chunks, const Totals& totals, bool with_t, bool with_n,
                         WorkerGroup& workers, Vertices& out) {
  if (chunks.size() == 1) {
    // One chunk: its arrays are the file's arrays.
    Chunk& c = chunks[0];
    out.positions = std::move(c.v);
    if (with_t) out.uvs = std::move(c.t);
    if (with_n) out.normals = std::move(c.n);
    out.indices = std::move(c.corners);
  } else {
    // One array at a time, each chunk's part freed once copied, so that no
    // more than one array is held twice.
    auto join = [&](auto member, auto offset, auto& to, size_t total) {
      ResizeInParallel(workers, to, total);
      workers.Run([&](int i) {
        for (size_t ci = static_cast<size_t>(i); ci < chunks.size(); ci += static_cast<size_t>(workers.size())) {
          auto& from = chunks[ci].*member;
          std::copy(from.begin(), from.end(), to.begin() + static_cast<ptrdiff_t>(offset(chunks[ci])));
          Free(from);
        }
      });
    };
    join(&Chunk::v, [](const Chunk& c) { return c.v_offset; }, out.positions, totals.v);
    if (with_t) join(&Chunk::t, [](const Chunk& c) { return c.t_offset; }, out.uvs, totals.t);
    if (with_n) join(&Chunk::n, [](const Chunk& c) { return c.n_offset; }, out.normals, totals.n);
    join(&Chunk::corners, [](const Chunk& c) { return c.triangle_offset * 3; }, out.indices, totals.triangles * 3);
  }
  for (Chunk& c : chunks) Free(c.t), Free(c.n);
  // Vertex i takes uv i and normal i; the arrays are cut or padded to fit.
  if (with_t) out.uvs.resize(totals.v, Vec2(0, 0));
  if (with_n) out.normals.resize(totals.v, Vec3(0, 1, 0));
}

void BuildSharedVertices(std::vector<Chunk>& chunks, const Totals& totals, WorkerGroup& workers,
                         Vertices& out) {
  const int w = workers.size();

  if (chunks.size() == 1) {
    // One chunk: its distinct corners are the vertices, in order.
    const Presence presence = FindPresence(workers, chunks, nullptr);
    Chunk& c = chunks[0];
    GatherAttributes(
        workers, chunks, c.distinct.size(), presence,
        [&](int i, auto&& fn) {
          const Range r = Share(c.distinct.size(), i, w);
          for (size_t k = r.begin; k < r.end; ++k) fn(c.distinct[k], k);
        },
        out);
    out.indices = std::move(c.corners);
    Free(c.distinct);
    return;
  }

  std::vector<PositionSpan> spans;
  const Presence presence = FindPresence(workers, chunks, &spans);
  const size_t chunk_count = chunks.size();
  std::vector<size_t> first_entry;  // per chunk
  size_t entries = 0;
  for (Chunk& c : chunks) {
    first_entry.push_back(entries);
    entries += c.distinct.size();
  }
  // The chunk of an entry, found from the chunk of the previous lookup.
  auto entry_corner = [&](size_t entry, size_t& chunk) -> const Corner& {
    if (entry < first_entry[chunk] || entry >= first_entry[chunk] + chunks[chunk].distinct.size())
      chunk = static_cast<size_t>(std::upper_bound(first_entry.begin(), first_entry.end(), entry) -
                                  first_entry.begin()) - 1;
    return chunks[chunk].distinct[entry - first_entry[chunk]];
  };

  // 1. Owners. Worker p takes the entries whose position lies in its share
  // of the positions: per position, a chain of the owners seen with it
  // (newest first), short in any real file; a chain that grows long goes on
  // in a hashed table of the worker's.
  IndexArray owner(workers, entries);
  // Owners per block of entries: the later steps take blocks, so that every
  // worker has an even share however the chunks differ in size.
  const size_t blocks = (entries + kEntriesPerBlock - 1) / kEntriesPerBlock;
  std::unique_ptr<std::atomic<uint32_t>[]> block_owners(new std::atomic<uint32_t>[blocks + 1]);
  for (size_t b = 0; b <= blocks; ++b) block_owners[b].store(0, std::memory_order_relaxed);
  {
    IndexArray older(workers, entries);  // an owner's next older owner + 1
    // A position's newest owner + 1, in one region per worker; regions start
    // 2 MB apart, so that no two workers fault pages under one page table.
    const size_t region =
        (totals.v / static_cast<size_t>(w) + 2 + kIndicesPer2Mb - 1) / kIndicesPer2Mb * kIndicesPer2Mb;
    ZeroedArray newest_regions;
    const bool chains = newest_regions.Allocate(region * static_cast<size_t>(w));
    workers.Run([&](int p) {
      const Range positions = Share(totals.v, p, w);
      uint32_t* newest = chains ? newest_regions.data() + region * static_cast<size_t>(p) : nullptr;
      if (chains) FaultIn(newest, (positions.end - positions.begin) * sizeof(uint32_t));
      size_t block = 0;
      uint32_t owners_in_block = 0;
      size_t owner_chunk = 0;
      CornerHashTable long_chains;
      std::vector<Corner> keys;
      std::vector<uint32_t> first;  // parallel to keys: the owner
      for (size_t c = 0; c < chunk_count; ++c) {
        // A scan's chunk uses a narrow span of positions: most chunks have
        // none in this share.
        if (spans[c].first >= positions.end || spans[c].last < positions.begin) continue;
        const std::vector<Corner>& distinct = chunks[c].distinct;
        for (size_t l = 0; l < distinct.size(); ++l) {
          const Corner& k = distinct[l];
          const size_t v = static_cast<size_t>(k.v);  // checked: inside the file's positions
          if (v < positions.begin || v >= positions.end) continue;
          const uint32_t entry = static_cast<uint32_t>(first_entry[c] + l);
          if (entry / kEntriesPerBlock != block) {
            if (owners_in_block) block_owners[block].fetch_add(owners_in_block, std::memory_order_relaxed);
            block = entry / kEntriesPerBlock, owners_in_block = 0;
          }
          uint32_t found = kNoEntry, steps = 0;
          if (chains) {
            uint32_t& head = newest[v - positions.begin];
            for (uint32_t o = head; o != 0 && steps < kMaxChain; o = older[o - 1], ++steps)
              if (entry_corner(o - 1, owner_chunk) == k) {
                found = o - 1;
                break;
              }
            if (found == kNoEntry && steps < kMaxChain) {
              older[entry] = head;
              head = entry + 1;
              found = entry;
            }
          }
          if (found == kNoEntry) {
            const size_t before = keys.size();
            const uint32_t key = long_chains.Find(k, keys);
            if (keys.size() != before) first.push_back(entry);
            found = first[key];
          }
          owner[entry] = found;
          owners_in_block += found == entry;
        }
      }
      if (owners_in_block) block_owners[block].fetch_add(owners_in_block, std::memory_order_relaxed);
    });
  }
  std::vector<size_t> block_first_vertex(blocks + 1, 0);
  for (size_t b = 0; b < blocks; ++b)
    block_first_vertex[b + 1] = block_first_vertex[b] + block_owners[b].load(std::memory_order_relaxed);
  block_owners.reset();
  const size_t count = block_first_vertex.back();

  // 2. The vertices' arrays: their pages faulted in by all the workers,
  // then each array sized on a worker of its own.
  const size_t uv_count = presence.any_t ? count : 0, normal_count = presence.any_n ? count : 0;
  ReserveHuge(out.positions, count);
  ReserveHuge(out.uvs, uv_count);
  ReserveHuge(out.normals, normal_count);
  FaultInParallel(workers, {{out.positions.data(), count * sizeof(Vec3)},
                            {out.uvs.data(), uv_count * sizeof(Vec2)},
                            {out.normals.data(), normal_count * sizeof(Vec3)}});
  workers.Run([&](int i) {
    for (int a = i; a < 4; a += w) {
      switch (a) {
        case 0: out.positions.resize(count); break;
        case 1: out.uvs.resize(uv_count); break;
        case 2: out.normals.resize(normal_count); break;
        case 3:
          if (presence.any_n && !presence.all_n) out.normal_missing.assign(count, 0);
          break;
      }
    }
  });

  // 3. Owners become vertices, block by block, with their attributes.
  {
    const Elements<Vec3> positions(chunks, &Chunk::v, &Chunk::v_offset);
    const Elements<Vec2> uvs(chunks, &Chunk::t, &Chunk::t_offset);
    const Elements<Vec3> normals(chunks, &Chunk::n, &Chunk::n_offset);
    IndexArray vertex(workers, entries);
    ForEachPart(workers, blocks, [&](size_t b) {
      size_t next = block_first_vertex[b], chunk = 0;
      typename Elements<Vec3>::Cursor pc, nc;
      typename Elements<Vec2>::Cursor tc;
      const size_t end = std::min(entries, (b + 1) * kEntriesPerBlock);
      for (size_t e = b * kEntriesPerBlock; e < end; ++e) {
        if (owner[e] != e) continue;
        const Corner& k = entry_corner(e, chunk);
        vertex[e] = static_cast<uint32_t>(next);
        out.positions[next] = positions.Get(static_cast<size_t>(k.v), pc);
        if (presence.any_t) out.uvs[next] = k.t >= 0 ? uvs.Get(static_cast<size_t>(k.t), tc) : Vec2(0, 0);
        if (presence.any_n) {
          if (k.n >= 0) {
            out.normals[next] = normals.Get(static_cast<size_t>(k.n), nc);
          } else {
            out.normals[next] = Vec3(0, 1, 0);
            out.normal_missing[next] = 1;
          }
        }
        ++next;
      }
    });

    ResizeInParallel(workers, out.indices, totals.triangles * 3);

    // 4. The corners, in pieces of even size; the chunks' elements are no
    // longer needed, and each chunk's corners go once its last piece is done.
    struct Piece {
      size_t chunk, begin, end;
    };
    std::vector<Piece> pieces;
    std::unique_ptr<std::atomic<uint32_t>[]> pieces_left(new std::atomic<uint32_t>[chunk_count]);
    for (size_t ci = 0; ci < chunk_count; ++ci) {
      const size_t corners = chunks[ci].corners.size();
      uint32_t n = 0;
      for (size_t at = 0; at < corners || n == 0; at += kCornersPerPiece, ++n)
        pieces.push_back({ci, at, std::min(corners, at + kCornersPerPiece)});
      pieces_left[ci].store(n, std::memory_order_relaxed);
    }
    ForEachPart(workers, pieces.size(), [&](size_t i) {
      const Piece& piece = pieces[i];
      Chunk& c = chunks[piece.chunk];
      if (piece.begin == 0) Free(c.v), Free(c.t), Free(c.n), Free(c.distinct);
      uint32_t* to = out.indices.data() + c.triangle_offset * 3;
      const uint32_t* owners = owner.data() + first_entry[piece.chunk];
      const uint32_t* vertices = vertex.data();
      const uint32_t* from = c.corners.data();
      for (size_t k = piece.begin; k < piece.end; ++k) to[k] = vertices[owners[from[k]]];
      if (pieces_left[piece.chunk].fetch_sub(1, std::memory_order_acq_rel) == 1) Free(c.corners);
    });
  }
}

}  // namespace platform::obj
