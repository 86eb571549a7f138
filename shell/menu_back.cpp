/*
 * Hooks the object's button, if it has one, to a menu load; the loader is looked up at each click
 * and may be absent.
 */
#include "shell/menu_back.h"

#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"

namespace sculptora {

void MenuBack::OnCreated() {
  auto* button = gameObject().GetComponent<platform::Button>();
  if (!button) return;
  button->onClick.AddListener([] {
    if (LoadingCanvas::Instance)
      LoadingCanvas::Instance->LoadScene(std::string(scene_names::kMenu), false);
  });
}

}  // namespace sculptora
