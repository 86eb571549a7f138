// Physics costs per frame: 1,000 ray casts against 200 box colliders, and
// 100 dynamic bodies stepped at 60 Hz, alone and together in engine frames.
//
//   build/bench/physics_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

#include "bench_engine.h"
#include "bench_main.h"
#include "platform/engine/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace {

using platform::Vec3;

// The bench engine at a 60 Hz fixed step, with level builders.
struct PhysicsStage : bench::BenchEngine {
  PhysicsStage() { engine->time().set_fixedDeltaTime(1.0f / 60); }
  platform::GameObject* Box(Vec3 at, Vec3 size) {
    platform::GameObject* o = engine->CreateObject("Box");
    o->transform().SetPosition(at);
    o->AddComponent<platform::BoxCollider>()->set_size(size);
    return o;
  }
  // 200 platforms in a 10 x 20 grid, as a game level lays them out.
  void Platforms() {
    for (int z = 0; z < 20; ++z)
      for (int x = 0; x < 10; ++x) Box({x * 3.0f - 15, 0, z * 5.0f}, {2, 0.5f, 2});
  }
  // 100 boxes dropped in a loose pile onto a floor.
  void FallingBodies() {
    Box({100, -1, 0}, {40, 1, 40});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-6, 6);
    for (int i = 0; i < 100; ++i) {
      auto* o = Box({100 + spread(rng), 2.0f + i * 0.6f, spread(rng)}, {1, 1, 1});
      o->AddComponent<platform::Rigidbody>()->set_mass(2);
    }
  }
};

// Downward rays over the level (about a third land on a platform), and
// with `over_pile` every other one over the falling boxes instead.
std::vector<Vec3> RayOrigins(bool over_pile = false) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> x(-16, 14), z(-1, 96), pile(-7, 7);
  std::vector<Vec3> out;
  for (int i = 0; i < 1000; ++i)
    out.push_back(over_pile && i % 2 ? Vec3(100 + pile(rng), 80, pile(rng)) : Vec3(x(rng), 10, z(rng)));
  return out;
}

void BM_1000Raycasts_200Boxes(benchmark::State& state) {
  PhysicsStage b;
  b.Platforms();
  auto origins = RayOrigins();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (Vec3 o : origins) hits += b.engine->physics().Raycast(o, {0, -1, 0}).has_value();
  }
  state.counters["hits_per_frame"] = hits;
  state.counters["casts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}

// The first two seconds of the fall, while every body is awake: the dearest part.
void BM_Step_100DynamicBodies(benchmark::State& state) {
  constexpr int kSteps = 120;
  double stepping = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<PhysicsStage>();
    b->FallingBodies();
    b->engine->physics().SyncTransforms();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) b->engine->physics().Step(1.0f / 60);
    stepping += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.counters["ms_per_step"] = stepping / (static_cast<double>(state.iterations()) * kSteps);
}

// Whole engine frames at 60 Hz: the pile falls while 1,000 rays are cast
// against the platforms and the moving boxes after every step.
void BM_EngineFrame_100Bodies_1000Raycasts(benchmark::State& state) {
  PhysicsStage b;
  b.Platforms();
  b.FallingBodies();
  auto origins = RayOrigins(true);
  int hits = 0;
  b.engine->AddFrameHook(platform::FrameStage::kPostUpdate, [&] {
    hits = 0;
    for (Vec3 o : origins) hits += b.engine->physics().Raycast(o, {0, -1, 0}).has_value();
  });
  for (auto _ : state) b.engine->Step();
  state.counters["hits_per_frame"] = hits;
}

BENCHMARK(BM_1000Raycasts_200Boxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_100DynamicBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFrame_100Bodies_1000Raycasts)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {}); }
