/*
 * Looks up the ArFigureHolder component through the scene manager and measures what hangs below an
 * object. Nothing is cached: each call searches or walks the tree again, so the results follow a
 * change of holder or figure.
 */
#include "ar/ar_figure_holder.h"

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/core/game_object.h"
#include "platform/engine/engine.h"

namespace sculptora {

ArFigureHolder* ArFigureHolder::Current(platform::Engine& engine) {
  return engine.scenes().FindFirst<ArFigureHolder>(true);
}

platform::GameObject* ArFigureHolder::CurrentObject(platform::Engine& engine) {
  ArFigureHolder* h = Current(engine);
  return h ? &h->gameObject() : nullptr;
}

namespace {

// The matrix maps this object's space to the measured root's; each level multiplies its child's
// local matrix on the right, so the child's transform applies first.
void Grow(const platform::GameObject& o, const platform::Mat4& to_root,
          std::optional<platform::Bounds>& out) {
  if (!o.activeSelf()) return;
  if (const auto* r = o.GetComponent<platform::MeshRenderer>();
      r && r->mesh && !r->mesh->positions.empty()) {
    for (const platform::Vec3& p : r->mesh->positions) {
      platform::Vec3 q = platform::Vec3(to_root * platform::Vec4(p, 1));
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
  // The object's own matrix is left out, so changing its scale does not change the bounds.
  for (const auto& child : object.children()) Grow(*child, child->transform().localMatrix(), out);
  return out;
}

}  // namespace sculptora
