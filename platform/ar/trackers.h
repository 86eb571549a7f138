// The tracker manager and its positional device tracker: the camera's pose
// in the world, and anchors on the floor made from hit-test results.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform {
class Engine;
class GameObject;
}  // namespace platform

namespace platform::ar {

class ArSession;

// Marks a scene object made by CreatePlaneAnchor: it stays where the floor
// was hit.
class AnchorBehaviour : public ComponentBase<AnchorBehaviour> {
 public:
  HitTestResult hit;
};

class PositionalDeviceTracker {
 public:
  explicit PositionalDeviceTracker(ArSession& session) : session_(session) {}

  bool IsActive() const { return active_; }
  // Starts following the device in the world; false before the session
  // has started.
  bool Start();
  void Stop() { active_ = false; }
  // The camera's pose in the world while active.
  std::optional<Pose> cameraPose() const;
  // A root object of the active scene named `name` at the hit, or null when
  // the tracker refuses: it is not active, or the hit belongs to an earlier
  // start of the session.
  GameObject* CreatePlaneAnchor(const std::string& name, const HitTestResult& hit);
  // The anchors made since the session started, oldest first (gone ones
  // dropped).
  std::vector<GameObject*> anchors() const;
  // Forgets the anchors (a new start).
  void Reset();

 private:
  ArSession& session_;
  bool active_ = false;
  std::vector<WeakRef<GameObject>> anchors_;
};

class TrackerManager {
 public:
  explicit TrackerManager(ArSession& session) : session_(session), device_(session) {}

  // The engine's tracker manager, reachable from any scene.
  static TrackerManager& Instance(Engine& engine);
  // The device tracker once the session has started; null before.
  PositionalDeviceTracker* GetPositionalDeviceTracker();
  PositionalDeviceTracker& deviceTracker() { return device_; }

 private:
  ArSession& session_;
  PositionalDeviceTracker device_;
};

}  // namespace platform::ar
