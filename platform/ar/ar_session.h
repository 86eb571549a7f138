// ArSession: the AR tracking component of one engine. It lives on a
// persistent object, "ARSession", made on first use, so that any scene can
// reach its tracker manager; the camera behaviour of an AR scene opens and
// closes its feed.
//
// Once per frame (a kPreUpdate hook, before any component updates) it takes
// the newest processed camera frame, moves the AR camera and the targets,
// and sends the notifications: the started notification, then the targets'
// status changes. In real-time runs a worker thread reads and recognises
// frames; on the virtual clock each due frame is recognised in the hook, so
// tests and headless runs see the same results every time.
//
// World: metres, y up. With the device tracker running (ground-plane AR)
// the floor is y = 0 and the camera's pose comes from the feed when it
// knows it (the test room, a video's ground truth), else from a card lying
// on the floor, else from the settings "ar.camera_height" and
// "ar.camera_tilt". Without it (image targets) the first target seen is
// the origin and the camera moves around it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/ar/target_database.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/resource/texture.h"

namespace platform {
class Camera;
class Engine;
}  // namespace platform

namespace platform::ar {

namespace vision {
struct TargetObservation;
}

class ArCameraBehaviour;
class ImageTargetBehaviour;
class TrackerManager;

class ArSession : public ComponentBase<ArSession> {
 public:
  ArSession();
  // A copy is a fresh, closed session.
  ArSession(const ArSession& other);
  ~ArSession() override;

  // The engine's session; Of makes it (and its object) when there is none.
  static ArSession& Of(Engine& engine);
  static ArSession* Find(Engine& engine);

  // ---- the feed, opened and closed by the camera behaviour
  void Open(ArCameraBehaviour& camera);
  void Close(ArCameraBehaviour& camera);
  bool isOpen() const;
  // The feed as the setting names it ("test-room", "video:…"); empty when closed.
  std::string feed() const;
  // What failed to start (the feed, the targets), with what to set; empty when nothing did.
  const std::string& initError() const;
  bool started() const;
  // Counts the starts; hit-test results carry it.
  int generation() const;

  // ---- the started notification: runs once the feed has given a frame and
  // the targets are read. A callback may remove itself, or others, while it
  // runs; one registered after the start runs on the next frame.
  int RegisterStartedCallback(std::function<void()> callback);
  void UnregisterStartedCallback(int id);

  TrackerManager& trackerManager();

  // ---- targets
  void AddTarget(ImageTargetBehaviour* target);
  void RemoveTarget(ImageTargetBehaviour* target);
  // The targets read at the open (null when none were asked for or read).
  const TargetDatabase* targets() const;

  // ---- the camera
  Camera* camera() const;
  std::optional<Pose> cameraPose() const;
  CameraIntrinsics intrinsics() const;
  // The newest camera picture (RGBA), made when first asked for after a new
  // frame; null before the first frame.
  std::shared_ptr<Texture2D> picture();
  // The floor (y = 0) under a screen point (pixels, origin bottom-left),
  // seen from the AR camera; nothing when the ray misses it or the camera's
  // pose is unknown.
  std::optional<HitTestResult> HitTestFloor(Vec2 screen_point) const;

  // ---- results from outside the recogniser (the UI driver): they enter
  // where recognised results do, at the next frame.
  void InjectStarted();
  // A status as reported to the target's handlers (no hysteresis), with the
  // target's world pose when it has one.
  void InjectStatus(const std::string& target, TrackingStatus status,
                    std::optional<Pose> world_pose);
  void InjectCameraPose(const Pose& world_from_camera);
  void InjectInitError(const std::string& message);

  // Processed frames since the open, and what the last one cost.
  int64_t framesProcessed() const;

  void OnCreated() override;
  void OnDestroyed() override;

 private:
  friend class PositionalDeviceTracker;
  struct Impl;
  void Tick();
  void ApplyObservations(const std::vector<vision::TargetObservation>& observations);
  void MoveCamera();
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ar
