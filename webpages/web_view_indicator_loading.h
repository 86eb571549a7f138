// WebViewIndicatorLoading: a spinning loading indicator for the web pages.
#pragma once

#include "platform/core/component.h"
#include "platform/ui/rect_transform.h"

namespace sculptora {

class WebViewIndicatorLoading : public platform::ComponentBase<WebViewIndicatorLoading> {
 public:
  platform::WeakRef<platform::RectTransform> rectComponent;
  float rotateSpeed = 200;  // degrees per second

  void Update() override;
};

}  // namespace sculptora
