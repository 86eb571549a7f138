/*
 * Two components that follow the figure holder by checking its state in every LateUpdate, so
 * whatever places, scales or hides the figure need not notify them.
 */
#include "ar/ar_overlay_hint.h"

#include "ar/ar_figure.h"
#include "platform/ar/ar_session.h"
#include "platform/engine/engine.h"
#include "platform/resource/mesh.h"

namespace sculptora {

void ArOverlayHint::LateUpdate() {
  platform::Text* t = text.get();
  if (!t) return;
  auto* session = platform::ar::ArSession::Find(engine());
  platform::GameObject* holder = FigureHolderObject();
  bool shown = session && session->started() && holder && holder->activeInHierarchy();
  const std::string& want = shown ? shownHint : firstHint;
  // The text is written only when it differs from the wanted hint.
  if (t->text != want) t->text = want;
}

void ContactShadow::LateUpdate() {
  platform::GameObject* holder = FigureHolderObject();
  auto* renderer = gameObject().GetComponent<platform::MeshRenderer>();
  bool show = holder && holder->activeInHierarchy();
  // Only the renderer is switched, not the object, so the shadow does not deactivate the component
  // that must show it again.
  if (renderer && renderer->enabled() != show) renderer->set_enabled(show);
  if (!show) return;
  platform::Vec3 p = holder->transform().position();
  // A holder at scale 0.5 gives 0.55 * 0.5 = 0.275. The small lift below keeps the shadow from
  // coinciding with the floor.
  float s = footprint * holder->transform().localScale().x;
  transform().SetPosition({p.x, p.y + 0.002f, p.z});
  transform().SetLocalScale({s, 1, s});
}

}  // namespace sculptora
