// Camera: renders the scene from its object's transform (looking along the
// object's forward axis, +Z) into its share of the frame, optionally
// through a full-screen material; and the scene's render settings: sky,
// fog and ambient light.
#pragma once

#include <memory>
#include <optional>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/resource/mesh.h"

namespace platform {

class EngineCore;

enum class CameraClear { kSkybox, kSolidColor, kDepthOnly, kNothing };

// A real camera's lens: its picture's size and pinhole intrinsics in pixels
// (rows from the top). A camera with a lens shows that picture filling the
// view (cropped to its aspect) instead of using fieldOfView.
struct CameraLens {
  float width = 0, height = 0;
  float fx = 0, fy = 0, cx = 0, cy = 0;
  bool operator==(const CameraLens&) const = default;
};

// A share of the frame, 0 ... 1 each way from the bottom-left corner.
struct ViewportRect {
  float x = 0, y = 0, width = 1, height = 1;
  bool operator==(const ViewportRect&) const = default;
};

class Camera : public ComponentBase<Camera> {
 public:
  Camera() { TakeRole(this); }  // found by role every frame
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  CameraClear clearFlags = CameraClear::kSkybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  float depth = 0;      // cameras draw in order of depth
  bool isMain = false;  // the scene's main camera
  std::optional<CameraLens> lens;
  // Drawn behind everything after the clear, filling the view as the lens's
  // picture does (cropped, never stretched): a camera feed.
  std::shared_ptr<Texture2D> backgroundTexture;
  // Where in the frame this camera draws (the whole frame by default).
  ViewportRect rect;
  // A full-screen material the camera's picture is drawn through before it
  // reaches the frame (its shader names the pass: "PostProcess/Copy",
  // "PostProcess/Vignette"); none draws straight into the frame.
  std::shared_ptr<Material> postProcess;

  // The main camera: the first live one marked main, else the first live one.
  static Camera* Main(EngineCore& core);
  // Projection and view for a target of this aspect (GL clip space).
  Mat4 ProjectionMatrix(float aspect) const;
  Mat4 ViewMatrix() const;
  // A world point's place in the viewport (0..1 each way, bottom-left
  // origin) and its depth along the view, for the given aspect.
  Vec3 WorldToViewportPoint(Vec3 world, float aspect) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport, float aspect) const;
  // Where a view of this aspect samples the background picture: texture
  // coordinates (rows from the top) = offset + ndc * scale, per axis.
  void BackgroundMapping(float aspect, Vec2& scale, Vec2& offset) const;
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
