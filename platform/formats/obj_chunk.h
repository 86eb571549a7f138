// The OBJ reader's chunks: a run of whole lines of the text, parsed on one
// worker into the chunk's own arrays (pass 1), then joined with the other
// chunks' by the later passes. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/formats/obj_corner_table.h"

namespace platform::obj {

// How a chunk keeps its face corners (three per triangle, file order):
enum class CornerStore : uint8_t {
  // Each corner's texture and normal index equal its position index (or are
  // absent throughout the chunk): `corners` holds position indices. Scans
  // read this way, with no table at all.
  kDirect,
  // `corners` holds indices into `distinct`, the chunk's distinct corners
  // in the order first seen.
  kShared,
  // `raw` holds the corners as read, some with negative indices that wait
  // for the chunk's offsets (only chunks after the first need this).
  kRaw,
};

// A group ("g", "o") or material ("usemtl") switch before a triangle.
struct Switch {
  uint32_t triangle;  // first triangle (of the chunk) it applies to
  bool material;
  uint32_t name_begin, name_size;  // in Chunk::names
};

// A line that stops the read.
enum class LineError : uint8_t {
  kNone,
  kPosition,        // a "v" line without three numbers
  kTexture,         // "vt" without two
  kNormal,          // "vn" without three
  kFace,            // a face without three well-formed corners
  kZeroIndex,       // a face's position index is 0
  kTooManyCorners,  // more than a 32-bit index can count
};

// The file's counts of texture coordinates and normals, past which an
// index names nothing and the corner reads without it. Known only after a
// first read; until then (the defaults) nothing is dropped while parsing.
struct Limits {
  int64_t t = std::numeric_limits<int64_t>::max();
  int64_t n = std::numeric_limits<int64_t>::max();
};

// The first corner whose texture or normal index was dropped, and how many.
// Corners come in any order: while parsing, and when a chunk's negative
// indices are resolved afterwards.
struct Dropped {
  size_t count = 0;
  size_t first_corner = 0;  // in the chunk's corner order
  void Add(size_t corner) {
    if (count++ == 0 || corner < first_corner) first_corner = corner;
  }
};

struct Chunk {
  // The text: whole lines parsed in place, then (last chunk only) the
  // file's last lines, copied with a '\n' and padding after them.
  const char* begin = nullptr;
  const char* end = nullptr;
  const char* tail_text = nullptr;
  size_t tail_size = 0;
  std::string tail;       // the copy, padded
  size_t tail_lines = 0;  // the part of `tail` that holds lines
  bool first = false;     // the first chunk: its offsets are 0
  size_t text_size = 0;   // of the whole file: no valid index reaches size / 8
  Limits limits;

  // Elements, in the order of the file.
  std::vector<Vec3> v;
  std::vector<Vec2> t;
  std::vector<Vec3> n;

  // Faces.
  CornerStore store = CornerStore::kDirect;
  bool pattern_set = false;  // kDirect: whether corners carry t and n
  bool pattern_t = false, pattern_n = false;
  uint32_t direct_max = 0;  // kDirect: largest position index + 1
  std::vector<uint32_t> corners;
  std::vector<Corner> distinct;
  CornerTable table;
  std::vector<Corner> raw;
  std::vector<uint32_t> relative;  // kRaw: corner * 4 + field of negative indices
  size_t corner_count() const { return store == CornerStore::kRaw ? raw.size() : corners.size(); }
  size_t triangle_count() const { return corner_count() / 3; }
  Dropped dropped_t, dropped_n;

  std::vector<Switch> switches;
  std::string names;
  size_t line_elements = 0, point_elements = 0;

  size_t lines = 0;
  LineError error = LineError::kNone;
  size_t error_line = 0;  // within the chunk, 1-based
  bool cut_short = false;  // a mapped file shrank while this chunk was read

  // Pass 2: where the chunk's elements and triangles start in the file.
  size_t v_offset = 0, t_offset = 0, n_offset = 0, triangle_offset = 0;
};

// Room in the chunk's arrays for what its text typically holds, asked for
// before the workers start: changing the address space while they fault in
// fresh pages holds them up (measured).
void ReserveChunk(Chunk& c);

// Pass 1: the chunk's lines into its arrays; stops at the first bad line.
void ParseChunk(Chunk& c);

// Resolves a kRaw chunk's negative indices with its offsets, drops texture
// and normal indices past `limits`, and stores the corners as kDirect or
// kShared.
void ResolveRawCorners(Chunk& c, const Limits& limits);

// Turns a kDirect chunk into kShared (when another chunk's corners do not
// share their indices, the whole file is read the shared way).
void ShareDirectCorners(Chunk& c);

// Where a corner came from, found by reading the chunk's text again (for
// error texts only): its line within the chunk and its indices as written.
struct CornerOrigin {
  size_t line = 0;
  int64_t v = 0, t = 0, n = 0;
};
CornerOrigin FindCorner(const Chunk& c, size_t corner);

}  // namespace platform::obj
