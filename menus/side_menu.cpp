#include "menus/side_menu.h"

#include "menus/main_menu_ui.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/rect_transform.h"
#include "webpages/web_view_controller.h"

namespace sculptora {

using platform::RectTransform;
using platform::Vec2;

void SideMenu::OnEnabled() {
  auto* rect = gameObject().GetComponent<RectTransform>();
  if (!rect) return;
  // Always from the left edge, whatever a half-finished slide left behind.
  engine().tweens().KillTarget(rect);
  rect->anchoredPosition = {-kSlideDistance, 0};
  Vec2 p = rect->anchoredPosition;
  engine().tweens()
      .AnchorPosition(*rect, {p.x + kSlideDistance, p.y}, OpenSpeed)
      .SetEase(platform::Ease::kLinear);
}

void SideMenu::CloseWindow(std::function<void()> _action) {
  CurrentAction = std::move(_action);
  auto* rect = gameObject().GetComponent<RectTransform>();
  if (!rect) return;
  Vec2 p = rect->anchoredPosition;
  platform::WeakRef<SideMenu> self(this);
  engine()
      .tweens()
      .AnchorPosition(*rect, {p.x - kSlideDistance, p.y}, OpenSpeed)
      .SetEase(platform::Ease::kLinear)
      .OnComplete([self] {
        if (!self) return;
        if (self->CurrentAction) self->CurrentAction();
        self->gameObject().SetActive(false);
      });
}

void SideMenu::OpenSettings() {
  // The menu is the one present now, not when the slide ends.
  platform::WeakRef<MainMenuUI> menu = MainMenuUI::Instance;
  CloseWindow([menu] {
    if (menu) menu->OpenSettings();
  });
}

}  // namespace sculptora

namespace sculptora {

// The controller is the one present now, not when the slide ends.
void SideMenu::OpenProfile() {
  platform::WeakRef<WebViewController> pages = WebViewController::Instance;
  CloseWindow([pages] {
    if (pages) pages->OpenProfile();
  });
}

void SideMenu::OpenPurchases() {
  platform::WeakRef<WebViewController> pages = WebViewController::Instance;
  CloseWindow([pages] {
    if (pages) pages->OpenOrders();
  });
}

}  // namespace sculptora
