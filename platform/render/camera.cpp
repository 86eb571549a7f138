#include "platform/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine_core.h"
#include "platform/resource/texture.h"

namespace platform {

Camera* Camera::Main(EngineCore& core) {
  Camera* first = nullptr;
  std::vector<Camera*> cameras;
  core.scenes().CollectByRole(cameras);
  for (Camera* c : cameras) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->isMain) return c;
    if (!first) first = c;
  }
  return first;
}

namespace {

// How much of the lens's picture a view of `aspect` shows: the picture is
// scaled to cover the view, so one of the two factors is 1.
Vec2 CoverFactors(const CameraLens& lens, float aspect) {
  float picture = lens.width / lens.height;
  return aspect >= picture ? Vec2(1, picture / aspect) : Vec2(aspect / picture, 1);
}

}  // namespace

Mat4 Camera::ProjectionMatrix(float aspect) const {
  if (!lens || lens.value().width <= 0 || lens.value().height <= 0 || lens.value().fx <= 0 ||
      lens.value().fy <= 0)
    return glm::perspective(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
  // Pixels of the picture to the view's clip space, the picture covering
  // the view: x_ndc = (2 fx / W) / cover.x * x/z + offset, and so on.
  const CameraLens& l = *lens;
  Vec2 cover = CoverFactors(l, aspect);
  Mat4 p(0.0f);
  p[0][0] = 2 * l.fx / l.width / cover.x;
  p[1][1] = 2 * l.fy / l.height / cover.y;
  // Eye space looks along -z, so the principal point's offset enters with
  // the opposite sign of the depth.
  p[2][0] = -(2 * (l.cx + 0.5f) / l.width - 1) / cover.x;
  p[2][1] = (2 * (l.cy + 0.5f) / l.height - 1) / cover.y;
  p[2][2] = -(farClipPlane + nearClipPlane) / (farClipPlane - nearClipPlane);
  p[2][3] = -1;
  p[3][2] = -2 * farClipPlane * nearClipPlane / (farClipPlane - nearClipPlane);
  return p;
}

void Camera::BackgroundMapping(float aspect, Vec2& scale, Vec2& offset) const {
  Vec2 cover(1, 1);
  if (lens && lens->width > 0 && lens->height > 0)
    cover = CoverFactors(*lens, aspect);
  else if (backgroundTexture && backgroundTexture->height() > 0)
    cover = CoverFactors({static_cast<float>(backgroundTexture->width()),
                          static_cast<float>(backgroundTexture->height()), 1, 1, 0, 0},
                         aspect);
  scale = Vec2(0.5f * cover.x, -0.5f * cover.y);
  offset = Vec2(0.5f, 0.5f);
}

Mat4 Camera::ViewMatrix() const {
  // The scene looks along +Z; GL's eye space looks along -Z.
  return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * transform().worldToLocalMatrix();
}

Vec3 Camera::WorldToViewportPoint(Vec3 world, float aspect) const {
  Vec4 clip = ProjectionMatrix(aspect) * ViewMatrix() * Vec4(world, 1);
  Vec3 local = transform().InverseTransformPoint(world);
  if (clip.w == 0) return {0, 0, local.z};
  return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, local.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport, float aspect) const {
  // The point at distance viewport.z along the view through (x, y).
  Mat4 p = ProjectionMatrix(aspect);
  float ndc_x = viewport.x * 2 - 1, ndc_y = viewport.y * 2 - 1;
  // Inverting the projection's x and y rows at eye depth -z.
  float x = (ndc_x + p[2][0]) / p[0][0] * viewport.z;
  float y = (ndc_y + p[2][1]) / p[1][1] * viewport.z;
  return transform().TransformPoint({x, y, viewport.z});
}

}  // namespace platform
