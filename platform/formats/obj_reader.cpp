// Reading an OBJ file, pass by pass (each a method of ObjRead, in order):
//   1. Parse       the text is cut into chunks of whole lines, a few per
//                  worker, and each is parsed into its own arrays
//                  (obj_chunk.cpp);
//   2. Count       per-chunk offsets make the chunks' indices global;
//                  negative indices that waited for them are resolved;
//   3. Check       every index is checked against the file's counts: a
//                  position that does not exist stops the read, a texture
//                  or normal index that names nothing is dropped from its
//                  corner (the chunks are parsed again knowing the counts);
//   4. Vertices    corners become vertices by the direct or the shared rule
//                  (obj_vertices.cpp);
//   5. Meshes      groups and materials cut the triangles into meshes, and
//                  missing normals are computed (obj_meshes.cpp).
// A pass frees what the passes after it do not need as soon as it ends.
#include "platform/formats/obj_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/engine_core.h"
#include "platform/core/mapped_file.h"
#include "platform/core/worker_group.h"
#include "platform/core/worker_pool.h"
#include "platform/formats/obj_chunk.h"
#include "platform/formats/obj_meshes.h"
#include "platform/formats/obj_text.h"
#include "platform/formats/obj_vertices.h"

namespace platform {

namespace {

using obj::Chunk;
using obj::CornerStore;

constexpr char kCutShort[] = "the file became shorter while it was read";
constexpr size_t kBytesPerWorker = 4u << 20;
constexpr int kMaxWorkers = 64;
// Several chunks per worker, handed out as workers finish: parts of a file
// differ in cost (faces with differing indices cost more than vertex lines).
constexpr int kChunksPerWorker = 2;
constexpr int kMaxChunks = kMaxWorkers * kChunksPerWorker;

std::string LineErrorText(obj::LineError error, size_t line) {
  std::string at = "line " + std::to_string(line) + ": ";
  switch (error) {
    case obj::LineError::kPosition: return at + "a position (\"v\") needs three numbers";
    case obj::LineError::kTexture: return at + "a texture coordinate (\"vt\") needs two numbers";
    case obj::LineError::kNormal: return at + "a normal (\"vn\") needs three numbers";
    case obj::LineError::kFace:
      return at + "a face (\"f\") needs three or more corners written as v, v/vt, v//vn or v/vt/vn";
    case obj::LineError::kZeroIndex: return at + "a face has the index 0; indices count from 1, or back from -1";
    case obj::LineError::kTooManyCorners: return at + "the mesh has more triangles than 32-bit indices can count";
    case obj::LineError::kNone: break;
  }
  return at + "unreadable";
}

// What an index check found in one chunk.
struct IndexCheck {
  bool bad_position = false;
  size_t bad_corner = 0;  // the first corner with a bad position index
  bool bad_t = false, bad_n = false;
};

class ObjRead {
 public:
  ObjRead(const char* text, size_t size, const MappedFile* file, const ObjReadOptions& options)
      : text_(text), size_(size), file_(file), workers_(WorkerCount(size, options)) {}

  ObjModel Run() {
    obj::Limits limits;
    if (!Parse(limits) || !Count()) return std::move(model_);
    switch (Check()) {
      case Checked::kFailed: return std::move(model_);
      case Checked::kGood: break;
      case Checked::kDropIndices:
        limits = {static_cast<int64_t>(totals_.t), static_cast<int64_t>(totals_.n)};
        if (!Parse(limits) || !Count()) return std::move(model_);
        switch (Check()) {
          case Checked::kFailed: return std::move(model_);
          case Checked::kGood: break;
          case Checked::kDropIndices:  // cannot happen: every such index was dropped while parsing
            Fail("the file's texture and normal indices could not be read");
            return std::move(model_);
        }
        break;
    }
    if (!Warn()) return std::move(model_);
    obj::Vertices vertices = BuildVertices();
    obj::Groups groups = obj::BuildGroups(chunks_, totals_.triangles, vertices);
    chunks_.clear();
    obj::FinishMeshes(groups);
    model_.groups = std::move(groups.groups);
    return std::move(model_);
  }

