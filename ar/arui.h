// The AR overlay of both AR scenes and its two small companions.
//   ARUI        the animation bar (Idle, Dance, Jump), the capture controls
//               and the way back to the menu; shown and wired when a figure
//               is shown in AR
//   ArLink      opens a web address when its screen element is pressed
//   NoARPlease  switches the AR camera machinery off in a scene that shares
//               the AR camera set-up but shows no camera picture
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"

namespace platform {
class Animator;
class GameObject;
}  // namespace platform

namespace sculptora {

class Recorder;

class ARUI : public platform::ComponentBase<ARUI> {
 public:
  platform::WeakRef<platform::Animator> avatarAnimator;  // found anew by InitButtons
  platform::WeakRef<platform::Button> IdleButton;
  platform::WeakRef<platform::Button> DanceButton;
  platform::WeakRef<platform::Button> JumpButton;
  platform::WeakRef<platform::Button> BackToMenuButton;
  platform::WeakRef<platform::GameObject> Record;
  bool UIActive = false;
  platform::WeakRef<platform::GameObject> BottomUiGameObjct;
  platform::WeakRef<platform::GameObject> PanelPhotoVideo;
  // Set in the scene: the recorder behind Record, so that hiding the
  // overlay never takes away the way to stop a running video.
  platform::WeakRef<Recorder> recorder;

  void InitButtons();
  // Hides the overlay; while a video is being recorded, Record stays until
  // the recording stops.
  void HideButton();
  // The back button's handler: scale 1, then the menu.
  void BackToMenu();

  void Start() override;
  // Whatever way the scene ends (the back button, the Back key), the figure
  // holder leaves it at scale 1, shown or hidden as it came in (AR hides it
  // until it is placed or found).
  void OnDestroyed() override;
  void Update() override;

 private:
  bool Recording() const;
  bool holder_was_active_ = true;
};

class ArLink : public platform::ComponentBase<ArLink>, public platform::PointerHandler {
 public:
  std::string LinkToClick;

  // Hands the address to the desktop's opener (the setting "ar.url_opener",
  // default xdg-open) as one argument of a new process, never through a
  // shell; only http and https addresses. Runs on the virtual clock (tests,
  // headless runs) open nothing and keep the address in opened().
  void Open();
  const std::vector<std::string>& opened() const { return opened_; }
  // Waits for the openers started so far (an opener hands the address on
  // and exits at once).
  void WaitForOpeners() { Reap(true); }

  int pointerInterests() const override { return kPress; }
  void OnPointerClick(const platform::PointerEventData&) override { Open(); }
  void Update() override;
  void OnDestroyed() override;

 private:
  void Reap(bool wait);
  std::vector<std::string> opened_;
  std::vector<pid_t> children_;
};

class NoARPlease : public platform::ComponentBase<NoARPlease> {
 public:
  void Start() override;
};

}  // namespace sculptora
