// Process CPU per frame of the game level while a run plays, steered by a
// finger over the platform ahead, against an empty scene with one camera
// clearing with the same day sky: the same renderer (GL off-screen on the
// software driver, 540 x 960, each frame finished as a display would wait
// for it), the same frames, the same touches. The same pair on the null
// renderer beside it is the logic alone. The figure is the shop's sample
// scan (23,024 triangles with its 1024² picture).
//
//   build/bench/game_bench [--frames N] [--runs N] [--hide NAME,NAME]
//                          (600 frames, 5 runs; --hide leaves objects of
//                          the level out by name, to see what each costs)
//
// Process CPU counts every thread, so the software driver's threads are in;
// LP_NUM_THREADS or taskset choose how many it has.
#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "avatar/avo_character.h"
#include "bench_engine.h"
#include "minigame/game_manager.h"
#include "minigame/platform.h"
#include "minigame/util.h"
#include "platform/engine/engine.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"
#include "scenes/game_scene.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 540, kHeight = 960;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One app engine per measurement: its own data folder, the shipped assets.
struct Stage {
  bench::TempDir dir;
  std::unique_ptr<platform::Engine> engine;
  bool gl = false;

  explicit Stage(bool with_gl) : gl(with_gl) {
    platform::EngineOptions options;
    options.data_dir = dir.path() / "data";
    options.streaming_assets_dir = SCULPTORA_STREAMING_ASSETS;
    options.log_to_stderr = false;
    options.settings.Set(
        "gameservices.catalogue",
        (fs::path(SCULPTORA_STREAMING_ASSETS) / "gameservices" / "catalogue.json").string());
    engine = std::make_unique<platform::Engine>(std::move(options));
    engine->screen().SetSize(kWidth, kHeight);
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
    if (gl) {
      std::string error;
      if (!bench::DrawOffScreen(*engine, error)) {
        std::fprintf(stderr, "game_bench: no off-screen GL: %s\n", error.c_str());
        std::exit(1);
      }
    }
  }

  void Frame() {
    engine->Step();
    if (gl) glFinish();
  }
};

// The figure holder with the shop's sample scan, as the content loader
// makes it.
void MakeFigure(platform::Engine& engine) {
  engine.scenes().Register("Before", [](platform::Engine&) {});
  engine.scenes().LoadSceneNow("Before");
  platform::GameObject* holder_object = engine.CreateObject("AvoCharacter");
  auto* holder = holder_object->AddComponent<sculptora::AvoCharacter>();
  const fs::path figures = fs::path(SCULPTORA_CONTENT_DIR) / "figures";
  auto obj = platform::ReadFileBytes(figures / "anna.obj");
  auto jpg = platform::ReadFileBytes(figures / "anna.jpg");
  if (!obj || !jpg) {
    std::fprintf(stderr, "game_bench: the sample figure is missing from %s\n", figures.c_str());
    std::exit(1);
  }
  platform::GameObject* scan = platform::LoadObjObject(
      engine, reinterpret_cast<const char*>(obj->data()), obj->size(), "anna", holder_object);
  if (auto* r = scan->GetComponentInChildren<platform::MeshRenderer>(true); r && r->material())
    r->material()->mainTexture = platform::DecodeImage(*jpg, "anna.jpg").texture;
  holder->CreateCharacter(scan, "Anna", "10571");
}

// The empty scene: one camera clearing with the game level's day sky.
void BuildSkyOnly(platform::Engine& engine) {
  engine.scenes().Register("SkyOnly", [](platform::Engine& e) {
    platform::GameObject* o = e.CreateObject("Camera");
    o->transform().SetPosition({0, 5.4f, -8.63f});
    o->transform().SetEulerAngles({21, 0, 0});
    auto* camera = o->AddComponent<platform::Camera>();
    camera->clearFlags = platform::CameraClear::kSkybox;
    camera->fieldOfView = 62;
    sculptora::scenes::ApplyGameDaySky(e);
  });
  engine.scenes().LoadSceneNow("SkyOnly");
}