 private:
  static int WorkerCount(size_t size, const ObjReadOptions& options) {
    if (options.threads > 0) return std::min(options.threads, kMaxWorkers);
    const size_t worth = std::max<size_t>(1, size / kBytesPerWorker);
    return static_cast<int>(std::min<size_t>({worth, static_cast<size_t>(UsableCpuCount()), 16}));
  }

  // Runs step(chunk, index) for every chunk, each worker taking the next
  // chunk left as it finishes one.
  template <class Step>
  void ForEachChunk(Step&& step) {
    std::atomic<size_t> next{0};
    workers_.Run([&](int) {
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < chunks_.size();) step(chunks_[i], i);
    });
  }

  bool Fail(std::string error) {
    model_.error = std::move(error);
    return false;
  }

  // Runs `step` on the chunk's text, guarded when it is a mapped file; false
  // when the file was cut short under it.
  template <class Context>
  bool ReadText(void (*step)(void*), Context& context) const {
    if (!file_) {
      step(&context);
      return true;
    }
    return file_->ReadGuarded(step, &context);
  }

  // --- 1. Parse ----------------------------------------------------------

  // Where the chunks end in the text: found by reading it, so it runs as a
  // guarded step and keeps its results in plain fields.
  struct Cuts {
    const char* text;
    size_t size;
    int parts;
    // The last lines are parsed from a padded copy, so that reading ahead of
    // any line in place stays inside the text.
    size_t in_place = 0;
    size_t ends[kMaxChunks] = {};

    static void Find(void* self) {
      Cuts& c = *static_cast<Cuts*>(self);
      if (c.size > obj::kReadAhead) {
        const void* nl = memrchr(c.text, '\n', c.size - obj::kReadAhead);
        if (nl) c.in_place = static_cast<size_t>(static_cast<const char*>(nl) - c.text) + 1;
      }
      size_t begin = 0;
      for (int i = 0; i < c.parts; ++i) {
        size_t end = c.in_place;
        if (i < c.parts - 1) {
          const size_t cut = std::max(c.in_place * static_cast<size_t>(i + 1) / static_cast<size_t>(c.parts), begin);
          const void* nl = std::memchr(c.text + cut, '\n', c.in_place - cut);
          if (nl) end = static_cast<size_t>(static_cast<const char*>(nl) - c.text) + 1;
        }
        c.ends[i] = begin = end;
      }
    }
  };

  bool CutChunks(const obj::Limits& limits) {
    const int parts = workers_.size() == 1 ? 1 : workers_.size() * kChunksPerWorker;
    Cuts cuts{text_, size_, parts};
    if (!ReadText(&Cuts::Find, cuts)) return Fail(kCutShort);
    chunks_.clear();
    chunks_.resize(static_cast<size_t>(cuts.parts));
    size_t begin = 0;
    for (int i = 0; i < cuts.parts; ++i) {
      Chunk& c = chunks_[static_cast<size_t>(i)];
      c.first = i == 0;
      c.text_size = size_;
      c.limits = limits;
      c.begin = text_ + begin;
      c.end = text_ + cuts.ends[i];
      begin = cuts.ends[i];
    }
    Chunk& last = chunks_.back();
    last.tail_text = text_ + cuts.in_place;
    last.tail_size = size_ - cuts.in_place;
    return true;
  }

  bool Parse(const obj::Limits& limits) {
    if (!CutChunks(limits)) return false;
    for (Chunk& c : chunks_) obj::ReserveChunk(c);
    ForEachChunk([&](Chunk& c, size_t) {
      if (!ReadText([](void* chunk) { obj::ParseChunk(*static_cast<Chunk*>(chunk)); }, c)) c.cut_short = true;
      // What is left to do reads the text again only to word an error.
      if (file_) file_->Release(c.begin, c.end);
    });
    size_t lines_before = 0;
    for (const Chunk& c : chunks_) {
      if (c.cut_short) return Fail(kCutShort);
      if (c.error != obj::LineError::kNone)
        return Fail(LineErrorText(c.error, lines_before + c.error_line));
      lines_before += c.lines;
    }
    return true;
  }

  // --- 2. Count ----------------------------------------------------------

