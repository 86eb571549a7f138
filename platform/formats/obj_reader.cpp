// Reading in three passes:
//   1. the text is cut into chunks at line ends and each chunk is parsed on
//      its own thread into local arrays (vertices, triangle corners, group
//      and material switches);
//   2. per-chunk offsets turn local and negative indices into global ones,
//      and every index is checked;
//   3. corners become vertices: directly when each corner uses the same
//      index for position, texture coordinate and normal (as scans do),
//      otherwise through a hash of the (position, uv, normal) triples.
#include "platform/formats/obj_reader.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/core/engine_core.h"

namespace platform {

namespace {

constexpr size_t kBytesPerThread = 4u << 20;

struct Corner {
  int32_t v, t, n;  // 0-based; -1: not given
};

struct Switch {
  uint32_t triangle;  // first triangle (of the chunk) it applies to
  bool material;      // a material switch, else a group switch
  std::string name;
};

struct Chunk {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::vector<Vec3> v;
  std::vector<Vec2> t;
  std::vector<Vec3> n;
  std::vector<Corner> corners;  // three per triangle
  std::vector<Switch> switches;
  std::vector<uint32_t> relative;  // corner * 4 + field of negative indices
  size_t lines = 0;
  size_t error_line = 0;  // within the chunk, 1-based
  std::string error;
  // After pass 2.
  size_t v_offset = 0, t_offset = 0, n_offset = 0, triangle_offset = 0;
};

// The parsing functions below read up to a line's '\n' without checking
// for the end of the buffer: every line they see ends in '\n' (a last line
// without one is copied and given one first).

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline const char* SkipSpaces(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

const double kNegPow10[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                            1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                            1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Decimal numbers as OBJ writers print them ("-0.123456", "12", "1.5e-3").
// Plain decimals with up to 19 digits are read into an integer and scaled
// once; anything else goes to the standard parser.
inline const char* ParseFloat(const char* p, const char* line_end, float& out) {
  const char* start = p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  while (IsDigit(*p)) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    ++digits;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
      ++digits;
      ++fraction;
    }
  }
  if (digits == 0) return nullptr;
  if (digits > 19 || fraction > 22 || *p == 'e' || *p == 'E') {
    auto r = std::from_chars(start + (*start == '+'), line_end, out);
    return r.ec == std::errc() ? r.ptr : nullptr;
  }
  // A multiply by the (rounded) power of ten: within one unit in the last
  // place of the double, far finer than the float it becomes.
  double value = static_cast<double>(mantissa) * kNegPow10[fraction];
  out = static_cast<float>(negative ? -value : value);
  return p;
}

inline const char* ParseInt(const char* p, int64_t& out) {
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!IsDigit(*p)) return nullptr;
  int64_t value = 0;
  int digits = 0;
  while (IsDigit(*p) && digits++ < 12) value = value * 10 + (*p++ - '0');
  if (IsDigit(*p)) return nullptr;  // far too large for an index
  out = negative ? -value : value;
  return p;
}

template <int N>
const char* ParseFloats(const char* p, const char* line_end, float* out) {
  for (int i = 0; i < N; ++i) {
    p = SkipSpaces(p);
    p = ParseFloat(p, line_end, out[i]);
    if (!p) return nullptr;
  }
  return p;
}

std::string RestOfLine(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  const char* e = end;
  while (e > p && IsSpace(e[-1])) --e;
  return std::string(p, e);
}

// Resolves one face index: positive ones are 1-based, negative ones count
// back from the elements read so far.
inline bool ResolveIndex(int64_t raw, size_t local_count, int32_t& out, bool& relative) {
  if (raw > 0) {
    if (raw > INT32_MAX) return false;
    out = static_cast<int32_t>(raw - 1);
    relative = false;
    return true;
  }
  if (raw == 0) return false;
  int64_t local = static_cast<int64_t>(local_count) + raw;
  if (local < INT32_MIN) return false;
  out = static_cast<int32_t>(local);
  relative = true;
  return true;
}

// Face indices as written: n, n/t, n//m or n/t/m, each possibly negative.
inline const char* ParseCorner(const char* p, int64_t raw[3]) {
  raw[1] = raw[2] = 0;  // 0: not given
  p = ParseInt(p, raw[0]);
  if (!p) return nullptr;
  if (*p == '/') {
    ++p;
    if (*p != '/') {
      p = ParseInt(p, raw[1]);
      if (!p) return nullptr;
    }
    if (*p == '/') {
      p = ParseInt(p + 1, raw[2]);
      if (!p) return nullptr;
    }
  }
  return IsSpace(*p) || *p == '\n' ? p : nullptr;
}

// A triangle of positive indices, the face of nearly every scan; null when
// the face is anything else.
inline const char* ParsePlainTriangle(Chunk& c, const char* p) {
  Corner tri[3];
  for (Corner& k : tri) {
    while (*p == ' ' || *p == '\t') ++p;
    int64_t raw[3];
    p = ParseCorner(p, raw);
    if (!p || raw[0] <= 0 || raw[1] < 0 || raw[2] < 0 || raw[0] > INT32_MAX || raw[1] > INT32_MAX ||
        raw[2] > INT32_MAX)
      return nullptr;
    k = {static_cast<int32_t>(raw[0] - 1), static_cast<int32_t>(raw[1] - 1), static_cast<int32_t>(raw[2] - 1)};
  }
  while (IsSpace(*p)) ++p;
  if (*p != '\n') return nullptr;
  c.corners.push_back(tri[0]);
  c.corners.push_back(tri[1]);
  c.corners.push_back(tri[2]);
  return p;
}

// Returns the line's '\n', or null for a malformed face.
const char* ParseFace(Chunk& c, const char* p) {
  if (const char* done = ParsePlainTriangle(c, p)) return done;
  // The polygon's corners, then its fan of triangles.
  thread_local std::vector<Corner> polygon;
  thread_local std::vector<uint8_t> polygon_relative;  // bit per field
  polygon.clear();
  polygon_relative.clear();
  bool any_relative = false;
  const size_t counts[3] = {c.v.size(), c.t.size(), c.n.size()};
  while (true) {
    while (IsSpace(*p)) ++p;
    if (*p == '\n') break;
    int64_t raw[3];
    p = ParseCorner(p, raw);
    if (!p) return nullptr;
    Corner corner{-1, -1, -1};
    int32_t* fields[3] = {&corner.v, &corner.t, &corner.n};
    uint8_t relative = 0;
    for (int f = 0; f < 3; ++f) {
      if (raw[f] == 0) {
        if (f == 0) return nullptr;  // a position index is required, and 0 is none
        continue;
      }
      bool rel = false;
      if (!ResolveIndex(raw[f], counts[f], *fields[f], rel)) return nullptr;
      if (rel) relative |= static_cast<uint8_t>(1u << f);
    }
    any_relative |= relative != 0;
    polygon.push_back(corner);
    polygon_relative.push_back(relative);
  }
  const size_t n = polygon.size();
  if (n < 3) return nullptr;
  for (size_t k = 1; k + 1 < n; ++k) {
    const size_t order[3] = {0, k, k + 1};
    for (size_t i : order) {
      if (any_relative && polygon_relative[i]) {
        uint32_t index = static_cast<uint32_t>(c.corners.size());
        for (uint32_t f = 0; f < 3; ++f)
          if (polygon_relative[i] & (1u << f)) c.relative.push_back(index * 4 + f);
      }
      c.corners.push_back(polygon[i]);
    }
  }
  return p;
}

// Parses one line that ends in '\n'; returns false when it is malformed.
inline bool ParseLine(Chunk& c, const char* s, const char* line_end) {
  s = SkipSpaces(s);
  const char k0 = s[0];
  if (k0 == '\n' || k0 == '\r' || k0 == '#') return true;
  const char k1 = s[1];
  const char* done = s;
  if (k0 == 'v' && (k1 == ' ' || k1 == '\t')) {
    Vec3 v;
    done = ParseFloats<3>(s + 2, line_end, &v.x);
    c.v.push_back(v);
  } else if (k0 == 'v' && k1 == 't') {
    Vec2 t;
    done = ParseFloats<2>(s + 2, line_end, &t.x);
    c.t.push_back(t);
  } else if (k0 == 'v' && k1 == 'n') {
    Vec3 n;
    done = ParseFloats<3>(s + 2, line_end, &n.x);
    c.n.push_back(n);
  } else if (k0 == 'f' && (k1 == ' ' || k1 == '\t')) {
    done = ParseFace(c, s + 2);
  } else if ((k0 == 'g' || k0 == 'o') && (k1 == ' ' || k1 == '\t')) {
    c.switches.push_back({static_cast<uint32_t>(c.corners.size() / 3), false, RestOfLine(s + 2, line_end)});
  } else if (line_end - s > 7 && std::strncmp(s, "usemtl", 6) == 0 && IsSpace(s[6])) {
    c.switches.push_back({static_cast<uint32_t>(c.corners.size() / 3), true, RestOfLine(s + 7, line_end)});
  }
  // Anything else (mtllib, smoothing groups, lines, curves) does not change
  // the mesh.
  return done != nullptr;
}

void ParseChunk(Chunk& c) {
  // Room for what a typical scan holds, so that the arrays rarely move; the
  // reservation costs address space only until it is written.
  size_t bytes = static_cast<size_t>(c.end - c.begin);
  c.v.reserve(bytes / 96);
  c.t.reserve(bytes / 96);
  c.n.reserve(bytes / 96);
  c.corners.reserve(bytes / 12);
  const char* p = c.begin;
  std::string last_line;
  while (p < c.end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(c.end - p)));
    const char* next;
    if (line_end) {
      next = line_end + 1;
    } else {
      last_line.assign(p, c.end);
      last_line.push_back('\n');
      p = last_line.data();
      line_end = p + last_line.size() - 1;
      next = c.end;
    }
    ++c.lines;
    if (!ParseLine(c, p, line_end)) {
      const char* s = SkipSpaces(p);
      c.error = "a malformed \"" + std::string(s, std::min<size_t>(2, static_cast<size_t>(line_end - s))) + "\" line";
      c.error_line = c.lines;
      return;
    }
    p = next;
  }
}

