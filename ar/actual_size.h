// "Actual size" in the ground-plane scene: a studio customer orders a print
// of a given height, and this shows the placed figure at that height (the
// catalogue's "print_height_cm" for the current figure, measured against
// the figure's mesh). A pinch leaves the mode; the figure keeps its size.
#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class ActualSize : public platform::ComponentBase<ActualSize> {
 public:
  platform::WeakRef<platform::Button> button;
  platform::WeakRef<platform::Text> label;
  float printHeightCm = 0;  // found at start; 0 when no print height was ordered

  bool on() const { return on_; }
  // Turns the mode on (the figure at its ordered height) or off.
  void Toggle();
  void Leave();
  // The holder's scale that makes the current figure printHeightCm tall.
  std::optional<float> ScaleForPrintHeight() const;

  void Start() override;
  void LateUpdate() override;

 private:
  void ShowLabel();
  bool on_ = false;
};

// The print height the catalogue gives for a figure (by scan, else by
// name); 0 when it gives none.
float PrintHeightOf(platform::Engine& engine, const std::string& scan_id, const std::string& name);

}  // namespace sculptora
