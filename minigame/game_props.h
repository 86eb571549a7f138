// Small components of the game level's scenery:
//   ShadowFollower — keeps the shadow under the figure's root in X and Z
//     (after the tweens of each frame, so it never lags), at its own height;
//     it is no child of the figure, which leaves the scene with the holder;
//   SharedMaterial — puts one material, shared by every copy, on the
//     renderer of its object (a template copies a renderer's materials,
//     and the platforms must change colour together);
//   Spinner — turns its object about Y (the diamonds);
//   PointsDisplay — the run's points on screen while it is played.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace platform {
class Material;
class Text;
}  // namespace platform

namespace sculptora {

class ShadowFollower : public platform::ComponentBase<ShadowFollower> {
 public:
  platform::WeakRef<platform::GameObject>
      target;  // the figure's root; the game's player by default

  void OnEnabled() override;
  void OnDisabled() override;
  void Follow();

 private:
  int hook_ = 0;
};

class SharedMaterial : public platform::ComponentBase<SharedMaterial> {
 public:
  std::shared_ptr<platform::Material> material;
  void OnCreated() override;
};

class Spinner : public platform::ComponentBase<Spinner> {
 public:
  float degreesPerSecond = 90;
  void Update() override;
};

class PointsDisplay : public platform::ComponentBase<PointsDisplay> {
 public:
  platform::WeakRef<platform::Text> text;
  void Update() override;
};

}  // namespace sculptora