  bool Count() {
    totals_ = {};
    size_t line_elements = 0, point_elements = 0;
    for (Chunk& c : chunks_) {
      c.v_offset = totals_.v, c.t_offset = totals_.t, c.n_offset = totals_.n;
      c.triangle_offset = totals_.triangles;
      totals_.v += c.v.size(), totals_.t += c.t.size(), totals_.n += c.n.size();
      totals_.triangles += c.triangle_count();
      line_elements += c.line_elements, point_elements += c.point_elements;
    }
    if (totals_.triangles == 0) {
      if (line_elements > 0 || point_elements > 0) {
        const char* what = line_elements == 0 ? "points" : point_elements == 0 ? "lines" : "lines and points";
        return Fail(std::string("the file has ") + what + " but no faces; only faces are shown");
      }
      return Fail(totals_.v == 0 ? "the file has no vertices and no faces; it is not an OBJ mesh"
                                 : "the file has vertices but no faces");
    }
    if (totals_.v > INT32_MAX || totals_.t > INT32_MAX || totals_.n > INT32_MAX || totals_.triangles > (1u << 30))
      return Fail("the mesh is too large: " + std::to_string(totals_.v) + " positions and " +
                  std::to_string(totals_.triangles) + " triangles");
    const obj::Limits counts{static_cast<int64_t>(totals_.t), static_cast<int64_t>(totals_.n)};
    ForEachChunk([&](Chunk& c, size_t) {
      if (c.store == CornerStore::kRaw) obj::ResolveRawCorners(c, counts);
    });
    return true;
  }

  // --- 3. Check ----------------------------------------------------------

  enum class Checked { kGood, kFailed, kDropIndices };

  Checked Check() {
    std::vector<IndexCheck> checks(chunks_.size());
    const uint32_t nv = static_cast<uint32_t>(totals_.v);
    const int64_t nt = static_cast<int64_t>(totals_.t), nn = static_cast<int64_t>(totals_.n);
    ForEachChunk([&](const Chunk& c, size_t i) {
      IndexCheck& check = checks[i];
      if (c.store == CornerStore::kDirect) {
        if (c.direct_max > nv) {
          check.bad_position = true;
          check.bad_corner = static_cast<size_t>(
              std::find_if(c.corners.begin(), c.corners.end(), [nv](uint32_t v) { return v >= nv; }) -
              c.corners.begin());
        }
        check.bad_t = c.pattern_t && c.direct_max > nt;
        check.bad_n = c.pattern_n && c.direct_max > nn;
        return;
      }
      bool any_bad_position = false;
      for (const obj::Corner& k : c.distinct) {
        any_bad_position |= k.v < 0 || static_cast<uint32_t>(k.v) >= nv;
        check.bad_t |= k.t >= nt;
        check.bad_n |= k.n >= nn;
      }
      if (any_bad_position) {
        check.bad_position = true;
        for (size_t k = 0; k < c.corners.size(); ++k) {
          const obj::Corner& corner = c.distinct[c.corners[k]];
          if (corner.v < 0 || static_cast<uint32_t>(corner.v) >= nv) {
            check.bad_corner = k;
            break;
          }
        }
      }
    });
    for (size_t i = 0; i < chunks_.size(); ++i)
      if (checks[i].bad_position) {
        obj::CornerOrigin origin;
        if (!FindCorner(i, checks[i].bad_corner, origin)) return Checked::kFailed;
        Fail("line " + std::to_string(origin.line) + ": the face's position index " + std::to_string(origin.v) +
             (origin.v < 0 ? " counts back past the first position"
                           : " is past the last position (the file has " + std::to_string(totals_.v) + ")"));
        return Checked::kFailed;
      }
    for (const IndexCheck& check : checks)
      if (check.bad_t || check.bad_n) return Checked::kDropIndices;
    return Checked::kGood;
  }

