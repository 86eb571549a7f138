#include "platform/core/template.h"

#include "platform/core/engine.h"

namespace platform {

std::shared_ptr<Template> Template::Build(Engine& engine, std::string name,
                                          const std::function<void(GameObject& root)>& build) {
  std::unique_ptr<GameObject> root = engine.CreatePrototype(std::move(name));
  build(*root);
  return std::make_shared<Template>(std::move(root));
}

}  // namespace platform
