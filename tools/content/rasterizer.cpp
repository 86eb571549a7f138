/*
 * Draws lit, textured triangles into an RGBA buffer on the CPU. The background gradient goes in
 * first; each triangle is then projected, scanned over its bounding box and tested against a depth
 * buffer, so the order of drawables matters only where depths tie. Surviving pixels interpolate uv
 * and normal, take a texel from Sample and are scaled by tint and light. The buffers are local to
 * Render, so nothing carries over between calls.
 */
#include "rasterizer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace content {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

namespace {

// Nearest-texel lookup that repeats outside 0..1: u = 1.25 and u = -0.75 both read at 0.25. v runs
// against the row order, so v = 0 gives height(), which the clamp brings back to the last row. A
// null texture yields white, leaving the tint to colour the surface.
Rgb Sample(const platform::Texture2D* t, Vec2 uv) {
  if (!t) return {1, 1, 1};
  float u = uv.x - std::floor(uv.x), v = uv.y - std::floor(uv.y);
  int x = std::clamp(static_cast<int>(u * t->width()), 0, t->width() - 1);
  int y = std::clamp(static_cast<int>((1 - v) * t->height()), 0, t->height() - 1);
  const uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * t->width() + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

}  // namespace

std::vector<uint8_t> Render(const std::vector<Drawable>& drawables, const Camera& camera, int width,
                            int height, Rgb sky_top, Rgb sky_bottom) {
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4);
  std::vector<float> depth(static_cast<size_t>(width) * height, std::numeric_limits<float>::max());
  for (int y = 0; y < height; ++y) {
    Rgb c = Mix(sky_top, sky_bottom, static_cast<float>(y) / height);
    for (int x = 0; x < width; ++x) StoreOpaque(&image[(static_cast<size_t>(y) * width + x) * 4], c);
  }
  // A right-handed look-at of a camera that looks along -Z in view space.
  platform::Mat4 view = glm::lookAt(camera.eye, camera.target, Vec3(0, 1, 0));
  platform::Mat4 proj = glm::perspective(glm::radians(camera.fov_degrees),
                                         static_cast<float>(width) / height, 0.05f, 200.0f);
  const Vec3 light = glm::normalize(Vec3(0.4f, 0.8f, 0.6f));
  for (const Drawable& d : drawables) {
    const platform::Mesh& mesh = *d.mesh;
    platform::Mat4 mvp = proj * view * d.model;
    // The inverse transpose keeps normals perpendicular to their surface when the model matrix
    // scales unevenly.
    glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
    std::vector<Vec4> clip(mesh.positions.size());
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = mvp * Vec4(mesh.positions[i], 1);
    for (const auto& indices : mesh.submeshes)
      for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t ids[3] = {indices[i], indices[i + 1], indices[i + 2]};
        Vec3 screen[3];
        float inv_w[3];
        bool behind = false;
        for (int k = 0; k < 3; ++k) {
          Vec4 c = clip[ids[k]];
          // One corner this close to the eye, or behind it, drops the whole triangle: there is no
          // clipping, and dividing by a w near or below zero would fling or mirror the corner
          // across the picture.
          if (c.w <= 0.05f) behind = true;
          inv_w[k] = 1 / c.w;
          screen[k] = {(c.x * inv_w[k] * 0.5f + 0.5f) * width, (1 - (c.y * inv_w[k] * 0.5f + 0.5f)) * height,
                       c.z * inv_w[k]};
        }
        if (behind) continue;
        // Twice the signed area. Dividing by it makes the weights positive inside for either
        // winding, so both sides of a triangle are drawn; slivers are skipped before that
        // division.
        float area = (screen[1].x - screen[0].x) * (screen[2].y - screen[0].y) -
                     (screen[2].x - screen[0].x) * (screen[1].y - screen[0].y);
        if (std::abs(area) < 1e-9f) continue;
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({screen[0].x, screen[1].x, screen[2].x}))));
        int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({screen[0].x, screen[1].x, screen[2].x}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({screen[0].y, screen[1].y, screen[2].y}))));
        int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({screen[0].y, screen[1].y, screen[2].y}))));
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float w0 = ((screen[1].x - px) * (screen[2].y - py) - (screen[2].x - px) * (screen[1].y - py)) / area;
            float w1 = ((screen[2].x - px) * (screen[0].y - py) - (screen[0].x - px) * (screen[2].y - py)) / area;
            float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // Depth after the divide by w is linear across the screen, so the plain weights serve
            // here, unlike for uv and normals.
            float z = w0 * screen[0].z + w1 * screen[1].z + w2 * screen[2].z;
            size_t at = static_cast<size_t>(y) * width + x;
            if (z >= depth[at]) continue;
            depth[at] = z;
            // Perspective-correct attributes.
            float a = w0 * inv_w[0], b = w1 * inv_w[1], c = w2 * inv_w[2], sum = a + b + c;
            // With w0 = w1 = 0.5 and corner w of 1 and 3, a and b go from 0.5 and 0.167 to 0.75
            // and 0.25: the nearer corner counts for more.
            a /= sum, b /= sum, c /= sum;
            Vec2 uv = mesh.uvs.empty() ? Vec2(0, 0)
                                       : mesh.uvs[ids[0]] * a + mesh.uvs[ids[1]] * b + mesh.uvs[ids[2]] * c;
            Vec3 n = mesh.normals.empty() ? Vec3(0, 1, 0)
                                          : mesh.normals[ids[0]] * a + mesh.normals[ids[1]] * b + mesh.normals[ids[2]] * c;
            n = glm::normalize(normal_matrix * n);
            float lambert = 0.35f + 0.65f * std::max(0.0f, glm::dot(n, light));
            Rgb colour = Sample(d.texture, uv);
            colour = {colour.r * d.tint.r * lambert, colour.g * d.tint.g * lambert, colour.b * d.tint.b * lambert};
            StoreOpaque(&image[at * 4], colour);
          }
      }
  }
  return image;
}

}  // namespace content
