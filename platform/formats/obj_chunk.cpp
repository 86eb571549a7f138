// Pass 1 of the OBJ reader: one chunk's lines into its arrays.
//
// This code may run on a mapped file inside MappedFile::ReadGuarded, which
// abandons it mid-way when the file shrinks: it keeps all its state in the
// Chunk (or in thread_local scratch), never in local objects that need
// destructors, and copies text only with memcpy into storage already made.
#include "platform/formats/obj_chunk.h"

#include <algorithm>

#include "platform/formats/obj_text.h"
#include "platform/formats/obj_memory.h"

namespace platform::obj {

namespace {

constexpr size_t kMaxCorners = size_t{3} << 30;

// A "v" line takes at least 8 bytes, so no valid position index reaches
// the text's size / 8.
size_t PositionsBound(const Chunk& c) { return std::min<size_t>(c.text_size / 8 + 1, INT32_MAX); }

bool Fail(Chunk& c, LineError error) {
  c.error = error;
  c.error_line = c.lines;
  return false;
}

__attribute__((always_inline)) inline const char* NextLine(const char* p) { return (*p == '\n' ? p : LineEnd(p)) + 1; }

// The text from `p` to the line's end without the spaces around it, stored
// in the chunk's name pool.
void StoreName(Chunk& c, const char* p, bool material) {
  const char* end = LineEnd(p);
  while (p < end && IsSpace(*p)) ++p;
  while (end > p && IsSpace(end[-1])) --end;
  const size_t at = c.names.size(), size = static_cast<size_t>(end - p);
  c.names.resize(at + size);
  if (size > 0) std::memcpy(c.names.data() + at, p, size);
  c.switches.push_back({static_cast<uint32_t>(c.triangle_count()), material, static_cast<uint32_t>(at),
                        static_cast<uint32_t>(size)});
}

// --- Corner stores -------------------------------------------------------

void ToShared(Chunk& c) {
  // Scans hold a distinct corner per 150 to 200 bytes.
  const size_t expected = c.corners.size() / 4 + (static_cast<size_t>(c.end - c.begin) + c.tail_size) / 128;
  c.table.Reset(PositionsBound(c), expected);
  ReserveHuge(c.distinct, expected);
  for (uint32_t& k : c.corners) {
    const int32_t v = static_cast<int32_t>(k);
    k = c.table.Find({v, c.pattern_t ? v : -1, c.pattern_n ? v : -1}, c.distinct);
  }
  c.store = CornerStore::kShared;
}

void ToRaw(Chunk& c) {
  c.raw.reserve(c.corners.size() + 64);
  for (uint32_t k : c.corners) {
    if (c.store == CornerStore::kShared) {
      c.raw.push_back(c.distinct[k]);
    } else {
      const int32_t v = static_cast<int32_t>(k);
      c.raw.push_back({v, c.pattern_t ? v : -1, c.pattern_n ? v : -1});
    }
  }
  Free(c.corners);
  Free(c.distinct);
  c.table.Release();
  c.store = CornerStore::kRaw;
}

inline bool DirectFits(Chunk& c, const Corner& k) {
  if (!c.pattern_set) {
    c.pattern_set = true;
    c.pattern_t = k.t >= 0;
    c.pattern_n = k.n >= 0;
  }
  return (c.pattern_t ? k.t == k.v : k.t < 0) && (c.pattern_n ? k.n == k.v : k.n < 0);
}

// One resolved corner; `relative` marks fields that still wait for the
// chunk's offsets (bit per field: v, t, n).
void AddCorner(Chunk& c, const Corner& k, unsigned relative) {
  if (relative != 0) {
    if (c.store != CornerStore::kRaw) ToRaw(c);
    const uint32_t index = static_cast<uint32_t>(c.raw.size());
    for (uint32_t f = 0; f < 3; ++f)
      if (relative & (1u << f)) c.relative.push_back(index * 4 + f);
  }
  switch (c.store) {
    case CornerStore::kDirect:
      if (DirectFits(c, k)) {
        Append(c.corners, static_cast<uint32_t>(k.v));
        c.direct_max = std::max(c.direct_max, static_cast<uint32_t>(k.v) + 1);
        return;
      }
      ToShared(c);
      [[fallthrough]];
    case CornerStore::kShared:
      Append(c.corners, c.table.Find(k, c.distinct));
      return;
    case CornerStore::kRaw:
      c.raw.push_back(k);
      return;
  }
}

// Texture and normal indices past the known counts read as absent.
__attribute__((always_inline)) inline void ApplyLimits(Chunk& c, RawCorner& r, size_t corner) {
  if (r.t > c.limits.t) {
    r.t = 0;
    c.dropped_t.Add(corner);
  }
  if (r.n > c.limits.n) {
    r.n = 0;
    c.dropped_n.Add(corner);
  }
}

// --- Faces ---------------------------------------------------------------

// A triangle of positive indices, the face of nearly every scan.
__attribute__((always_inline)) inline void AddPositiveTriangle(Chunk& c, RawCorner (&r)[3]) {
  const size_t first = c.corner_count();
  for (int i = 0; i < 3; ++i) ApplyLimits(c, r[i], first + static_cast<size_t>(i));
  if (c.store == CornerStore::kDirect) {
    if (!c.pattern_set) {
      c.pattern_set = true;
      c.pattern_t = r[0].t != 0;
      c.pattern_n = r[0].n != 0;
    }
    bool fits = true;
    for (const RawCorner& k : r)
      fits &= k.t == (c.pattern_t ? k.v : 0) && k.n == (c.pattern_n ? k.v : 0);
    if (fits) {
      for (const RawCorner& k : r) {
        Append(c.corners, static_cast<uint32_t>(k.v - 1));
        c.direct_max = std::max(c.direct_max, static_cast<uint32_t>(k.v));
      }
      return;
    }
  }
  if (c.store == CornerStore::kShared) {
    for (const RawCorner& k : r)
      Append(c.corners, c.table.Find({static_cast<int32_t>(k.v - 1), static_cast<int32_t>(k.t - 1),
                                      static_cast<int32_t>(k.n - 1)},
                                     c.distinct));
    return;
  }
  for (const RawCorner& k : r)
    AddCorner(c, {static_cast<int32_t>(k.v - 1), static_cast<int32_t>(k.t - 1), static_cast<int32_t>(k.n - 1)},
              0);
}

// Resolves one index field of a polygon corner. Returns false when the
// index counts back past the first element.
inline bool Resolve(int64_t raw, size_t count, bool first_chunk, int32_t& out, unsigned& relative,
                    unsigned bit) {
  if (raw > 0) {
    out = static_cast<int32_t>(raw - 1);
    return true;
  }
  if (raw == 0) {
    out = -1;
    return true;
  }
  const int64_t local = static_cast<int64_t>(count) + raw;
  if (!first_chunk) {
    out = static_cast<int32_t>(local);
    relative |= bit;
    return true;
  }
  out = local >= 0 ? static_cast<int32_t>(local) : -1;
  return local >= 0;
}

thread_local std::vector<RawCorner> t_polygon;

// Any face: corners of every form, negative indices, polygons as triangle
// fans from their first corner. Returns the line's '\n'.
const char* ParsePolygon(Chunk& c, const char* p) {
  std::vector<RawCorner>& polygon = t_polygon;
  polygon.clear();
  while (true) {
    p = SkipSpaces(p);
    if (*p == '\n') break;
    RawCorner r;
    p = ParseCorner(p, r);
    if (!p) return Fail(c, LineError::kFace), nullptr;
    if (r.v == 0) return Fail(c, LineError::kZeroIndex), nullptr;
    if (std::max({r.v, r.t, r.n}) > INT32_MAX || std::min({r.v, r.t, r.n}) < INT32_MIN)
      return Fail(c, LineError::kFace), nullptr;
    polygon.push_back(r);
  }
  const size_t corners = polygon.size();
  if (corners < 3) return Fail(c, LineError::kFace), nullptr;
  if (c.corner_count() + 3 * (corners - 2) > kMaxCorners) return Fail(c, LineError::kTooManyCorners), nullptr;
  for (size_t k = 1; k + 1 < corners; ++k) {
    const size_t order[3] = {0, k, k + 1};
    for (size_t i : order) {
      RawCorner r = polygon[i];
      const size_t at = c.corner_count();
      if (r.t > 0 || r.n > 0) ApplyLimits(c, r, at);
      Corner resolved;
      unsigned relative = 0;
      // A position counting back past the first is marked, and reported
      // with the other position errors in the order of the file.
      if (!Resolve(r.v, c.v.size(), c.first, resolved.v, relative, 1)) resolved.v = -2;
      if (!Resolve(r.t, c.t.size(), c.first, resolved.t, relative, 2)) c.dropped_t.Add(at);
      if (!Resolve(r.n, c.n.size(), c.first, resolved.n, relative, 4)) c.dropped_n.Add(at);
      AddCorner(c, resolved, relative);
    }
  }
  return p;
}

// A triangle whose corners repeat their position index, in a chunk that
// keeps corners directly; null when the face is anything else.
__attribute__((always_inline)) inline const char* ParseRepeatedTriangle(Chunk& c, const char* p) {
  int64_t v[3];
  for (int64_t& k : v) {
    p = ParseRepeatedCorner(SkipBlanks(p), c.pattern_t, c.pattern_n, k);
    if (!p || (c.pattern_t && k > c.limits.t) || (c.pattern_n && k > c.limits.n)) return nullptr;
  }
  p = SkipSpaces(p);
  if (*p != '\n' || c.corners.size() + 3 > kMaxCorners) return nullptr;
  for (int64_t k : v) {
    Append(c.corners, static_cast<uint32_t>(k - 1));
    c.direct_max = std::max(c.direct_max, static_cast<uint32_t>(k));
  }
  return p;
}

// Returns the line's '\n', or null for a malformed face.
__attribute__((always_inline)) inline const char* ParseFace(Chunk& c, const char* p) {
  if (c.store == CornerStore::kDirect && c.pattern_set)
    if (const char* done = ParseRepeatedTriangle(c, p)) return done;
  RawCorner r[3];
  const char* q = p;
  for (RawCorner& k : r) {
    q = ParseCorner(SkipBlanks(q), k);
    if (!q || k.v <= 0 || k.t < 0 || k.n < 0 || k.v > INT32_MAX || k.t > INT32_MAX || k.n > INT32_MAX)
      return ParsePolygon(c, p);
  }
  q = SkipSpaces(q);
  if (*q != '\n') return ParsePolygon(c, p);
  if (c.corner_count() + 3 > kMaxCorners) return Fail(c, LineError::kTooManyCorners), nullptr;
  AddPositiveTriangle(c, r);
  return q;
}

// Parses whole lines from `p` to `end` (which follows a '\n'); false at the
// first malformed one.
bool ParseLines(Chunk& c, const char* p, const char* end) {
  while (p < end) {
    ++c.lines;
    p = SkipBlanks(p);
    const char k0 = p[0];
    if (k0 == '\n') {
      ++p;
      continue;
    }
    const char k1 = p[1];
    if (k0 == 'v') {
      if (IsBlank(k1)) {
        Vec3 v;
        const char* q = ParseFloats<3>(p + 2, &v.x);
        if (!q) return Fail(c, LineError::kPosition);
        Append(c.v, v);
        p = NextLine(q);
        continue;
      }
      if (k1 == 't') {
        Vec2 t;
        const char* q = ParseFloats<2>(p + 2, &t.x);
        if (!q) return Fail(c, LineError::kTexture);
        Append(c.t, t);
        p = NextLine(q);
        continue;
      }
      if (k1 == 'n') {
        Vec3 n;
        const char* q = ParseFloats<3>(p + 2, &n.x);
        if (!q) return Fail(c, LineError::kNormal);
        Append(c.n, n);
        p = NextLine(q);
        continue;
      }
    } else if (k0 == 'f' && IsBlank(k1)) {
      const char* q = ParseFace(c, p + 2);
      if (!q) return false;
      p = q + 1;
      continue;
    } else if ((k0 == 'g' || k0 == 'o') && IsBlank(k1)) {
      StoreName(c, p + 2, false);
    } else if (k0 == 'u' && std::strncmp(p, "usemtl", 6) == 0 && IsSpace(p[6]) && LineEnd(p) - p > 7) {
      StoreName(c, p + 7, true);
    } else if (k0 == 'l' && IsBlank(k1)) {
      ++c.line_elements;
    } else if (k0 == 'p' && IsBlank(k1)) {
      ++c.point_elements;
    }
    // Anything else (comments, mtllib, smoothing groups, curves) does not
    // change the mesh.
    p = NextLine(p);
  }
  return true;
}

}  // namespace

void ReserveChunk(Chunk& c) {
  const size_t bytes = static_cast<size_t>(c.end - c.begin) + c.tail_size;
  ReserveHuge(c.v, bytes / 96);
  ReserveHuge(c.t, bytes / 96);
  ReserveHuge(c.n, bytes / 96);
  ReserveHuge(c.corners, bytes / 16);
}

void ParseChunk(Chunk& c) {
  if (ParseLines(c, c.begin, c.end) && c.tail_text != nullptr) {
    // The last lines, copied so that reading ahead never leaves the buffer.
    c.tail.assign(c.tail_size + 1 + kReadAhead, '\0');
    if (c.tail_size > 0) std::memcpy(c.tail.data(), c.tail_text, c.tail_size);
    size_t size = c.tail_size;
    if (size > 0 && c.tail[size - 1] != '\n') c.tail[size++] = '\n';
    c.tail_lines = size;
    ParseLines(c, c.tail.data(), c.tail.data() + size);
  }
  c.table.Release();  // the corners are distinct now; later passes need no table
}

void ResolveRawCorners(Chunk& c, const Limits& limits) {
  // A negative index that counts back past the first element becomes -2:
  // -1 stays "not given".
  for (uint32_t r : c.relative) {
    Corner& k = c.raw[r / 4];
    const int field = static_cast<int>(r % 4);
    int32_t& value = field == 0 ? k.v : field == 1 ? k.t : k.n;
    const size_t offset = field == 0 ? c.v_offset : field == 1 ? c.t_offset : c.n_offset;
    const int64_t global = value + static_cast<int64_t>(offset);
    value = global < 0 ? -2 : static_cast<int32_t>(std::min<int64_t>(global, INT32_MAX));
  }
  Free(c.relative);
  // Texture and normal indices that name nothing read as absent; positions
  // are checked with the other chunks' afterwards.
  bool direct = true;
  const bool pattern_t = !c.raw.empty() && c.raw[0].t >= 0 && c.raw[0].t < limits.t;
  const bool pattern_n = !c.raw.empty() && c.raw[0].n >= 0 && c.raw[0].n < limits.n;
  for (size_t i = 0; i < c.raw.size(); ++i) {
    Corner& k = c.raw[i];
    if (k.t < -1 || k.t >= limits.t) {
      k.t = -1;
      c.dropped_t.Add(i);
    }
    if (k.n < -1 || k.n >= limits.n) {
      k.n = -1;
      c.dropped_n.Add(i);
    }
    direct &= (pattern_t ? k.t == k.v : k.t < 0) && (pattern_n ? k.n == k.v : k.n < 0);
  }
  std::vector<Corner> raw = std::move(c.raw);
  Free(c.raw);
  c.corners.clear();
  c.corners.reserve(raw.size());
  if (direct) {
    c.store = CornerStore::kDirect;
    c.pattern_set = !raw.empty();
    c.pattern_t = pattern_t;
    c.pattern_n = pattern_n;
    for (const Corner& k : raw) {
      c.corners.push_back(static_cast<uint32_t>(k.v));
      if (k.v >= 0) c.direct_max = std::max(c.direct_max, static_cast<uint32_t>(k.v) + 1);
      else c.direct_max = UINT32_MAX;  // counts back past the first: checked as out of range
    }
    return;
  }
  c.store = CornerStore::kShared;
  c.table.Reset(PositionsBound(c), raw.size() / 4);
  for (const Corner& k : raw) c.corners.push_back(c.table.Find(k, c.distinct));
  c.table.Release();
}

void ShareDirectCorners(Chunk& c) {
  if (c.store != CornerStore::kDirect) return;
  if (c.corners.empty()) {  // a chunk of elements only: no table to make
    c.store = CornerStore::kShared;
    return;
  }
  ToShared(c);
  c.table.Release();
}

CornerOrigin FindCorner(const Chunk& c, size_t corner) {
  CornerOrigin origin;
  size_t seen = 0, line = 0;
  auto scan = [&](const char* p, const char* end) {
    std::vector<RawCorner>& polygon = t_polygon;
    while (p < end) {
      ++line;
      const char* s = SkipBlanks(p);
      const char* line_end = LineEnd(s);
      p = line_end + 1;
      if (!(s[0] == 'f' && IsBlank(s[1]))) continue;
      polygon.clear();
      for (const char* q = s + 2;;) {
        q = SkipSpaces(q);
        if (*q == '\n') break;
        RawCorner r;
        q = ParseCorner(q, r);
        if (!q) break;
        polygon.push_back(r);
      }
      if (polygon.size() < 3) continue;
      const size_t count = 3 * (polygon.size() - 2);
      if (corner < seen + count) {
        const size_t local = corner - seen, triangle = local / 3, k = local % 3;
        const RawCorner& r = polygon[k == 0 ? 0 : triangle + k];
        origin = {line, r.v, r.t, r.n};
        return true;
      }
      seen += count;
    }
    return false;
  };
  if (scan(c.begin, c.end)) return origin;
  if (c.tail_lines > 0) scan(c.tail.data(), c.tail.data() + c.tail_lines);
  return origin;
}

}  // namespace platform::obj