std::vector<Chunk> CutChunks(const char* text, size_t size, int threads) {
  std::vector<Chunk> chunks(static_cast<size_t>(threads));
  const char* end = text + size;
  const char* p = text;
  for (int i = 0; i < threads; ++i) {
    Chunk& c = chunks[static_cast<size_t>(i)];
    c.begin = p;
    if (i == threads - 1) {
      c.end = end;
    } else {
      const char* cut = text + size * static_cast<size_t>(i + 1) / static_cast<size_t>(threads);
      cut = std::max(cut, p);
      const char* nl = static_cast<const char*>(std::memchr(cut, '\n', static_cast<size_t>(end - cut)));
      c.end = nl ? nl + 1 : end;
    }
    p = c.end;
  }
  return chunks;
}

template <class F>
void ForEachChunk(std::vector<Chunk>& chunks, F&& f) {
  if (chunks.size() == 1) {
    f(chunks[0], 0);
    return;
  }
  std::vector<std::thread> workers;
  for (size_t i = 1; i < chunks.size(); ++i) workers.emplace_back([&, i] { f(chunks[i], i); });
  f(chunks[0], 0);
  for (auto& w : workers) w.join();
}

struct TripleHash {
  size_t operator()(const Corner& c) const {
    uint64_t h = static_cast<uint32_t>(c.v) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(c.t)) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(c.n)) + 0x165667B19E3779F9ull) * 0x27D4EB2F165667C5ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
