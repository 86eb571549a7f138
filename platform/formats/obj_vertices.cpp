// The vertex passes. The shared rule on several chunks, in four steps:
//   1. each chunk already holds its distinct corners in the order first
//      seen; numbered one after another across the chunks, they are
//      "entries". Each worker takes the entries of its share of the
//      positions and finds for each the first entry with the same corner
//      (its owner);
//   2. owners are counted per range of entries, a prefix sum gives each
//      range its first vertex, and every owner becomes the next vertex of
//      its range: this is the order of first use in the whole file;
//   3. every other entry takes its owner's vertex;
//   4. every corner takes its entry's vertex.
// One chunk needs none of this: its distinct corners are the vertices.
#include "platform/formats/obj_vertices.h"

#include <algorithm>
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

// One vertex from its corner.
struct VertexSource {
  Elements<Vec3> positions, normals;
  Elements<Vec2> uvs;
  bool with_t, with_n;
};

struct VertexCursor {
  Elements<Vec3>::Cursor p, n;
  Elements<Vec2>::Cursor t;
};

inline void WriteVertex(const VertexSource& src, const Corner& k, size_t at, Vertices& out, VertexCursor& cur) {
  out.positions[at] = src.positions.Get(static_cast<size_t>(k.v), cur.p);
  if (src.with_t) out.uvs[at] = k.t >= 0 ? src.uvs.Get(static_cast<size_t>(k.t), cur.t) : Vec2(0, 0);
  if (src.with_n) {
    if (k.n >= 0) {
      out.normals[at] = src.normals.Get(static_cast<size_t>(k.n), cur.n);
    } else {
      out.normals[at] = Vec3(0, 1, 0);
      if (!out.normal_missing.empty()) out.normal_missing[at] = 1;
    }
  }
}

// Which of the file's texture and normal indices are used, and whether some
// corners lack a normal.
struct Presence {
  bool any_t = false, any_n = false, all_n = true;
};

Presence FindPresence(const std::vector<Chunk>& chunks) {
  Presence p;
  for (const Chunk& c : chunks)
    for (const Corner& k : c.distinct) {
      p.any_t |= k.t >= 0;
      p.any_n |= k.n >= 0;
      p.all_n &= k.n >= 0;
    }
  return p;
}

void Allocate(WorkerGroup& workers, Vertices& out, size_t count, const Presence& presence) {
  ResizeInParallel(workers, out.positions, count);
  if (presence.any_t) ResizeInParallel(workers, out.uvs, count);
  if (presence.any_n) ResizeInParallel(workers, out.normals, count);
  if (presence.any_n && !presence.all_n) out.normal_missing.assign(count, 0);
}

constexpr size_t kIndicesPer2Mb = (2u << 20) / sizeof(uint32_t);
constexpr uint32_t kNoEntry = UINT32_MAX;
constexpr uint32_t kMaxChain = 15;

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
    ResizeInParallel(workers, out.positions, totals.v);
    if (with_t) ResizeInParallel(workers, out.uvs, totals.t);
    if (with_n) ResizeInParallel(workers, out.normals, totals.n);
    ResizeInParallel(workers, out.indices, totals.triangles * 3);
    workers.Run([&](int i) {
      if (static_cast<size_t>(i) >= chunks.size()) return;
      Chunk& c = chunks[static_cast<size_t>(i)];
      std::copy(c.v.begin(), c.v.end(), out.positions.begin() + static_cast<ptrdiff_t>(c.v_offset));
      if (with_t) std::copy(c.t.begin(), c.t.end(), out.uvs.begin() + static_cast<ptrdiff_t>(c.t_offset));
      if (with_n) std::copy(c.n.begin(), c.n.end(), out.normals.begin() + static_cast<ptrdiff_t>(c.n_offset));
      std::copy(c.corners.begin(), c.corners.end(),
                out.indices.begin() + static_cast<ptrdiff_t>(c.triangle_offset * 3));
      c.v = {}, c.t = {}, c.n = {}, c.corners = {};
    });
  }
  for (Chunk& c : chunks) c.t = {}, c.n = {};
  // Vertex i takes uv i and normal i; the arrays are cut or padded to fit.
  if (with_t) out.uvs.resize(totals.v, Vec2(0, 0));
  if (with_n) out.normals.resize(totals.v, Vec3(0, 1, 0));
}

