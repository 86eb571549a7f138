// Camera: renders the scene from its object's transform (looking along the
// object's forward axis, +Z), and the scene's render settings: sky, fog and
// ambient light.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/resource/mesh.h"

namespace platform {

class EngineCore;

enum class CameraClear { kSkybox, kSolidColor, kDepthOnly, kNothing };

class Camera : public ComponentBase<Camera> {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  CameraClear clearFlags = CameraClear::kSkybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  float depth = 0;      // cameras draw in order of depth
  bool isMain = false;  // the scene's main camera

  // The main camera: the first live one marked main, else the first live one.
  static Camera* Main(EngineCore& core);
  // Projection and view for a target of this aspect (GL clip space).
  Mat4 ProjectionMatrix(float aspect) const;
  Mat4 ViewMatrix() const;
  // A world point's place in the viewport (0..1 each way, bottom-left
  // origin) and its depth along the view, for the given aspect.
  Vec3 WorldToViewportPoint(Vec3 world, float aspect) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport, float aspect) const;
};

struct RenderSettings {
  std::shared_ptr<Material> skybox;  // shader "Skybox": colour above, texture optional
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  bool fog = false;
  float fogStart = 20, fogEnd = 150;
  Color ambientSkyColor{0.45f, 0.45f, 0.5f, 1};
  Vec3 sunDirection{0.4f, 0.8f, -0.45f};  // towards the light
  Color sunColor{0.85f, 0.82f, 0.78f, 1};
};

}  // namespace platform
