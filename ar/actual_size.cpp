/*
 * Scales the placed figure to the height at which its print was ordered. Start looks up that
 * height for a carried scan, Toggle applies the scale worked out from the figure's mesh bounds,
 * and Leave ends the mode without touching the scale. LateUpdate keeps the button in step with the
 * holder, whose visibility other components change.
 */
#include "ar/actual_size.h"

#include <cmath>

#include "account/api_controller.h"
#include "ar/ar_figure.h"
#include "avatar/avo_character.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"

namespace sculptora {

// The scan identifier takes precedence: when one is given, the name is not tried, even if no entry
// matches. The first matching entry decides.
float PrintHeightOf(platform::Engine&, const std::string& scan_id, const std::string& name) {
  APIController* api = APIController::Instance.get();
  if (!api) return 0;
  for (const ModelItem& m : api->ModelsDatabase)
    if ((!scan_id.empty() && m.scan_id == scan_id) ||
        (scan_id.empty() && !name.empty() && m.name == name))
      return m.print_height_cm;
  return 0;
}

void ActualSize::Start() {
  // The listener holds a weak reference, so a click after this component is gone does nothing.
  if (platform::Button* b = button.get())
    b->onClick.AddListener([self = platform::WeakRef<ActualSize>(this)] {
      if (self) self->Toggle();
    });
  // Prints are ordered of scans; the holder keeps the last scan's name and
  // identifier while it carries the avatar, so only a carried scan counts.
  if (AvoCharacter* holder = AvoCharacter::Instance.get();
      holder && holder->IsCurrentModelAreRaw && printHeightCm <= 0)
    printHeightCm = PrintHeightOf(engine(), holder->scan_id, holder->modelName);
  ShowLabel();
  // Run once here so that the button starts in its right state.
  LateUpdate();
}

std::optional<float> ActualSize::ScaleForPrintHeight() const {
  platform::GameObject* holder = FigureHolderObject();
  if (!holder || printHeightCm <= 0) return std::nullopt;
  auto bounds = FigureBounds(*holder);
  if (!bounds) return std::nullopt;
  float height = bounds->max.y - bounds->min.y;
  // Written as a negated comparison so that a NaN height is refused too; a flat or empty figure
  // would otherwise give a huge or infinite scale.
  if (!(height > 1e-4f) || !std::isfinite(height)) return std::nullopt;
  // The bounds leave out the holder's own scale, so this is the absolute scale to set, not a
  // factor on the current one. A print of 18 cm and a mesh 1.8 units tall give 18 / 100 / 1.8 =
  // 0.1.
  return printHeightCm / 100.0f / height;
}

void ActualSize::Toggle() {
  if (on_) {
    Leave();
    return;
  }
  auto scale = ScaleForPrintHeight();
  platform::GameObject* holder = FigureHolderObject();
  // Without a height, a holder or a mesh the mode stays off and the scale is left as it was.
  if (!scale || !holder) return;
  holder->transform().SetLocalScale({*scale, *scale, *scale});
  on_ = true;
  engine().log().Info("AR: the figure at its ordered height, " +
                      std::to_string(static_cast<int>(std::lround(printHeightCm))) + " cm");
  ShowLabel();
}

void ActualSize::Leave() {
  if (!on_) return;
  on_ = false;
  ShowLabel();
}

void ActualSize::ShowLabel() {
  if (platform::Text* t = label.get())
    t->text =
        on_ ? "Actual size: " + std::to_string(static_cast<int>(std::lround(printHeightCm))) + " cm"
            : "Actual size";
}

void ActualSize::LateUpdate() {
  // Offered only with an ordered height, while the figure stands in view.
  platform::Button* b = button.get();
  if (!b) return;
  platform::GameObject* holder = FigureHolderObject();
  bool show = printHeightCm > 0 && holder && holder->activeInHierarchy();
  if (b->gameObject().activeSelf() != show) b->gameObject().SetActive(show);
}

}  // namespace sculptora