// A finger held over the platform of the hop under way (the same touches
// in the empty scene, where nothing answers them).
void Steer(platform::Engine& engine, bool& down) {
  float x = kWidth / 2.0f;
  if (sculptora::GameManager* game = sculptora::GameManager::instanse.get()) {
    for (sculptora::Platform* p : engine.scenes().FindAll<sculptora::Platform>())
      if (std::abs(p->transform().position().z - game->posZTarget) < 0.01f)
        x = (p->transform().position().x / 10 + 0.5f) * kWidth;
    if (game->isGameOver) game->reatartLevel();  // a run is always under way
  }
  if (down) {
    engine.input().TouchMove(0, {x, 300});
  } else {
    engine.input().TouchDown(0, {x, 300});
    down = true;
  }
}

// Process CPU seconds per frame over `frames` frames after a warm-up.
double Measure(bool game_scene, bool gl, int frames, const std::string& hidden) {
  Stage stage(gl);
  platform::Engine& engine = *stage.engine;
  sculptora::Util::Seed(2024);
  if (game_scene) {
    MakeFigure(engine);
    engine.scenes().LoadSceneNow("Game");
    engine.Step();
    if (!hidden.empty()) {
      // Objects left out by name, to see what each part costs.
      std::string list = "," + hidden + ",";
      std::vector<platform::GameObject*> open;
      for (const auto& root : engine.scenes().activeScene().roots()) open.push_back(root.get());
      for (const auto& root : engine.scenes().persistentScene().roots()) open.push_back(root.get());
      while (!open.empty()) {
        platform::GameObject* o = open.back();
        open.pop_back();
        if (list.find("," + o->name() + ",") != std::string::npos) o->SetActive(false);
        for (const auto& c : o->children()) open.push_back(c.get());
      }
    }
  } else {
    BuildSkyOnly(engine);
  }
  bool down = false;
  for (int i = 0; i < 120; ++i) {
    Steer(engine, down);
    stage.Frame();
  }
  const double start = ProcessCpuSeconds();
  for (int i = 0; i < frames; ++i) {
    Steer(engine, down);
    stage.Frame();
  }
  const double per_frame = (ProcessCpuSeconds() - start) / frames;
  if (game_scene && !sculptora::GameManager::instanse)
    std::fprintf(stderr, "game_bench: the game did not run\n");
  return per_frame;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600, runs = 5;
  std::string hidden;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--frames")
      frames = std::max(10, std::atoi(argv[i + 1]));
    else if (a == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--hide")
      hidden = argv[i + 1];
  }
  struct Row {
    const char* label;
    bool game, gl;
    std::vector<double> samples;
  };
  Row rows[] = {{"game level, GL 540 x 960", true, true, {}},
                {"sky only,   GL 540 x 960", false, true, {}},
                {"game level, null renderer", true, false, {}},
                {"sky only,   null renderer", false, false, {}}};
  // Interleaved runs, so that a busy moment of the machine falls on all.
  for (int r = 0; r < runs; ++r)
    for (Row& row : rows) row.samples.push_back(Measure(row.game, row.gl, frames, hidden));
  std::printf("process CPU per frame, median of %d runs of %d frames (after 120 to warm up)\n",
              runs, frames);
  for (const Row& row : rows)
    std::printf("  %-28s %9.1f us\n", row.label, Median(row.samples) * 1e6);
  const double gl_ratio = Median(rows[0].samples) / Median(rows[1].samples);
  const double null_ratio = Median(rows[2].samples) / Median(rows[3].samples);
  std::printf("game / sky only, GL:   %.2fx (goal <= 1.50x): %s\n", gl_ratio,
              gl_ratio <= 1.5 ? "met" : "not met");
  std::printf("game / sky only, null: %.2fx (the logic alone)\n", null_ratio);
  return 0;
}
