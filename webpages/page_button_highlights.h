// PageButtonHighlights: the highlights of the main menu's page buttons, as
// the web pages see them. A tapped page button and a page that closes put
// all of them back to normal. The main menu sits above the web pages: it
// implements this and, when it starts, becomes `Instance` (as it becomes
// MainMenuUI::Instance), so the web pages test it for presence the same way.
#pragma once

#include "platform/core/object.h"

namespace sculptora {

class PageButtonHighlights {
 public:
  // The menu of the scene that started last; absent once it is gone.
  static platform::WeakInterface<PageButtonHighlights> Instance;

  virtual void SetNormalStateForWebviewButton() = 0;

 protected:
  ~PageButtonHighlights() = default;
};

}  // namespace sculptora
