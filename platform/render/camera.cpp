#include "platform/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine_core.h"

namespace platform {

Camera* Camera::Main(EngineCore& core) {
  Camera* first = nullptr;
  for (Camera* c : core.scenes().FindAll<Camera>()) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->isMain) return c;
    if (!first) first = c;
  }
  return first;
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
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
  float tan_half = std::tan(glm::radians(fieldOfView) * 0.5f);
  float x = (viewport.x * 2 - 1) * tan_half * aspect * viewport.z;
  float y = (viewport.y * 2 - 1) * tan_half * viewport.z;
  return transform().TransformPoint({x, y, viewport.z});
}

}  // namespace platform
