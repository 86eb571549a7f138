// WebViewUI: the exit button of the web-view scene; it returns to the menu.
#pragma once

#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class WebViewUI : public platform::ComponentBase<WebViewUI> {
 public:
  platform::WeakRef<platform::Button> ExitButton;

  void OnCreated() override;
};

}  // namespace sculptora
