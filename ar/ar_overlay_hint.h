// The hint at the top of the AR overlay: what to do first ("Tap the floor to
// place your figure" / "Point the camera at the printed card"), then, once
// the figure is shown, "Pinch to resize".
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class ArOverlayHint : public platform::ComponentBase<ArOverlayHint> {
 public:
  platform::WeakRef<platform::Text> text;
  std::string firstHint;
  std::string shownHint = "Pinch to resize";

  void LateUpdate() override;
};

// A soft round shadow on the floor under the figure holder, following it
// and its scale, hidden with it.
class ContactShadow : public platform::ComponentBase<ContactShadow> {
 public:
  float footprint = 0.55f;  // metres across at scale 1

  void LateUpdate() override;
};

}  // namespace sculptora
