/*
 * Checks a preview address before anything is requested, then downloads the picture in a task that
 * can outlast the widget it fills. The target is therefore tested only after the download, and its
 * texture and opacity change together, on success only.
 */
#include "menus/preview_address.h"

#include "platform/core/text.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"

namespace sculptora {

bool IsPreviewAddress(std::string_view address) {
  std::string lower = platform::ToLowerAscii(address.substr(0, 8));
  size_t host = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (host == 0 || address.size() <= host) return false;
  // No blank or control character may hide anywhere in it.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  return true;
}

platform::Task LoadPreviewPicture(platform::Engine* engine, platform::WeakRef<platform::RawImage> source,
                                  std::string path) {
  if (path.empty()) co_return;
  if (!IsPreviewAddress(path)) {
    engine->log().Error("error loading texture: the preview address is not an http or https address");
    co_return;
  }
  auto request = engine->web().Get(path, platform::ResponseKind::kTexture);
  co_await engine->web().Send(request);
  if (!request->succeeded() || !request->texture()) {
    engine->log().Error("error loading texture: " + request->error());
    co_return;
  }
  if (!source) co_return;
  source->texture = request->texture();
  source->color.a = 1;
}

}  // namespace sculptora
