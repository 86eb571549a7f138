/*
 * Gives each Instance declared in the header its one definition.
 */
#include "content/content_menu.h"

namespace sculptora {

platform::WeakInterface<ContentMenu> ContentMenu::Instance;
platform::WeakInterface<ContentViewer> ContentViewer::Instance;

}  // namespace sculptora