  // The origin of corner `corner` of chunk `chunk`, with the line counted
  // from the start of the file; false (and the read failed) when the file
  // was cut short meanwhile.
  bool FindCorner(size_t chunk, size_t corner, obj::CornerOrigin& origin) {
    struct Context {
      const Chunk* chunk;
      size_t corner;
      obj::CornerOrigin origin;
    } context{&chunks_[chunk], corner, {}};
    if (!ReadText(
            [](void* p) {
              auto* c = static_cast<Context*>(p);
              c->origin = obj::FindCorner(*c->chunk, c->corner);
            },
            context))
      return Fail(kCutShort);
    for (size_t i = 0; i < chunk; ++i) context.origin.line += chunks_[i].lines;
    origin = context.origin;
    return true;
  }

  // One warning per kind of index dropped, naming the first.
  bool Warn() {
    auto warn = [&](obj::Dropped Chunk::*dropped, const char* kind, size_t count, bool texture) {
      size_t total = 0;
      for (const Chunk& c : chunks_) total += (c.*dropped).count;
      if (total == 0) return true;
      for (size_t i = 0; i < chunks_.size(); ++i) {
        if ((chunks_[i].*dropped).count == 0) continue;
        obj::CornerOrigin origin;
        if (!FindCorner(i, (chunks_[i].*dropped).first_corner, origin)) return false;
        model_.warnings.push_back("line " + std::to_string(origin.line) + ": the face's " + kind + " index " +
                                  std::to_string(texture ? origin.t : origin.n) + " does not exist (the file has " +
                                  std::to_string(count) + "); " + std::to_string(total) +
                                  (total == 1 ? " corner is" : " corners are") + " read without a " + kind);
        break;
      }
      return true;
    };
    return warn(&Chunk::dropped_t, "texture coordinate", totals_.t, true) &&
           warn(&Chunk::dropped_n, "normal", totals_.n, false);
  }

  // --- 4. Vertices -------------------------------------------------------

  obj::Vertices BuildVertices() {
    obj::Vertices vertices;
    // The direct rule holds when every chunk with faces keeps them directly,
    // all with the same texture and normal pattern.
    bool direct = true, pattern_known = false, with_t = false, with_n = false;
    for (const Chunk& c : chunks_) {
      if (c.corner_count() == 0) continue;
      if (c.store != CornerStore::kDirect || (pattern_known && (c.pattern_t != with_t || c.pattern_n != with_n))) {
        direct = false;
        break;
      }
      pattern_known = true;
      with_t = c.pattern_t, with_n = c.pattern_n;
    }
    if (direct) {
      obj::BuildDirectVertices(chunks_, totals_, with_t, with_n, workers_, vertices);
      return vertices;
    }
    ForEachChunk([](Chunk& c, size_t) { obj::ShareDirectCorners(c); });
    obj::BuildSharedVertices(chunks_, totals_, workers_, vertices);
    return vertices;
  }

  const char* text_;
  size_t size_;
  const MappedFile* file_;
  WorkerGroup workers_;
  std::vector<Chunk> chunks_;
  obj::Totals totals_;
  ObjModel model_;
};

}  // namespace

ObjModel ReadObj(const char* text, size_t size, const ObjReadOptions& options) {
  return ObjRead(text, size, nullptr, options).Run();
}

ObjModel ReadObj(const MappedFile& file, const ObjReadOptions& options) {
  return ObjRead(file.data(), file.size(), &file, options).Run();
}

ObjModel ReadObjFile(const std::filesystem::path& path, const ObjReadOptions& options) {
  std::string error;
  std::unique_ptr<MappedFile> file = MappedFile::Open(path, error);
  if (!file) {
    ObjModel model;
    model.error = error;
    return model;
  }
  return ReadObj(*file, options);
}

GameObject* LoadObjObject(EngineCore& engine, const char* text, size_t size, const std::string& name,
                          GameObject* parent) {
  ObjModel model = ReadObj(text, size);
  if (!model.ok()) {
    engine.log().Error("OBJ reader: cannot read " + name + ": " + model.error);
    return nullptr;
  }
  return MakeObjObject(engine, model, name, parent);
}

GameObject* MakeObjObject(EngineCore& engine, const ObjModel& model, const std::string& name, GameObject* parent) {
  if (!model.ok()) return nullptr;
  for (const std::string& warning : model.warnings) engine.log().Warning("OBJ reader: " + name + ": " + warning);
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
