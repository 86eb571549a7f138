// Simple meshes for the generator's environments and props.
#pragma once

#include <memory>

#include "platform/resource/mesh.h"

namespace content {

std::shared_ptr<platform::Mesh> Box(platform::Vec3 size);
// A vertical cylinder (or cone when the radii differ) standing on y = 0.
std::shared_ptr<platform::Mesh> Cylinder(float bottom_radius, float top_radius, float height, int around);
std::shared_ptr<platform::Mesh> Disc(float radius, int around, float uv_scale);
std::shared_ptr<platform::Mesh> Sphere(float radius, int around, int rings);
// A studio's curved back wall: floor sweeping up into a wall, `width` wide.
std::shared_ptr<platform::Mesh> Cyclorama(float width, float depth, float height, float bend, int steps);

}  // namespace content
