/*
 * Turns a curve id and a time fraction into an eased fraction through one table of function
 * pointers. The enum value is the index into that table for evaluating and for naming, while the
 * lookup by name walks the rows and compares text. No state is kept between calls.
 */
#include "platform/tween/ease.h"

#include <tweeny/easing.h>

#include <string>

#include "platform/core/text.h"

namespace platform {

namespace {

using E = tweeny::easing;

struct EaseEntry {
  Ease ease;
  std::string_view name;
  float (*run)(float);
};

// Fixes the curve's start and end at 0 and 1, so that every curve fits the float(float) pointer
// the table stores.
template <class Curve>
float Run(float t) {
  return Curve::template run<float>(t, 0.0f, 1.0f);
}

// Rows must stand in the order of Ease: they are reached by the enum's number, so a misplaced row
// would silently run and name the wrong curve.
constexpr EaseEntry kEases[] = {
    {Ease::kLinear, "Linear", Run<E::linearEasing>},
    {Ease::kInSine, "InSine", Run<E::sinusoidalInEasing>},
    {Ease::kOutSine, "OutSine", Run<E::sinusoidalOutEasing>},
    {Ease::kInOutSine, "InOutSine", Run<E::sinusoidalInOutEasing>},
    {Ease::kInQuad, "InQuad", Run<E::quadraticInEasing>},
    {Ease::kOutQuad, "OutQuad", Run<E::quadraticOutEasing>},
    {Ease::kInOutQuad, "InOutQuad", Run<E::quadraticInOutEasing>},
    {Ease::kInCubic, "InCubic", Run<E::cubicInEasing>},
    {Ease::kOutCubic, "OutCubic", Run<E::cubicOutEasing>},
    {Ease::kInOutCubic, "InOutCubic", Run<E::cubicInOutEasing>},
    {Ease::kInQuart, "InQuart", Run<E::quarticInEasing>},
    {Ease::kOutQuart, "OutQuart", Run<E::quarticOutEasing>},
    {Ease::kInOutQuart, "InOutQuart", Run<E::quarticInOutEasing>},
    {Ease::kInQuint, "InQuint", Run<E::quinticInEasing>},
    {Ease::kOutQuint, "OutQuint", Run<E::quinticOutEasing>},
    {Ease::kInOutQuint, "InOutQuint", Run<E::quinticInOutEasing>},
    {Ease::kInExpo, "InExpo", Run<E::exponentialInEasing>},
    {Ease::kOutExpo, "OutExpo", Run<E::exponentialOutEasing>},
    {Ease::kInOutExpo, "InOutExpo", Run<E::exponentialInOutEasing>},
    {Ease::kInCirc, "InCirc", Run<E::circularInEasing>},
    {Ease::kOutCirc, "OutCirc", Run<E::circularOutEasing>},
    {Ease::kInOutCirc, "InOutCirc", Run<E::circularInOutEasing>},
    {Ease::kInElastic, "InElastic", Run<E::elasticInEasing>},
    {Ease::kOutElastic, "OutElastic", Run<E::elasticOutEasing>},
    {Ease::kInOutElastic, "InOutElastic", Run<E::elasticInOutEasing>},
    {Ease::kInBack, "InBack", Run<E::backInEasing>},
    {Ease::kOutBack, "OutBack", Run<E::backOutEasing>},
    {Ease::kInOutBack, "InOutBack", Run<E::backInOutEasing>},
    {Ease::kInBounce, "InBounce", Run<E::bounceInEasing>},
    {Ease::kOutBounce, "OutBounce", Run<E::bounceOutEasing>},
    {Ease::kInOutBounce, "InOutBounce", Run<E::bounceInOutEasing>},
};

}  // namespace

// The ends skip the curve, since some formulas only come near 0 or 1 there. Only t is limited:
// back and elastic curves may leave 0..1 in between.
float Evaluate(Ease ease, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return kEases[static_cast<int>(ease)].run(t);
}

std::optional<Ease> EaseFromName(std::string_view name) {
  std::string n = ToLowerAscii(name);
  // "easeOutElastic" becomes "outelastic", equal to the lowered table name. A bare "ease" stays
  // whole, matches no row and gives nullopt.
  if (n.rfind("ease", 0) == 0 && n.size() > 4) n = n.substr(4);
  for (const auto& e : kEases)
    if (ToLowerAscii(e.name) == n) return e.ease;
  return std::nullopt;
}

std::string_view EaseName(Ease ease) { return kEases[static_cast<int>(ease)].name; }

}  // namespace platform
