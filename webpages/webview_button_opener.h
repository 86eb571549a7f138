// WebviewButtonOpener: the highlight of a button that opens a web page. The
// tapped button shows its hover picture and the main menu's other page
// buttons go back to normal; all go back to normal when the page closes.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace sculptora {

class WebviewButtonOpener : public platform::ComponentBase<WebviewButtonOpener> {
 public:
  std::string HoverSprite;   // picture while its page is the open one
  std::string NormalSprite;  // picture otherwise

  void OnClick();
  void DisableHoverState();

  void OnCreated() override;
};

}  // namespace sculptora
