// The OBJ mesh reader: Wavefront OBJ text into meshes, for scanned figures
// that run to millions of triangles. It reads positions, texture coordinates
// and normals, polygon faces (turned into triangle fans, with negative
// indices), groups and objects ("g", "o") and materials ("usemtl"), with
// 32-bit indices; large files are parsed on several cores, straight from a
// mapped file or from bytes already in memory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/resource/mesh.h"

namespace platform {

class EngineCore;
class GameObject;
class MappedFile;

struct ObjGroup {
  std::string name;
  std::shared_ptr<Mesh> mesh;                 // one sub-mesh per material
  std::vector<std::string> material_names;  // parallel to the sub-meshes
};

struct ObjModel {
  std::vector<ObjGroup> groups;  // in the order they first appear
  // Why the text is not a usable OBJ mesh, as a sentence that names the
  // line where there is one; empty when it is.
  std::string error;
  // What was read other than the file says (an index that names nothing).
  std::vector<std::string> warnings;
  bool ok() const { return error.empty(); }
};

struct ObjReadOptions {
  // 0: as many workers as the process may use and the size is worth;
  // n: exactly n (for tests and benchmarks).
  int threads = 0;
};

// Vertices: when every corner's texture and normal index equals its
// position index, or is absent in every corner (as scans are written),
// vertex i is position i and all positions are kept; otherwise there is a
// vertex per distinct (position, texture, normal) triple, in the order of
// first use.
ObjModel ReadObj(const char* text, size_t size, const ObjReadOptions& options = {});
// The same, read from a mapped file: a file that shrinks while it is read
// gives an error, not a crash.
ObjModel ReadObj(const MappedFile& file, const ObjReadOptions& options = {});
ObjModel ReadObjFile(const std::filesystem::path& path, const ObjReadOptions& options = {});

// A scene object named `name` with one child per group, each with a mesh
// renderer (one material per sub-mesh); null, with a line in the log, when
// the text is not an OBJ mesh. Warnings go to the log too.
GameObject* LoadObjObject(EngineCore& engine, const char* text, size_t size, const std::string& name,
                          GameObject* parent = nullptr);

// The scene object LoadObjObject makes, from a model already read (for a
// model read off the main thread); null for a model with an error. The
// model's warnings go to the log.
GameObject* MakeObjObject(EngineCore& engine, const ObjModel& model, const std::string& name,
                          GameObject* parent = nullptr);

}  // namespace platform
