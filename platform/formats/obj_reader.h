// The OBJ mesh reader: Wavefront OBJ text into meshes, for scanned figures
// that run to millions of triangles. It reads positions, texture coordinates
// and normals, polygon faces (turned into triangle fans, with negative
// indices), groups and objects ("g", "o") and materials ("usemtl"), with
// 32-bit indices; large files are parsed on several cores.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/resource/mesh.h"

namespace platform {

class EngineCore;
class GameObject;

struct ObjGroup {
  std::string name;
  std::shared_ptr<Mesh> mesh;                 // one sub-mesh per material
  std::vector<std::string> material_names;  // parallel to the sub-meshes
};

struct ObjModel {
  std::vector<ObjGroup> groups;  // in the order they first appear
  std::string error;             // set when the text is not a usable OBJ mesh
  bool ok() const { return error.empty(); }
};

struct ObjReadOptions {
  // 0: as many as the process may use (and the size is worth).
  int threads = 0;
};

ObjModel ReadObj(const char* text, size_t size, const ObjReadOptions& options = {});

// A scene object named `name` with one child per group, each with a mesh
// renderer (one material per sub-mesh); null, with a line in the log, when
// the text is not an OBJ mesh.
GameObject* LoadObjObject(EngineCore& engine, const char* text, size_t size, const std::string& name,
                          GameObject* parent = nullptr);

// The scene object LoadObjObject makes, from a model already read (for a
// model read off the main thread); null for a model with an error.
GameObject* MakeObjObject(EngineCore& engine, const ObjModel& model, const std::string& name,
                          GameObject* parent = nullptr);

// Threads this process may run on (its CPU affinity, not the machine's).
int UsableCores();

}  // namespace platform
