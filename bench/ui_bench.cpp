// UI costs per frame: many running tweens, and the UI ray cast over a busy
// screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_engine.h"
#include "bench_main.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace {

using bench::BenchEngine;

// Endless yoyo loops keep the load constant. The longest tween lasts 3 seconds, or 180 steps of
// 1/60, so without loops the later iterations would step finished tweens.
void BM_Step_10kTweens(benchmark::State& state) {
  BenchEngine b;
  // A fixed seed gives the same targets and durations in every run, which keeps runs comparable.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0.5f, 3.0f);
  for (int i = 0; i < 10000; ++i) {
    auto* o = b.engine->CreateObject("o");
    b.engine->tweens()
        .Move(o->transform(), {d(rng), d(rng), d(rng)}, d(rng))
        .SetEase(platform::Ease::kOutCubic)
        .SetLoops(-1, platform::LoopType::kYoyo);
  }
  for (auto _ : state) b.engine->tweens().Step(1.0f / 60);
  state.counters["tweens"] = b.engine->tweens().Count();
  // Counts each tween step as an item, so the reported rate is tweens per second.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Step_10kTweens);

// A screen of 1,000 elements: 50 panels of 19 buttons with labels.
void BM_UiRaycast_1000Elements(benchmark::State& state) {
  BenchEngine b;
  platform::Engine& e = *b.engine;
  auto* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  // Counts panels and buttons, 50 * (1 + 19) = 1000; the canvas is left out.
  int elements = 0;
  for (int p = 0; p < 50; ++p) {
    auto* panel = e.CreateObject("Panel", canvas);
    // All panels share one place and size, so a point inside them lies over 50 stacked panels.
    panel->AddComponent<platform::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {1000, 1800});
    panel->AddComponent<platform::Image>();
    ++elements;
    for (int i = 0; i < 19 && elements < 1000; ++i) {
      auto* button = e.CreateObject("Button", panel);
      // Four columns 200 apart, from x = -300 to 300. Each button is also 80 higher or lower than
      // the one before, from -700 to 740, so the 70-high buttons do not overlap within a panel.
      button->AddComponent<platform::RectTransform>()->Place(
          {0.5f, 0.5f}, {static_cast<float>((i % 4) * 200 - 300), static_cast<float>(i * 80 - 700)},
          {180, 70});
      button->AddComponent<platform::Image>();
      button->AddComponent<platform::Button>();
      ++elements;
    }
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
  size_t hits = 0;
  // Drawing the random point is timed with the cast. Summing the hits uses the result and feeds
  // the average below.
  for (auto _ : state) hits += e.ui().Raycast({x(rng), y(rng)}).size();
  state.counters["elements"] = elements;
  state.counters["hits_per_cast"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiRaycast_1000Elements);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {}); }
