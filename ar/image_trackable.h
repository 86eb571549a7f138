// ImageTrackable: on each image target of "ARScene". It shows the figure
// holder where the target's picture is found, with the AR overlay, and
// hides both when the picture is lost.
#pragma once

#include "platform/ar/ar_types.h"
#include "platform/ar/image_target.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace sculptora {

class ARUI;

class ImageTrackable : public platform::ComponentBase<ImageTrackable>,
                       public platform::ar::TrackableEventHandler {
 public:
  platform::WeakRef<ARUI> ARui;

  void OnTargetStatusChanged(platform::ar::TrackingStatus previous,
                             platform::ar::TrackingStatus next) final;
  void Start() override;

  platform::ar::TrackingStatus previousStatus() const { return m_PreviousStatus; }
  platform::ar::TrackingStatus newStatus() const { return m_NewStatus; }

 protected:
  virtual void OnTrackingFound();
  virtual void OnTrackingLost();

  platform::WeakRef<platform::ar::ImageTargetBehaviour> mTarget;
  platform::ar::TrackingStatus m_PreviousStatus = platform::ar::TrackingStatus::kNoPose;
  platform::ar::TrackingStatus m_NewStatus = platform::ar::TrackingStatus::kNoPose;
};

}  // namespace sculptora
