// AvatarEditingPanel: the avatar editor's controls for what the active race
// lets change — a "Body" heading with a slider per shape value and a
// "Colours" heading with a row of swatches per colour slot — built from
// templates into a list (a VerticalLayout, usually a scroll view's
// content). It is rebuilt when the race changes, and follows changes it did
// not make (a loaded recipe) by moving its sliders and marks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/template.h"

namespace platform {
class Avatar;
class Slider;
}  // namespace platform

namespace sculptora {

class AvatarEditingPanel : public platform::ComponentBase<AvatarEditingPanel> {
 public:
  // Set in the scene. A heading is a Text; a slider row has a "Label" text
  // and a Slider below it; a colour row has a "Label" text and a
  // "Swatches" row; a swatch is a Button whose Image takes the colour, with
  // a "Selected" child shown on the slot's colour.
  platform::WeakRef<platform::Avatar> avatar;
  platform::WeakRef<platform::GameObject> content;
  std::shared_ptr<platform::Template> headingTemplate;
  std::shared_ptr<platform::Template> sliderRowTemplate;
  std::shared_ptr<platform::Template> colourRowTemplate;
  std::shared_ptr<platform::Template> swatchTemplate;
  float swatchGap = 14;

  void Update() override;

 private:
  struct SliderRow {
    std::string shape;
    platform::WeakRef<platform::Slider> slider;
  };
  struct Swatch {
    std::string slot;
    platform::Color colour;
    platform::WeakRef<platform::GameObject> mark;
  };

  void Rebuild();
  void Follow();
  platform::GameObject* Add(const std::shared_ptr<platform::Template>& from,
                            const std::string& name);

  std::string built_for_;
  uint64_t seen_changes_ = ~uint64_t{0};
  std::vector<SliderRow> sliders_;
  std::vector<Swatch> swatches_;
};

}  // namespace sculptora
