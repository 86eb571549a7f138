// A small software renderer for the generator's preview pictures: textured,
// lit triangles with a depth buffer, seen through a perspective camera.
#pragma once

#include <memory>
#include <vector>

#include "noise.h"
#include "platform/core/math.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace content {

struct Drawable {
  const platform::Mesh* mesh;
  const platform::Texture2D* texture;  // may be null
  Rgb tint{1, 1, 1};
  platform::Mat4 model{1.0f};
};

struct Camera {
  platform::Vec3 eye;
  platform::Vec3 target;
  float fov_degrees = 30;
};

// RGBA pixels, rows from the top, over a vertical gradient background.
std::vector<uint8_t> Render(const std::vector<Drawable>& drawables, const Camera& camera, int width,
                            int height, Rgb sky_top, Rgb sky_bottom);

}  // namespace content
