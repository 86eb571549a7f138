// Meshes the scene builders make themselves: round platforms for the
// avatar editor's stage.
#pragma once

#include <memory>

#include "platform/resource/mesh.h"

namespace sculptora::scenes {

// A closed cylinder standing on y = 0: its side, top and bottom caps, with
// normals and UVs (the caps mapped from above).
std::shared_ptr<platform::Mesh> CylinderMesh(float radius, float height, int around);

}  // namespace sculptora::scenes
