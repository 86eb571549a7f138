// Easing curves by their standard (Penner) names.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

enum class Ease {
  kLinear,
  kInSine, kOutSine, kInOutSine,
  kInQuad, kOutQuad, kInOutQuad,
  kInCubic, kOutCubic, kInOutCubic,
  kInQuart, kOutQuart, kInOutQuart,
  kInQuint, kOutQuint, kInOutQuint,
  kInExpo, kOutExpo, kInOutExpo,
  kInCirc, kOutCirc, kInOutCirc,
  kInElastic, kOutElastic, kInOutElastic,
  kInBack, kOutBack, kInOutBack,
  kInBounce, kOutBounce, kInOutBounce,
};

// The eased fraction for t in [0, 1]; exactly 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);
// "Linear", "OutCubic", "InOutQuad" ... (also with an "ease" prefix, as in
// "easeOutElastic"); case-insensitive.
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

}  // namespace platform