struct TripleEq {
  bool operator()(const Corner& a, const Corner& b) const { return a.v == b.v && a.t == b.t && a.n == b.n; }
};

}  // namespace

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

ObjModel ReadObj(const char* text, size_t size, const ObjReadOptions& options) {
  ObjModel model;
  int threads = options.threads > 0 ? options.threads : UsableCores();
  threads = static_cast<int>(std::clamp<size_t>(size / kBytesPerThread, 1, static_cast<size_t>(std::min(threads, 16))));

  // Pass 1.
  std::vector<Chunk> chunks = CutChunks(text, size, threads);
  ForEachChunk(chunks, [](Chunk& c, size_t) { ParseChunk(c); });
  size_t lines_before = 0;
  for (const Chunk& c : chunks) {
    if (!c.error.empty()) {
      model.error = "not an OBJ mesh: " + c.error + " at line " + std::to_string(lines_before + c.error_line);
      return model;
    }
    lines_before += c.lines;
  }

  // Pass 2.
  size_t nv = 0, nt = 0, nn = 0, ntri = 0;
  for (Chunk& c : chunks) {
    c.v_offset = nv, c.t_offset = nt, c.n_offset = nn, c.triangle_offset = ntri;
    nv += c.v.size(), nt += c.t.size(), nn += c.n.size(), ntri += c.corners.size() / 3;
  }
  if (nv == 0 || ntri == 0) {
    model.error = "not an OBJ mesh: it has no vertices or no faces";
    return model;
  }
  if (nv > INT32_MAX || ntri > (1u << 30)) {
    model.error = "the OBJ mesh is too large";
    return model;
  }
  std::vector<char> bad(chunks.size(), 0), direct(chunks.size(), 1), has_t(chunks.size(), 0),
      has_n(chunks.size(), 0), lacks_t(chunks.size(), 0), lacks_n(chunks.size(), 0);
  // Each thread sums up in locals and writes its flags once: flags written
  // per corner would share cache lines between the threads.
  ForEachChunk(chunks, [&](Chunk& c, size_t i) {
    for (uint32_t r : c.relative) {
      Corner& k = c.corners[r / 4];
      int field = static_cast<int>(r % 4);
      int32_t& value = field == 0 ? k.v : field == 1 ? k.t : k.n;
      size_t offset = field == 0 ? c.v_offset : field == 1 ? c.t_offset : c.n_offset;
      value = static_cast<int32_t>(value + static_cast<int64_t>(offset));
    }
    bool t_seen = false, t_missing = false, n_seen = false, n_missing = false, same = true;
    for (const Corner& k : c.corners) {
      if (k.v < 0 || static_cast<size_t>(k.v) >= nv || k.t >= static_cast<int64_t>(nt) ||
          k.n >= static_cast<int64_t>(nn) || k.t < -1 || k.n < -1) {
        bad[i] = 1;
        return;
      }
      t_seen |= k.t >= 0;
      t_missing |= k.t < 0;
      n_seen |= k.n >= 0;
      n_missing |= k.n < 0;
      same &= (k.t < 0 || k.t == k.v) && (k.n < 0 || k.n == k.v);
    }
    has_t[i] = t_seen, lacks_t[i] = t_missing, has_n[i] = n_seen, lacks_n[i] = n_missing;
    direct[i] = same;
  });
  for (char b : bad)
    if (b) {
      model.error = "the OBJ mesh has a face that refers to a vertex it does not have";
      return model;
    }
  bool any_t = std::any_of(has_t.begin(), has_t.end(), [](char x) { return x; });
  bool any_n = std::any_of(has_n.begin(), has_n.end(), [](char x) { return x; });
  bool all_t = !std::any_of(lacks_t.begin(), lacks_t.end(), [](char x) { return x; });
  bool all_n = !std::any_of(lacks_n.begin(), lacks_n.end(), [](char x) { return x; });
  bool use_direct = std::all_of(direct.begin(), direct.end(), [](char x) { return x; }) &&
                    (!any_t || all_t) && (!any_n || all_n);

  // Pass 3: unified vertices, and each corner's vertex.
  std::vector<Vec3> positions, normals, all_n_data;
  std::vector<Vec2> uvs, all_t_data;
  std::vector<uint32_t> corner_vertex(ntri * 3);
  if (chunks.size() == 1) {
    // One chunk: its arrays are the file's arrays.
    positions = std::move(chunks[0].v);
    all_t_data = std::move(chunks[0].t);
    all_n_data = std::move(chunks[0].n);
  } else {
    positions.resize(nv);
    if (any_n) all_n_data.resize(nn);
    if (any_t) all_t_data.resize(nt);
    ForEachChunk(chunks, [&](Chunk& c, size_t) {
      std::copy(c.v.begin(), c.v.end(), positions.begin() + static_cast<ptrdiff_t>(c.v_offset));
      if (any_n) std::copy(c.n.begin(), c.n.end(), all_n_data.begin() + static_cast<ptrdiff_t>(c.n_offset));
      if (any_t) std::copy(c.t.begin(), c.t.end(), all_t_data.begin() + static_cast<ptrdiff_t>(c.t_offset));
      c.v = {}, c.t = {}, c.n = {};
    });
  }

  if (use_direct) {
    ForEachChunk(chunks, [&](Chunk& c, size_t) {
      uint32_t* out = corner_vertex.data() + c.triangle_offset * 3;
      for (size_t k = 0; k < c.corners.size(); ++k) out[k] = static_cast<uint32_t>(c.corners[k].v);
    });
    // Vertex i takes uv i and normal i; the arrays are cut or padded to fit.
    if (any_t) {
      uvs = std::move(all_t_data);
      uvs.resize(nv, Vec2(0, 0));
    }
    if (any_n) {
      normals = std::move(all_n_data);
      normals.resize(nv, Vec3(0, 1, 0));
    }
  } else {
    std::unordered_map<Corner, uint32_t, TripleHash, TripleEq> unique;
    unique.reserve(nv * 2);
    std::vector<Vec3> out_p, out_n;
    std::vector<Vec2> out_t;
    out_p.reserve(nv);
    for (const Chunk& c : chunks) {
      uint32_t* out = corner_vertex.data() + c.triangle_offset * 3;
      for (size_t k = 0; k < c.corners.size(); ++k) {
        const Corner& key = c.corners[k];
        auto [it, inserted] = unique.try_emplace(key, static_cast<uint32_t>(out_p.size()));
        if (inserted) {
          out_p.push_back(positions[static_cast<size_t>(key.v)]);
          if (any_t) out_t.push_back(key.t >= 0 ? all_t_data[static_cast<size_t>(key.t)] : Vec2(0, 0));
          if (any_n) out_n.push_back(key.n >= 0 ? all_n_data[static_cast<size_t>(key.n)] : Vec3(0, 1, 0));
        }
        out[k] = it->second;
      }
    }
    positions = std::move(out_p);
    uvs = std::move(out_t);
    normals = std::move(out_n);
  }
  for (Chunk& c : chunks) c.corners.clear(), c.corners.shrink_to_fit();

  // Groups and materials: runs of triangles, in the order of the file.
  struct Run {
    size_t first_triangle;
    int group;
    std::string material;
  };
  std::vector<Run> runs;
  std::map<std::string, int> group_index;
  std::vector<std::string> group_names;
  auto group_of = [&](const std::string& name) {
    auto [it, inserted] = group_index.try_emplace(name, static_cast<int>(group_names.size()));
    if (inserted) group_names.push_back(name);
    return it->second;
  };
  int group = -1;
  std::string material;
  for (const Chunk& c : chunks)
    for (const Switch& s : c.switches) {
      size_t at = c.triangle_offset + s.triangle;
      if (s.material) material = s.name;
      else group = group_of(s.name.empty() ? "default" : s.name);
      runs.push_back({at, group, material});
    }
  if (runs.empty() || runs.front().first_triangle > 0) runs.insert(runs.begin(), {0, -1, ""});
  // Triangles before any group belong to "default".
  for (Run& r : runs)
    if (r.group < 0) r.group = group_of("default");

  const size_t groups = group_names.size();
  model.groups.resize(groups);
  std::vector<std::map<std::string, size_t>> material_slot(groups);
  for (size_t g = 0; g < groups; ++g) {
    model.groups[g].name = group_names[g];
    model.groups[g].mesh = std::make_shared<Mesh>();
    model.groups[g].mesh->name = group_names[g];
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    size_t begin = runs[r].first_triangle;
    size_t end = r + 1 < runs.size() ? runs[r + 1].first_triangle : ntri;
    if (end <= begin) continue;
    auto& g = model.groups[static_cast<size_t>(runs[r].group)];
    auto [slot, inserted] = material_slot[static_cast<size_t>(runs[r].group)].try_emplace(
        runs[r].material, g.mesh->submeshes.size());
    if (inserted) {
      g.mesh->submeshes.emplace_back();
      g.material_names.push_back(runs[r].material);
    }
    auto& indices = g.mesh->submeshes[slot->second];
    if (begin == 0 && end == ntri) {
      indices = std::move(corner_vertex);  // the whole file is one run
      break;
    }
    indices.insert(indices.end(), corner_vertex.begin() + static_cast<ptrdiff_t>(begin * 3),
                   corner_vertex.begin() + static_cast<ptrdiff_t>(end * 3));
  }
  std::erase_if(model.groups, [](const ObjGroup& g) { return g.mesh->submeshes.empty(); });

  if (model.groups.size() == 1) {
    Mesh& mesh = *model.groups[0].mesh;
    mesh.positions = std::move(positions);
    mesh.uvs = std::move(uvs);
    mesh.normals = std::move(normals);
  } else {
    // Each group keeps only the vertices its triangles use.
    std::vector<int32_t> local(positions.size(), -1);
    for (ObjGroup& g : model.groups) {
      Mesh& mesh = *g.mesh;
      std::vector<uint32_t> used;
      for (auto& indices : mesh.submeshes)
        for (uint32_t& i : indices) {
          if (local[i] < 0) {
            local[i] = static_cast<int32_t>(used.size());
            used.push_back(i);
          }
          i = static_cast<uint32_t>(local[i]);
        }
      for (uint32_t i : used) {
        mesh.positions.push_back(positions[i]);
        if (!uvs.empty()) mesh.uvs.push_back(uvs[i]);
        if (!normals.empty()) mesh.normals.push_back(normals[i]);
        local[i] = -1;
      }
    }
  }
  for (ObjGroup& g : model.groups) {
    Mesh& mesh = *g.mesh;
    if (mesh.normals.size() != mesh.positions.size()) mesh.ComputeNormals();
    if (mesh.uvs.size() != mesh.positions.size()) mesh.uvs.assign(mesh.positions.size(), Vec2(0, 0));
    mesh.MarkChanged();
  }
  return model;
}

GameObject* LoadObjObject(EngineCore& engine, const char* text, size_t size, const std::string& name,
                          GameObject* parent) {
  ObjModel model = ReadObj(text, size);
  if (!model.ok()) {
    engine.log().Error("OBJ reader: " + name + " is " + model.error);
    return nullptr;
  }
  return MakeObjObject(engine, model, name, parent);
}

GameObject* MakeObjObject(EngineCore& engine, const ObjModel& model, const std::string& name, GameObject* parent) {
  if (!model.ok()) return nullptr;
  GameObject* root = engine.CreateObject(name, parent);
  for (const ObjGroup& g : model.groups) {
    GameObject* child = engine.CreateObject(g.name, root);
    auto* renderer = child->AddComponent<MeshRenderer>();
    renderer->mesh = g.mesh;
    for (const std::string& m : g.material_names) {
      auto material = std::make_shared<Material>();
      material->name = m.empty() ? "default" : m;
      renderer->materials.push_back(material);
    }
  }
  return root;
}

}  // namespace platform
