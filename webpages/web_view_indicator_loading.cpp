/*
 * Spins rectComponent about the z axis by rotateSpeed times the frame time: 200 over 0.02 seconds
 * turns it 4 degrees.
 */
#include "webpages/web_view_indicator_loading.h"

#include "platform/engine/engine.h"

namespace sculptora {

void WebViewIndicatorLoading::Update() {
  if (!rectComponent) return;
  rectComponent->transform().Rotate({0, 0, 1}, rotateSpeed * engine().time().deltaTime());
}

}  // namespace sculptora
