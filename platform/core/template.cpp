/*
 * Creates a named root object through the core, lets the caller fill it, and only then hands it to
 * a shared Template.
 */
#include "platform/core/template.h"

#include "platform/core/engine_core.h"

namespace platform {

std::shared_ptr<Template> Template::Build(EngineCore& core, std::string name,
                                          const std::function<void(GameObject& root)>& build) {
  std::unique_ptr<GameObject> root = core.CreatePrototype(std::move(name));
  build(*root);
  return std::make_shared<Template>(std::move(root));
}

}  // namespace platform
