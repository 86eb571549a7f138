#include "diagnostics/show_fps.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

void ShowFPS::Update() {
  const platform::FrameClock& clock = engine().time();
  float dt = clock.deltaTime();
  if (dt <= 0) return;  // a paused clock has no rate to show
  timeleft -= dt;
  accum += clock.timeScale() / dt;
  ++frames;
  if (timeleft > 0) return;
  // A frame time that is 1/60 s in single precision reads as 59.99999 frames
  // per second; the reading is rounded to a thousandth before it is cut.
  int rate = static_cast<int>(std::floor(accum / static_cast<float>(frames) + 1e-3f));
  if (fpsLabel) fpsLabel->SetText(std::to_string(rate) + " FPS");
  accum = 0;
  frames = 0;
  timeleft = updateInterval;
}

void NewBehaviourScript::ChaeckH() {
  platform::UiFrame frame = engine().ui().FrameOf(gameObject());
  char text[32];
  std::snprintf(text, sizeof text, "%g", frame.valid ? frame.local.height : 0.0f);
  engine().log().Error(text);
}

}  // namespace sculptora
