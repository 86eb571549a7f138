// StageOnce: the controller of the ground-plane AR scene ("ARScene_plane").
// It puts the figure holder on the floor the tracker finds: a tap places it
// facing the viewer, one finger turns it, two fingers scale it.
#pragma once

#include <string>

#include "platform/ar/ar_types.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform {
class GameObject;
namespace ar {
class ArCameraBehaviour;
class PositionalDeviceTracker;
}  // namespace ar
}  // namespace platform

namespace sculptora {

class ARUI;
class ActualSize;

class StageOnce : public platform::ComponentBase<StageOnce> {
 public:
  platform::WeakRef<platform::GameObject> AnchorStage;  // the figure holder, set at scene start
  platform::ar::PositionalDeviceTracker* _deviceTracker = nullptr;
  platform::WeakRef<ARUI> ARui;
  float RotateSpeed = 50;
  float ScaleSpeed = 0.01f;
  float distance = 0;
  bool CanStage = true;
  bool Support = true;
  // Set in the scene: the rig's camera behaviour, off until the scene starts.
  platform::WeakRef<platform::ar::ArCameraBehaviour> cameraBehaviour;
  // Set in the scene: the "Actual size" mode that a pinch leaves.
  platform::WeakRef<ActualSize> actualSize;

  void OnQuormelStarted();
  void OnInteractiveHit(const platform::ar::HitTestResult* result);
  void PlaceMeAtPosition(platform::Vec3 position);
  void HideMe();

  void Start() override;
  void Update() override;
  void OnDestroyed() override;

 private:
  void RotateTowardCamera(platform::GameObject& augmentation);
  int started_callback_ = 0;
};

// A new GUID in its 36-character hyphenated text form.
std::string NewGuid();

}  // namespace sculptora
