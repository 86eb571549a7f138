/*
 * Makes ExitButton load the menu scene; the listener captures the engine, not this component, so a
 * click needs no live WebViewUI.
 */
#include "webpages/web_view_ui.h"

#include <string>

#include "platform/engine/engine.h"
#include "shell/scene_names.h"

namespace sculptora {

void WebViewUI::OnCreated() {
  if (!ExitButton) return;
  platform::Engine* engine = &this->engine();
  ExitButton->onClick.AddListener(
      [engine] { engine->scenes().LoadScene(std::string(scene_names::kMenu)); });
}

}  // namespace sculptora
