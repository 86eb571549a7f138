#include "content/content_menu.h"

namespace sculptora {

namespace {

template <class T>
struct LiveOne {
  platform::WeakRefBase owner;
  T* one = nullptr;
  T* Get() const { return owner.object() ? one : nullptr; }
};

LiveOne<ContentMenu>& Menu() {
  static LiveOne<ContentMenu> menu;
  return menu;
}

LiveOne<ContentViewer>& Viewer() {
  static LiveOne<ContentViewer> viewer;
  return viewer;
}

}  // namespace

ContentMenu* ContentMenu::Live() { return Menu().Get(); }

void ContentMenu::SetLive(platform::Object* owner, ContentMenu* menu) {
  Menu().owner.Reset(owner);
  Menu().one = menu;
}

ContentViewer* ContentViewer::Live() { return Viewer().Get(); }

void ContentViewer::SetLive(platform::Object* owner, ContentViewer* viewer) {
  Viewer().owner.Reset(owner);
  Viewer().one = viewer;
}

}  // namespace sculptora
