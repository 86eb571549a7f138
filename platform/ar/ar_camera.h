// The AR camera rig's behaviours, all on the scene's main camera:
//   ArCameraBehaviour   enabling it opens the session's feed, disabling it
//                       (or leaving the scene) closes it, so a webcam's light
//                       goes off with the AR view
//   VideoBackgroundBehaviour   draws the camera picture behind the 3D view,
//                       cropped to fill the screen, in frames and in captures
//   DefaultInitializationErrorHandler   shows what failed to start (the
//                       feed, the targets) and which feed to set, over the AR
//                       view and under its controls, so Back still works
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform {
class GameObject;
}

namespace platform::ar {

class ArCameraBehaviour : public ComponentBase<ArCameraBehaviour> {
 public:
  // The image-target scene needs its targets: a missing or damaged target
  // database is then an error that stops the start.
  bool loadTargets = false;

  void OnEnabled() override;
  void OnDisabled() override;
};

class VideoBackgroundBehaviour : public ComponentBase<VideoBackgroundBehaviour> {
 public:
  void LateUpdate() override;
  void OnDisabled() override;
};

class DefaultInitializationErrorHandler : public ComponentBase<DefaultInitializationErrorHandler> {
 public:
  int sortingOrder = 5;  // under the scene's overlay

  // The message on screen now (empty when none is shown).
  const std::string& shownMessage() const { return shown_; }

  void Update() override;
  void OnDisabled() override;

 private:
  void Show(const std::string& message);
  void Hide();
  WeakRef<GameObject> panel_;
  std::string shown_;
};

}  // namespace platform::ar
