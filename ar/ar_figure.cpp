/*
 * Finds the figure holder and the avatar's animator for the AR components, and measures the
 * figure. FigureBounds walks the tree below an object through Grow, which carries each vertex into
 * that object's frame and widens one shared box.
 */
#include "ar/ar_figure.h"

#include "avatar/avo_character.h"
#include "platform/avatar/avatar.h"
#include "platform/core/game_object.h"

namespace sculptora {

platform::GameObject* FigureHolderObject() {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  return holder ? &holder->gameObject() : nullptr;
}

platform::Animator* AvatarAnimatorOf(const AvoCharacter& holder) {
  // Also while the holder itself is hidden: a tap before the first
  // placement wires the buttons too.
  auto* avatar = holder.gameObject().GetComponentInChildren<platform::Avatar>(true);
  return avatar ? avatar->animator() : nullptr;
}

namespace {

// A hidden object ends the walk for its whole subtree. A vertex at y 0.5 in a child scaled by 2
// and raised by 1 lands at y 2.
void Grow(const platform::GameObject& o, const platform::Mat4& to_root,
          std::optional<platform::Bounds>& out) {
  if (!o.activeSelf()) return;
  if (const auto* r = o.GetComponent<platform::MeshRenderer>();
      r && r->enabled() && r->mesh && !r->mesh->positions.empty()) {
    for (const platform::Vec3& p : r->mesh->positions) {
      platform::Vec3 q = platform::Vec3(to_root * platform::Vec4(p, 1));
      // The first vertex starts the box; starting from zero would wrongly include the origin.
      if (!out) out = platform::Bounds{q, q};
      out->min = glm::min(out->min, q);
      out->max = glm::max(out->max, q);
    }
  }
  for (const auto& child : o.children())
    Grow(*child, to_root * child->transform().localMatrix(), out);
}

}  // namespace

std::optional<platform::Bounds> FigureBounds(const platform::GameObject& object) {
  std::optional<platform::Bounds> out;
  // Starts at the children, so neither the object's own transform nor its active state affects the
  // result.
  for (const auto& child : object.children()) Grow(*child, child->transform().localMatrix(), out);
  return out;
}

}  // namespace sculptora
