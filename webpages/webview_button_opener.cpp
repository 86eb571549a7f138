/*
 * Swaps a button's picture as its page opens and closes. OnCreated hooks OnClick to the button on
 * the same object, and DisableHoverState puts the normal picture back.
 */
#include "webpages/webview_button_opener.h"

#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"
#include "webpages/page_button_highlights.h"

namespace sculptora {

void WebviewButtonOpener::OnCreated() {
  auto* button = gameObject().GetComponent<platform::Button>();
  if (!button) return;
  platform::WeakRef<WebviewButtonOpener> self(this);
  button->onClick.AddListener([self] {
    if (self) self->OnClick();
  });
}

void WebviewButtonOpener::OnClick() {
  // The reset comes first; run afterwards, it could undo the hover picture set below.
  if (PageButtonHighlights::Instance) PageButtonHighlights::Instance->SetNormalStateForWebviewButton();
  if (auto* image = gameObject().GetComponent<platform::Image>()) image->sprite = HoverSprite;
}

void WebviewButtonOpener::DisableHoverState() {
  if (auto* image = gameObject().GetComponent<platform::Image>()) image->sprite = NormalSprite;
}

}  // namespace sculptora
