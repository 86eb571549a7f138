/*
 * Settles a target's status from what is seen frame by frame and tells the handlers. Observe takes
 * an equal or better status at once and counts frames before accepting a worse one, while
 * ReportStatus skips the count. Both end in Report, which stores the status and calls the
 * handlers. Enabling and disabling the component joins and leaves the engine's AR session.
 */
#include "platform/ar/image_target.h"

#include <algorithm>

#include "platform/ar/ar_session.h"
#include "platform/engine/engine.h"

namespace platform::ar {

namespace {

// Detected and tracked are equally good; limited is better than nothing.
int Rank(TrackingStatus s) {
  switch (s) {
    case TrackingStatus::kNoPose: return 0;
    case TrackingStatus::kLimited: return 1;
    case TrackingStatus::kExtendedTracked: return 2;
    case TrackingStatus::kDetected:
    case TrackingStatus::kTracked: return 3;
  }
  return 0;
}

}  // namespace

void ImageTargetBehaviour::UnregisterOnTrackableStatusChanged(Object* handler) {
  handlers_.erase(
      std::remove_if(handlers_.begin(), handlers_.end(),
                     [handler](const Handler& h) { return h.owner.object() == handler; }),
      handlers_.end());
}

// Entries of destroyed owners stay in the list until the next Report, so they are not counted
// here.
size_t ImageTargetBehaviour::handlerCount() const {
  return static_cast<size_t>(std::count_if(handlers_.begin(), handlers_.end(),
                                           [](const Handler& h) { return h.owner.object(); }));
}

void ImageTargetBehaviour::Observe(TrackingStatus seen) {
  // A target that is still followed stays "tracked" when it is found anew.
  if (seen == TrackingStatus::kDetected && status_ == TrackingStatus::kTracked)
    seen = TrackingStatus::kTracked;
  if (Rank(seen) >= Rank(status_)) {
    pending_frames_ = 0;
    if (seen != status_) Report(seen);
    return;
  }
  // The worse frames need not agree; the latest one is reported. With lossFrames 3, tracked
  // followed by extended, limited and no pose reports only no pose, on the third frame.
  pending_ = seen;
  if (++pending_frames_ >= std::max(1, lossFrames)) {
    pending_frames_ = 0;
    Report(pending_);
  }
}

void ImageTargetBehaviour::ReportStatus(TrackingStatus next) {
  pending_frames_ = 0;
  Report(next);
}

void ImageTargetBehaviour::Report(TrackingStatus next) {
  TrackingStatus previous = status_;
  // Stored before the calls, so a handler that asks CurrentStatus already gets the new status.
  status_ = next;
  // A copy: a handler may register or remove handlers.
  std::vector<Handler> handlers = handlers_;
  for (const Handler& h : handlers)
    if (h.owner.object()) h.handler->OnTargetStatusChanged(previous, next);
  handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                 [](const Handler& h) { return !h.owner.object(); }),
                  handlers_.end());
}

void ImageTargetBehaviour::OnEnabled() { ArSession::Of(engine()).AddTarget(this); }

void ImageTargetBehaviour::OnDisabled() {
  if (ArSession* s = ArSession::Find(engine())) s->RemoveTarget(this);
}

}  // namespace platform::ar
