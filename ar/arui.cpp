/*
 * Drives the AR overlay, opens web links on the desktop and turns off the camera's AR parts for a
 * scene without AR. ARUI remembers the holder's active state at its start and gives it back when
 * destroyed, since the holder outlives the scene; InitButtons and HideButton show and hide the
 * controls in between. ArLink starts an external program for each accepted address and collects
 * the finished processes in Update. NoARPlease does its work once, in Start.
 */
#include "ar/arui.h"

#include <spawn.h>
#include <sys/wait.h>

#include "ar/ar_figure.h"
#include "avatar/avo_character.h"
#include "capture/recorder.h"
#include "platform/animation/animator.h"
#include "platform/ar/ar_camera.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "shell/global_variables.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"

// POSIX leaves the declaration of environ to the program; it is passed on so that the opener
// inherits this process's environment.
extern char** environ;

namespace sculptora {

using platform::GameObject;

namespace {

void SetActive(const platform::WeakRef<GameObject>& o, bool active) {
  if (GameObject* g = o.get()) g->SetActive(active);
}

}  // namespace

// ---- ARUI ---------------------------------------------------------------------------

void ARUI::Start() {
  if (GameObject* holder = FigureHolderObject()) holder_was_active_ = holder->activeSelf();
  if (platform::Button* back = BackToMenuButton.get())
    back->onClick.AddListener([self = platform::WeakRef<ARUI>(this)] {
      if (self) self->BackToMenu();
    });
}

void ARUI::BackToMenu() {
  // The AR scenes resize the shared holder, so its scale is reset before the menu uses it again.
  if (GameObject* holder = FigureHolderObject()) holder->transform().SetLocalScale({1, 1, 1});
  if (LoadingCanvas* loader = LoadingCanvas::Instance.get()) {
    loader->LoadScene(std::string(scene_names::kMenu), false);
  } else {
    engine().log().Error("ARUI: no scene loader; the menu is loaded directly");
    engine().scenes().LoadScene(std::string(scene_names::kMenu));
  }
}

void ARUI::OnDestroyed() {
  GameObject* holder = FigureHolderObject();
  if (!holder) return;
  // Repeated here because the scene can also be left by a way other than the back button.
  holder->transform().SetLocalScale({1, 1, 1});
  if (holder->activeSelf() != holder_was_active_) holder->SetActive(holder_was_active_);
}

void ARUI::InitButtons() {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // The animation buttons and the photo and video panel belong to the avatar; with a scan only
  // Record is shown.
  if (holder && !holder->IsCurrentModelAreRaw) {
    avatarAnimator = AvatarAnimatorOf(*holder);
    const std::pair<platform::WeakRef<platform::Button>*, std::string_view> buttons[] = {
        {&IdleButton, GlobalVariables::IdleAnimationTrigger},
        {&DanceButton, GlobalVariables::DanceTrigger},
        {&JumpButton, GlobalVariables::JumpTrigger}};
    for (const auto& [button, trigger] : buttons) {
      platform::Button* b = button->get();
      if (!b) continue;
      // InitButtons can run on each showing of the overlay. Without this the listeners would pile
      // up, and one tap would set the trigger several times.
      b->onClick.RemoveAllListeners();
      // The listener keeps its own copy of the trigger name and checks the animator at the tap, as
      // the avatar may be gone by then.
      b->onClick.AddListener([animator = avatarAnimator, name = std::string(trigger)] {
        if (platform::Animator* a = animator.get()) a->SetTrigger(name);
      });
    }
    SetActive(BottomUiGameObjct, true);
    SetActive(PanelPhotoVideo, true);
  }
  SetActive(Record, true);
  UIActive = true;
}

bool ARUI::Recording() const {
  const Recorder* r = recorder.get();
  return r && r->IsRecording;
}

void ARUI::HideButton() {
  // Record stays while a video is running so that the user can still stop it; Update hides it
  // afterwards.
  if (!Recording()) SetActive(Record, false);
  SetActive(BottomUiGameObjct, false);
  SetActive(PanelPhotoVideo, false);
  UIActive = false;
}

void ARUI::Update() {
  // A Record kept for a running video goes once the video has stopped.
  if (!UIActive && !Recording())
    if (GameObject* r = Record.get(); r && r->activeSelf()) r->SetActive(false);
}

// ---- ArLink -------------------------------------------------------------------------

void ArLink::Open() {
  platform::Engine& e = engine();
  const std::string& url = LinkToClick;
  auto starts_with = [&](const char* prefix) { return url.rfind(prefix, 0) == 0; };
  bool web = (starts_with("https://") || starts_with("http://")) &&
             url.find_first_of(std::string(" \t\r\n\"'\\", 7)) == std::string::npos;
  if (!web) {
    e.log().Warning("ArLink: only web addresses are opened; refused \"" + url.substr(0, 200) +
                    "\"");
    return;
  }
  // Recorded before the clock is checked, so a run without a desktop still shows which links were
  // accepted.
  opened_.push_back(url);
  if (e.time().mode() != platform::FrameClock::Mode::kReal) {
    e.log().Info("ArLink: " + url + " (not opened: no desktop in this run)");
    return;
  }
  std::string opener = e.settings().Get("ar.url_opener", "xdg-open");
  // The address is passed as one argument of its own, with no shell to interpret it.
  char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself. On failure there is no child, so no process id
  // is stored.
  if (rc != 0) {
    e.log().Error("ArLink: " + opener + " cannot be started to open " + url);
    return;
  }
  children_.push_back(pid);
  e.log().Info("ArLink: opening " + url);
}

// With WNOHANG, waitpid returns 0 while the child still runs. A finished child gives its id and an
// unknown one gives -1, and both leave the list. Uncollected children would remain as zombie
// processes.
void ArLink::Reap(bool wait) {
  auto still_running = [wait](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, wait ? 0 : WNOHANG) == 0;
  };
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [&](pid_t p) { return !still_running(p); }),
                  children_.end());
}

void ArLink::Update() {
  if (!children_.empty()) Reap(false);
}

// Does not wait, so an opener that is still running does not hold up the scene change.
void ArLink::OnDestroyed() { Reap(false); }

// ---- NoARPlease ---------------------------------------------------------------------

void NoARPlease::Start() {
  platform::Camera* camera = platform::Camera::Main(engine());
  if (!camera) return;
  GameObject& o = camera->gameObject();
  if (auto* c = o.GetComponent<platform::ar::ArCameraBehaviour>()) c->set_enabled(false);
  if (auto* v = o.GetComponent<platform::ar::VideoBackgroundBehaviour>()) v->set_enabled(false);
  if (auto* h = o.GetComponent<platform::ar::DefaultInitializationErrorHandler>())
    h->set_enabled(false);
  // With the video background off, the skybox fills what the camera image covered.
  camera->clearFlags = platform::CameraClear::kSkybox;
}

}  // namespace sculptora
