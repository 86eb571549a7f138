/*
 * Builds sliders and colour swatches for the avatar's active race and keeps them in step with the
 * avatar by polling. Update compares the race name and the change counter with the values last
 * seen, and calls Rebuild or Follow when they differ. User input goes the other way, through
 * listeners that write to the avatar. Rebuild must run before Follow, which fills in the selection
 * marks of the new swatches.
 */
#include "avatar/avatar_editing_panel.h"

#include "platform/avatar/avatar.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sculptora {

namespace {

platform::Text* LabelOf(platform::GameObject& row) {
  platform::GameObject* label = row.Find("Label");
  return label ? label->GetComponent<platform::Text>() : nullptr;
}

}  // namespace

void AvatarEditingPanel::Update() {
  platform::Avatar* a = avatar.get();
  if (!a) return;
  if (a->activeRace() != built_for_) Rebuild();
  if (a->changeCount() != seen_changes_) Follow();
}

platform::GameObject* AvatarEditingPanel::Add(const std::shared_ptr<platform::Template>& from,
                                              const std::string& name) {
  // A missing template or list gives null, and callers then skip that part of the panel.
  if (!from || !content) return nullptr;
  platform::GameObject* made = engine().Instantiate(*from, content.get());
  made->set_name(name);
  return made;
}

void AvatarEditingPanel::Rebuild() {
  platform::Avatar* a = avatar.get();
  // Recorded before building, so a panel with missing templates is not rebuilt in each frame.
  built_for_ = a->activeRace();
  sliders_.clear();
  swatches_.clear();
  if (platform::GameObject* list = content.get())
    for (const auto& child : list->children()) {
      // Out of the layout now; gone at the end of the frame.
      child->SetActive(false);
      engine().Destroy(child.get());
    }
  const platform::RaceEditing& editing = a->editing();
  if (!editing.shapes.empty())
    if (platform::GameObject* heading = Add(headingTemplate, "BodyHeading"))
      if (auto* text = heading->GetComponentInChildren<platform::Text>()) text->text = "Body";
  for (const platform::ShapeValue& shape : editing.shapes) {
    platform::GameObject* row = Add(sliderRowTemplate, "Shape_" + shape.name);
    // The rows share one template and one list, so if the first cannot be made, the others cannot
    // either.
    if (!row) break;
    if (platform::Text* label = LabelOf(*row)) label->text = shape.label;
    auto* slider = row->GetComponentInChildren<platform::Slider>();
    if (!slider) continue;
    slider->minValue = 0;
    slider->maxValue = 1;
    // Setting the value silently keeps the panel from writing the avatar's own value back to it as
    // if the user had moved the slider.
    slider->SetValueWithoutNotify(a->shape(shape.name));
    // The name is copied because the listener outlives this loop and must not refer to the race's
    // shape list.
    slider->onValueChanged.AddListener([this, name = shape.name](float value) {
      platform::Avatar* target = avatar.get();
      if (!target) return;
      // The slider already shows it: nothing to follow.
      const bool followed = seen_changes_ == target->changeCount();
      // If the panel had seen change 7 and the count is 7, the new count is taken as seen and
      // Follow is skipped. If the count was already 8, seen_changes_ stays at 7, so the next
      // Update still picks up the other change.
      target->SetShape(name, value);
      if (followed) seen_changes_ = target->changeCount();
    });
    sliders_.push_back({shape.name, slider});
  }
  if (!editing.colours.empty())
    if (platform::GameObject* heading = Add(headingTemplate, "ColoursHeading"))
      if (auto* text = heading->GetComponentInChildren<platform::Text>()) text->text = "Colours";
  for (const platform::ColourSlot& slot : editing.colours) {
    platform::GameObject* row = Add(colourRowTemplate, "Colour_" + slot.name);
    if (!row) break;
    if (platform::Text* label = LabelOf(*row)) label->text = slot.label;
    platform::GameObject* strip = row->Find("Swatches");
    if (!strip || !swatchTemplate) continue;
    float x = 0;
    for (size_t i = 0; i < slot.palette.size(); ++i) {
      const platform::Color colour = slot.palette[i];
      platform::GameObject* swatch = engine().Instantiate(*swatchTemplate, strip);
      swatch->set_name("Swatch" + std::to_string(i));
      if (auto* image = swatch->GetComponent<platform::Image>()) image->color = colour;
      if (auto* rect = swatch->GetComponent<platform::RectTransform>()) {
        // Anchor and pivot at the left middle make x the distance from the strip's left edge.
        // Swatches 60 wide with a gap of 14 start at 0, 74 and 148.
        rect->anchorMin = rect->anchorMax = {0, 0.5f};
        rect->pivot = {0, 0.5f};
        rect->anchoredPosition = {x, 0};
        x += rect->sizeDelta.x + swatchGap;
      }
      if (auto* button = swatch->GetComponent<platform::Button>())
        button->onClick.AddListener([this, name = slot.name, colour] {
          if (platform::Avatar* target = avatar.get()) target->SetColour(name, colour);
        });
      // The mark is null when the swatch has no "Selected" child; Follow skips it then.
      swatches_.push_back({slot.name, colour, swatch->Find("Selected")});
    }
  }
  // No real count is expected to reach this value, so the check in Update right after Rebuild
  // calls Follow.
  seen_changes_ = ~uint64_t{0};
}

// Sliders and marks show the avatar's values, whoever set them.
void AvatarEditingPanel::Follow() {
  platform::Avatar* a = avatar.get();
  seen_changes_ = a->changeCount();
  for (const SliderRow& row : sliders_)
    if (platform::Slider* slider = row.slider.get())
      slider->SetValueWithoutNotify(a->shape(row.shape));
  const auto& colours = a->recipe().colours;
  for (const Swatch& swatch : swatches_) {
    auto it = colours.find(swatch.slot);
    // A slot without a colour in the recipe leaves all its swatches unmarked.
    if (platform::GameObject* mark = swatch.mark.get())
      mark->SetActive(it != colours.end() && it->second == swatch.colour);
  }
}

}  // namespace sculptora
