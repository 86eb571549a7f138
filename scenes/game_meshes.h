// The game level's own shapes, made in code as a scene file would carry
// them: the platform's tile, its diamond and its effect ring, the shadow
// disc, the background's mountains, and the skies of day and night.
#pragma once

#include <memory>

#include "platform/core/math.h"

namespace platform {
class Mesh;
class Texture2D;
}  // namespace platform

namespace sculptora::scenes {

// A slab with bevelled edges, `width` x `depth`, its top face at y = 0.
std::shared_ptr<platform::Mesh> TileMesh(float width, float depth, float height, float bevel);
// A gem: a ring of facets between a point above and a point below.
std::shared_ptr<platform::Mesh> DiamondMesh(float radius, float height);
// A flat ring in the XZ plane.
std::shared_ptr<platform::Mesh> RingMesh(float inner, float outer, int segments);
// A flat disc in the XZ plane.
std::shared_ptr<platform::Mesh> DiscMesh(float radius, int segments);
// One background piece, 70 units long from z = 0: low-poly mountains on
// both sides of the lane from the lake's shore, the same for the same `seed`.
std::shared_ptr<platform::Mesh> MountainsMesh(unsigned seed);
// A sky picture in longitude and latitude for the level: the sky above
// the horizon, and below it the lake far under the lane, fogged towards
// the horizon as the lit surfaces are. Drawn into the sky, the lake costs
// no pixels of its own.
struct SkyLook {
  platform::Vec3 top, horizon;  // the sky, and the fog colour at the horizon
  platform::Vec3 lake;          // the lake as lit, before the fog
  float lake_depth;             // below the camera
  float fog_start, fog_end;
};
std::shared_ptr<platform::Texture2D> SkyTexture(const SkyLook& look, int stars = 0);

}  // namespace sculptora::scenes
