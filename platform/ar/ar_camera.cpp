/*
 * Connects components on the camera to the engine's AR session and puts start errors on screen.
 * Enabling ArCameraBehaviour opens the session, whose picture is then handed to the Camera in each
 * LateUpdate. The error handler compares the session's error with the one on screen in each Update
 * and rebuilds its panel only when they differ. None of them keeps a pointer to the session; they
 * look it up at each use.
 */
#include "platform/ar/ar_camera.h"

#include "platform/ar/ar_session.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace platform::ar {

void ArCameraBehaviour::OnEnabled() { ArSession::Of(engine()).Open(*this); }

void ArCameraBehaviour::OnDisabled() {
  if (ArSession* s = ArSession::Find(engine())) s->Close(*this);
}

void VideoBackgroundBehaviour::LateUpdate() {
  auto* camera = gameObject().GetComponent<Camera>();
  ArSession* session = ArSession::Find(engine());
  if (!camera) return;
  // Without an open session this assigns null, so the last picture does not stay behind the view.
  camera->backgroundTexture = session && session->isOpen() ? session->picture() : nullptr;
}

void VideoBackgroundBehaviour::OnDisabled() {
  if (auto* camera = gameObject().GetComponent<Camera>()) camera->backgroundTexture.reset();
}

namespace {

GameObject* UiChild(Engine& e, const char* name, GameObject* parent, Vec2 anchor_min,
                    Vec2 anchor_max, Vec2 position, Vec2 size) {
  GameObject* o = e.CreateObject(name, parent);
  auto* r = o->AddComponent<RectTransform>();
  r->anchorMin = anchor_min, r->anchorMax = anchor_max;
  r->anchoredPosition = position;
  r->sizeDelta = size;
  return o;
}

Text* AddText(GameObject* o, std::string text, int size, Color colour) {
  auto* t = o->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = colour;
  return t;
}

}  // namespace

void DefaultInitializationErrorHandler::Update() {
  ArSession* session = ArSession::Find(engine());
  const std::string message = session && session->isOpen() ? session->initError() : std::string();
  // A closed or absent session counts as an empty message, so closing it also takes the panel
  // down.
  if (message == shown_) return;
  Hide();
  if (!message.empty()) Show(message);
}

void DefaultInitializationErrorHandler::OnDisabled() { Hide(); }

void DefaultInitializationErrorHandler::Show(const std::string& message) {
  Engine& e = engine();
  // The reason first, then what to set, each on its own lines.
  std::string reason = message, hint;
  // Splits at the first "; " only: "no picture; choose a feed" gives the reason "No picture" and
  // the hint "Choose a feed". Without one, the whole message is the reason and the hint stays
  // empty.
  if (auto cut = message.find("; "); cut != std::string::npos) {
    reason = message.substr(0, cut);
    hint = message.substr(cut + 2);
  }
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  if (!reason.empty())
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
  if (!hint.empty()) hint[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(hint[0])));
  GameObject* root = e.CreateObject("ARInitError");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = sortingOrder;
  root->AddComponent<RectTransform>()->Stretch();
  GameObject* panel = UiChild(e, "Panel", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {940, 760});
  auto* back = panel->AddComponent<Image>();
  back->sprite = "error_popup";
  back->raycastTarget = false;
  AddText(UiChild(e, "Title", panel, {0.5f, 1}, {0.5f, 1}, {0, -90}, {840, 90}), "AR cannot start",
          56, Color{1, 0.78f, 0.45f, 1});
  AddText(UiChild(e, "Message", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 60}, {840, 300}), reason, 40,
          Color::White());
  AddText(UiChild(e, "Hint", panel, {0.5f, 0}, {0.5f, 0}, {0, 150}, {840, 220}), hint, 34,
          Color{0.78f, 0.84f, 0.92f, 1});
  panel_ = root;
  // Keeps the message as it came, not the split text, or Update would see a difference and rebuild
  // the panel every frame.
  shown_ = message;
}

void DefaultInitializationErrorHandler::Hide() {
  // The weak reference may be empty if the panel was destroyed elsewhere. Clearing shown_ lets the
  // same message be shown again later.
  if (GameObject* p = panel_.get()) engine().Destroy(p);
  panel_.Reset();
  shown_.clear();
}

}  // namespace platform::ar
