// The UI driver's web-view commands (docs/ui-driver.md), on the newest live
// web view, for both browser engines:
//   web          the page: open, visible, url, title, text, links, forms
//                (password values read "<set>", never the text)
//   web_follow   follows the first link with the given visible text
//   web_submit   fills the first form holding the given fields and submits it
//   web_close    closes through the view's own controls (the close question runs)
#pragma once

namespace platform {

class Engine;
class UiDriver;

void AddWebViewCommands(UiDriver& driver, Engine& engine);

}  // namespace platform
