// Template: a stored object tree that is copied into a scene on demand.
// Its own objects never run lifecycle hooks; each copy is made like a scene
// (the whole tree first, then the hooks), and weak references between the
// template's own objects point at the copy's objects in the copy.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/game_object.h"

namespace platform {

class EngineCore;

class Template {
 public:
  explicit Template(std::unique_ptr<GameObject> root) : root_(std::move(root)) {}

  // Builds the stored tree once: `build` fills the root object.
  static std::shared_ptr<Template> Build(EngineCore& core, std::string name,
                                         const std::function<void(GameObject& root)>& build);

  GameObject& root() const { return *root_; }
  const std::string& name() const { return root_->name(); }

 private:
  std::unique_ptr<GameObject> root_;
};

}  // namespace platform
