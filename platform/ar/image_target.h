// ImageTargetBehaviour: the tracking behaviour of one image target's scene
// object. The session moves the object onto the recognised picture and
// tells the behaviour what it saw each frame; the behaviour turns that into
// status changes with a few frames' hysteresis (a better status is taken at
// once, a worse one only when it has held for `lossFrames` frames) and
// sends each change to its registered handlers.
#pragma once

#include <string>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform::ar {

// What a target's handlers implement (a component of the app, usually).
class TrackableEventHandler {
 public:
  virtual ~TrackableEventHandler() = default;
  virtual void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus next) = 0;
};

class ImageTargetBehaviour : public ComponentBase<ImageTargetBehaviour> {
 public:
  std::string targetName;  // as the target database names it
  int lossFrames = 3;

  const std::string& TargetName() const { return targetName; }
  TrackingStatus CurrentStatus() const { return status_; }

  // Handlers are held weakly: one that is destroyed is dropped, never called.
  template <class T>
  void RegisterOnTrackableStatusChanged(T* handler) {
    static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<TrackableEventHandler, T>);
    handlers_.push_back({WeakRef<Object>(handler), static_cast<TrackableEventHandler*>(handler)});
  }
  void UnregisterOnTrackableStatusChanged(Object* handler);
  size_t handlerCount() const;

  // From the session: what one processed frame showed.
  void Observe(TrackingStatus seen);
  // From the session: a status decided elsewhere (the start, an injection).
  void ReportStatus(TrackingStatus next);
  // Every target first reports no pose, so that what it carries hides until
  // its picture is found.
  void ReportStart() { Report(TrackingStatus::kNoPose); }

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  struct Handler {
    WeakRef<Object> owner;
    TrackableEventHandler* handler;
  };
  void Report(TrackingStatus next);

  TrackingStatus status_ = TrackingStatus::kNoPose;
  TrackingStatus pending_ = TrackingStatus::kNoPose;
  int pending_frames_ = 0;
  std::vector<Handler> handlers_;
};

}  // namespace platform::ar
