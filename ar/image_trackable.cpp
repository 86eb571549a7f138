/*
 * Listens to one image target and switches the figure holder and the overlay with its tracking
 * status. Start registers the component as a handler, after which each status change ends in
 * either OnTrackingFound or OnTrackingLost. Subclasses can override these two, but not the status
 * handler itself.
 */
#include "ar/image_trackable.h"

#include "ar/ar_figure.h"
#include "ar/arui.h"
#include "platform/engine/engine.h"

namespace sculptora {

using platform::ar::TrackingStatus;

void ImageTrackable::Start() {
  mTarget = gameObject().GetComponent<platform::ar::ImageTargetBehaviour>();
  if (auto* target = mTarget.get()) target->RegisterOnTrackableStatusChanged(this);
}

void ImageTrackable::OnTargetStatusChanged(TrackingStatus previous, TrackingStatus next) {
  m_PreviousStatus = previous;
  m_NewStatus = next;
  const std::string name = mTarget ? mTarget->TargetName() : gameObject().name();
  // A change between two of these states, such as kTracked to kExtendedTracked, also counts as
  // found, so the holder is then put at the target's pose again.
  if (next == TrackingStatus::kDetected || next == TrackingStatus::kTracked ||
      next == TrackingStatus::kExtendedTracked) {
    engine().log().Info("Trackable " + name + " found");
    OnTrackingFound();
  } else if (previous == TrackingStatus::kTracked && next == TrackingStatus::kNoPose) {
    engine().log().Info("Trackable " + name + " lost");
    OnTrackingLost();
  } else {
    // Other changes, such as kNoPose to kNoPose, hide the figure too, but without the log line.
    OnTrackingLost();
  }
}

void ImageTrackable::OnTrackingFound() {
  if (ARUI* ui = ARui.get())
    ui->InitButtons();
  else
    engine().log().Error("ImageTrackable " + gameObject().name() + ": no ARui is set in the scene");
  platform::GameObject* holder = FigureHolderObject();
  if (!holder) return;
  holder->SetActive(true);
  holder->transform().SetLocalPosition(transform().position());
  holder->transform().SetLocalRotation(transform().localRotation());
}

void ImageTrackable::OnTrackingLost() {
  if (ARUI* ui = ARui.get()) ui->HideButton();
  if (platform::GameObject* holder = FigureHolderObject()) holder->SetActive(false);
}

}  // namespace sculptora
