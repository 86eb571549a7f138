// The game level's own shapes, made in code as a scene file would carry
// them: the platform's tile, its diamond and its effect ring, the shadow
// disc, the background's mountains, and the night sky's stars.
#pragma once

#include <memory>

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
// both sides of the lane, the same for the same `seed`.
std::shared_ptr<platform::Mesh> MountainsMesh(unsigned seed);
// A flat rectangle in the XZ plane from (x0, z0) to (x1, z1).
std::shared_ptr<platform::Mesh> PlaneMesh(float x0, float z0, float x1, float z1);
// The night sky in longitude and latitude: deep blue fading to black at
// the horizon, with stars.
std::shared_ptr<platform::Texture2D> StarrySkyTexture();

}  // namespace sculptora::scenes