void BuildSharedVertices(std::vector<Chunk>& chunks, const Totals& totals, WorkerGroup& workers,
                         Vertices& out) {
  const Presence presence = FindPresence(chunks);
  const VertexSource source{Elements<Vec3>(chunks, &Chunk::v, &Chunk::v_offset),
                            Elements<Vec3>(chunks, &Chunk::n, &Chunk::n_offset),
                            Elements<Vec2>(chunks, &Chunk::t, &Chunk::t_offset), presence.any_t, presence.any_n};
  const int w = workers.size();

  if (chunks.size() == 1) {
    Chunk& c = chunks[0];
    c.table.Release();
    Allocate(workers, out, c.distinct.size(), presence);
    workers.Run([&](int i) {
      VertexCursor cursor;
      const Range r = Share(c.distinct.size(), i, w);
      for (size_t k = r.begin; k < r.end; ++k) WriteVertex(source, c.distinct[k], k, out, cursor);
    });
    out.indices = std::move(c.corners);
  } else {
    std::vector<size_t> first_entry;  // per chunk
    size_t entries = 0;
    for (Chunk& c : chunks) {
      c.table.Release();
      first_entry.push_back(entries);
      entries += c.distinct.size();
    }
    auto entry_corner = [&](size_t entry, size_t& chunk) -> const Corner& {
      while (entry >= first_entry[chunk] + chunks[chunk].distinct.size()) ++chunk;
      return chunks[chunk].distinct[entry - first_entry[chunk]];
    };

    // 1. Owners. Worker p takes the entries whose position lies in its share
    // of the positions: per position, a chain of the owners seen with it
    // (newest first), short in any real file; a chain that grows long goes
    // on in a hashed table of the worker's.
    IndexArray owner(entries);
    IndexArray older(entries);  // an owner's next older owner + 1
    // A position's newest owner + 1, in one region per worker; regions start
    // 2 MB apart, so that no two workers fault pages under one page table.
    const size_t region = (totals.v / static_cast<size_t>(w) + 2 + kIndicesPer2Mb - 1) / kIndicesPer2Mb * kIndicesPer2Mb;
    ZeroedArray newest_regions;
    const bool chains = newest_regions.Allocate(region * static_cast<size_t>(w));
    workers.Run([&](int p) {
      const Range positions = Share(totals.v, p, w);
      uint32_t* newest = chains ? newest_regions.data() + region * static_cast<size_t>(p) : nullptr;
      if (chains) FaultIn(newest, (positions.end - positions.begin) * sizeof(uint32_t));
      size_t cached_chunk = 0;
      auto corner_of = [&](size_t entry) -> const Corner& {
        if (entry < first_entry[cached_chunk] || entry >= first_entry[cached_chunk] + chunks[cached_chunk].distinct.size())
          cached_chunk = static_cast<size_t>(std::upper_bound(first_entry.begin(), first_entry.end(), entry) -
                                             first_entry.begin()) - 1;
        return chunks[cached_chunk].distinct[entry - first_entry[cached_chunk]];
      };
      CornerHashTable long_chains;
      std::vector<Corner> keys;
      std::vector<uint32_t> first;  // parallel to keys: the owner
      for (size_t c = 0; c < chunks.size(); ++c) {
        const std::vector<Corner>& distinct = chunks[c].distinct;
        for (size_t l = 0; l < distinct.size(); ++l) {
          const Corner& k = distinct[l];
          const size_t v = static_cast<size_t>(k.v);  // checked: inside the file's positions
          if (v < positions.begin || v >= positions.end) continue;
          const uint32_t entry = static_cast<uint32_t>(first_entry[c] + l);
          uint32_t found = kNoEntry, steps = 0;
          if (chains) {
            uint32_t& head = newest[v - positions.begin];
            for (uint32_t o = head; o != 0 && steps < kMaxChain; o = older[o - 1], ++steps)
              if (corner_of(o - 1) == k) {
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
        }
      }
    });
    newest_regions.Release();
    older.Release();

    // 2. Owners become vertices, in entry order.
    std::vector<size_t> first_vertex(static_cast<size_t>(w) + 1, 0);
    workers.Run([&](int i) {
      const Range r = Share(entries, i, w);
      size_t count = 0;
      for (size_t e = r.begin; e < r.end; ++e) count += owner[e] == e;
      first_vertex[static_cast<size_t>(i) + 1] = count;
    });
    for (size_t i = 1; i < first_vertex.size(); ++i) first_vertex[i] += first_vertex[i - 1];
    Allocate(workers, out, first_vertex.back(), presence);
    IndexArray vertex(entries);
    workers.Run([&](int i) {
      const Range r = Share(entries, i, w);
      size_t next = first_vertex[static_cast<size_t>(i)], chunk = 0;
      VertexCursor cursor;
      for (size_t e = r.begin; e < r.end; ++e) {
        const Corner& k = entry_corner(e, chunk);
        if (owner[e] != e) continue;
        vertex[e] = static_cast<uint32_t>(next);
        WriteVertex(source, k, next++, out, cursor);
      }
    });

    // 3. The other entries.
    workers.Run([&](int i) {
      const Range r = Share(entries, i, w);
      for (size_t e = r.begin; e < r.end; ++e)
        if (owner[e] != e) vertex[e] = vertex[owner[e]];
    });
    owner.Release();

    // 4. The corners.
    ResizeInParallel(workers, out.indices, totals.triangles * 3);
    workers.Run([&](int i) {
      if (static_cast<size_t>(i) >= chunks.size()) return;
      Chunk& c = chunks[static_cast<size_t>(i)];
      uint32_t* to = out.indices.data() + c.triangle_offset * 3;
      const uint32_t* map = vertex.data() + first_entry[static_cast<size_t>(i)];
      for (size_t k = 0; k < c.corners.size(); ++k) to[k] = map[c.corners[k]];
      c.corners = {};
    });
  }
  for (Chunk& c : chunks) c.v = {}, c.t = {}, c.n = {}, c.distinct = {}, c.corners = {};
}

}  // namespace platform::obj
