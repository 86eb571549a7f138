// The main menu and the viewer, measured against their bare parts, with the
// ratios printed at the end of one run:
// - a cold start to a usable signed-in menu (from the end of the start
//   screen's 1.5 s wait to the menu with its buttons and the overlay down)
//   against the bare anonymous sign-in request plus building the "Menu"
//   scene;
// - one frame of the menu with a 1,000-figure catalogue, every preview
//   loaded and the figure list open, against the menu with an empty
//   catalogue: without drawing (the app's own work), drawn off-screen (GL)
//   in real time, and drawn by the main thread's CPU time;
// - the run-time terrain-to-mesh conversion of the sample meadow against
//   building the same meshes as objects directly.
// Everything runs on the engine's virtual clock; times are real (wall) time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "account/api_controller.h"
#include "app/app.h"
#include "bench_engine.h"
#include "bench_main.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "menus/main_menu_ui.h"
#include "platform/core/files.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/net/web_client.h"
#include "platform/physics/colliders.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/terrain/terrain_to_mesh.h"
#include "scenes/scenes.h"
#include "server/shop_server.h"
#include "shell/loading_canvas.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sculptora::MainMenuUI;

// ---- a shop of n figures ---------------------------------------------------------

struct Shop {
  // figures < 0: the sample catalogue; else a catalogue of the robot and
  // `figures - 1` scans, each with a preview of its own, and no environment.
  explicit Shop(int figures) {
    fs::copy(SCULPTORA_CONTENT_DIR, dir.path() / "content", fs::copy_options::recursive);
    if (figures >= 0) WriteCatalogue(figures);
    sculptora::shop::ShopOptions options;
    options.port = 0;
    options.devices_port = -1;
    options.data_dir = dir.path() / "shop";
    options.content_dir = dir.path() / "content";
    options.fast_hashing = true;
    server = std::make_unique<sculptora::shop::ShopServer>(options);
    std::string error;
    if (!server->Start(error)) std::fprintf(stderr, "the shop does not start: %s\n", error.c_str());
  }
  ~Shop() { server->Stop(); }

  void WriteCatalogue(int figures) {
    // A 160 x 160 preview, written once per figure under its own name.
    std::vector<uint8_t> rgba(160 * 160 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<uint8_t>(i % 251);
      rgba[i + 1] = 120;
      rgba[i + 2] = static_cast<uint8_t>((i / 640) % 255);
      rgba[i + 3] = 255;
    }
    platform::Bytes jpeg = platform::EncodeJpeg(rgba.data(), 160, 160, 85);
    nlohmann::json models = nlohmann::json::array();
    for (int i = 0; i < figures; ++i) {
      std::string name = i == 0 ? "Robot" : "scan" + std::to_string(i);
      std::string preview = "previews/bench_" + std::to_string(i) + ".jpg";
      std::ofstream(dir.path() / "content" / preview, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
      models.push_back({{"name", name},
                        {"is_raw", i == 0 ? 0 : 1},
                        {"scan_id", std::to_string(20000 + i)},
                        {"kivo_asset_url", i == 0 ? "${BASE}/content/avatars/robot.glb" : "${BASE}/content/figures/anna.obj"},
                        {"title", i == 0 ? "Robot" : "Scan number " + std::to_string(i)},
                        {"preview_url", "${BASE}/content/" + preview}});
    }
    nlohmann::json doc{{"personModels", models}, {"environmentModels", nlohmann::json::array()}};
    std::ofstream(dir.path() / "content" / "catalogues" / "anonymous.json", std::ios::trunc) << doc.dump();
  }

  bench::TempDir dir;
  std::unique_ptr<sculptora::shop::ShopServer> server;
};

// ---- the app pointed at a shop -----------------------------------------------------

struct App {
  explicit App(Shop& shop, bool draw = false) {
    platform::EngineOptions options;
    options.data_dir = dir.path() / "data";
    options.streaming_assets_dir = SCULPTORA_STREAMING_ASSETS;
    options.log_to_stderr = false;
    const auto settings = shop.server->AppSettings();
    for (const auto& [name, value] : settings.items())
      options.settings.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
    engine = std::make_unique<platform::Engine>(std::move(options));
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
    engine->screen().SetSize(1080, 1920);
    if (draw) {
      std::string error;
      if (!bench::DrawOffScreen(*engine, error)) std::fprintf(stderr, "no off-screen drawing: %s\n", error.c_str());
    }
  }
  ~App() { engine.reset(); }

  template <class F>
  bool RunUntil(F done, double seconds = 60) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < end) {
      engine->Step();
      engine->web().Poll(1);
    }
    return done();
  }

  bench::TempDir dir;
  std::unique_ptr<platform::Engine> engine;
};

// Signed in, every button made, nothing on its way, the overlay down.
bool Usable(size_t figures, size_t environments) {
  MainMenuUI* menu = MainMenuUI::Instance.get();
  if (!menu || !sculptora::APIController::Instance || !sculptora::APIController::Instance->IsLoginned) return false;
  if (menu->signingIn() || menu->ModelsButtons.size() != figures || menu->EnvironmentButtons.size() != environments)
    return false;
  auto* overlay = sculptora::LoadingCanvas::Instance ? sculptora::LoadingCanvas::Instance->LoadingImageResources.get()
                                                     : nullptr;
  return overlay && !overlay->activeSelf();
}

Shop& SampleShop() {
  static Shop shop(-1);
  return shop;
}

// ---- 1. cold start ---------------------------------------------------------------------

void BM_ColdStartToUsableMenu(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) {
    App app(SampleShop());
    app.engine->scenes().LoadSceneNow("StartScene");
    // The start screen's specified wait, not counted.
    while (app.engine->time().time() < 1.5) app.engine->Step();
    int first = static_cast<int>(app.engine->time().frameCount());
    auto start = Clock::now();
    bool ok = app.RunUntil([] { return Usable(3, 2); });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    frames = static_cast<int>(app.engine->time().frameCount()) - first;
    if (!ok) state.SkipWithError("the menu did not become usable");
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ColdStartToUsableMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSignInAndMenuSceneBuild(benchmark::State& state) {
  const std::string base = SampleShop().server->baseUrl();
  for (auto _ : state) {
    App app(SampleShop());
    platform::Engine& e = *app.engine;
    auto start = Clock::now();
    auto request = e.web().Post(base + sculptora::APIController::kAnonymousPath, "1");
    e.web().Send(request);
    while (!request->isDone()) e.web().Poll(1);
    e.scenes().LoadSceneNow("Menu");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!request->succeeded()) state.SkipWithError("the sign-in request failed");
  }
}
BENCHMARK(BM_BareSignInAndMenuSceneBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- 2. a frame of the menu ---------------------------------------------------------------

// The menu of `figures` figures, signed in, every preview loaded, the list
// of figures open.
std::unique_ptr<App> MenuWith(Shop& shop, size_t figures, bool draw) {
  auto app = std::make_unique<App>(shop, draw);
  app->engine->scenes().LoadSceneNow("StartScene");
  bool ok = app->RunUntil([figures] {
    return Usable(figures, 0) && MainMenuUI::Instance->previewsPending() == 0 &&
           !sculptora::AvoAssetBundleLoader::Instance->bundleLoading;
  });
  if (!ok) return nullptr;
  MainMenuUI::Instance->ProfilePanel->SetActive(true);
  app->engine->RunFrames(5);
  return app;
}

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `cpu`: each frame timed by the main thread's CPU time (which, drawn,
// includes the software GL driver's work on that thread), else by real time.
void MenuFrame(benchmark::State& state, int figures, bool draw, bool cpu = false) {
  static std::map<int, std::unique_ptr<Shop>> shops;
  auto& shop = shops[figures];
  if (!shop) shop = std::make_unique<Shop>(figures);
  auto app = MenuWith(*shop, static_cast<size_t>(figures), draw);
  if (!app) {
    state.SkipWithError("the menu did not load");
    return;
  }
  for (auto _ : state) {
    double start = ThreadCpuSeconds();
    app->engine->Step();
    if (cpu) state.SetIterationTime(ThreadCpuSeconds() - start);
  }
  state.counters["figures"] = static_cast<double>(MainMenuUI::Instance->ModelsButtons.size());
}
void BM_MenuFrame_Empty_Drawn(benchmark::State& s) { MenuFrame(s, 0, true); }
void BM_MenuFrame_1000Figures_Drawn(benchmark::State& s) { MenuFrame(s, 1000, true); }
void BM_MenuFrame_Empty_NotDrawn(benchmark::State& s) { MenuFrame(s, 0, false); }
void BM_MenuFrame_1000Figures_NotDrawn(benchmark::State& s) { MenuFrame(s, 1000, false); }
void BM_MenuFrameCpu_Empty_Drawn(benchmark::State& s) { MenuFrame(s, 0, true, true); }
void BM_MenuFrameCpu_1000Figures_Drawn(benchmark::State& s) { MenuFrame(s, 1000, true, true); }
// A screenful of cards (all of them shown): what the drawn cards cost apart
// from the length of the list.
void BM_MenuFrameCpu_6Figures_Drawn(benchmark::State& s) { MenuFrame(s, 6, true, true); }
BENCHMARK(BM_MenuFrameCpu_Empty_Drawn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrameCpu_1000Figures_Drawn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrameCpu_6Figures_Drawn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrame_Empty_Drawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrame_1000Figures_Drawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrame_Empty_NotDrawn)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MenuFrame_1000Figures_NotDrawn)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// ---- 3. the meadow's terrain --------------------------------------------------------------

struct Meadow {
  Meadow() {
    auto bytes = platform::ReadFileBytes(fs::path(SCULPTORA_CONTENT_DIR) / "environments" / "AndroidAssetBundles" /
                                         "meadow.glb");
    std::string error;
    auto package = bytes ? platform::AssetPackage::Parse(*bytes, error) : nullptr;
    if (package) model = package->LoadObject(*b.engine, "Model", error);
    if (model)
      if (auto* t = model->root().GetComponentInChildren<platform::Terrain>(true)) {
        terrain.resolution = t->resolution;
        terrain.size = t->size;
        terrain.heights = t->heights;
        terrain.material = t->material;
      }
    if (terrain.resolution < 2) std::fprintf(stderr, "the meadow has no terrain: %s\n", error.c_str());
  }
  // A live object with a copy of the meadow's terrain.
  platform::GameObject* Ground(const char* name) {
    platform::GameObject* o = b.engine->CreateObject(name);
    auto* t = o->AddComponent<platform::Terrain>();
    t->resolution = terrain.resolution;
    t->size = terrain.size;
    t->heights = terrain.heights;
    t->material = terrain.material;
    return o;
  }
  bench::BenchEngine b;
  std::shared_ptr<platform::Template> model;
  platform::Terrain terrain;
};

Meadow& TheMeadow() {
  static Meadow meadow;
  return meadow;
}

void BM_TerrainToMesh_Meadow(benchmark::State& state) {
  Meadow& m = TheMeadow();
  for (auto _ : state) {
    platform::GameObject* o = m.Ground("Converted");
    o->AddComponent<platform::TerrainToMesh>();
    auto start = Clock::now();
    m.b.engine->Step();  // the converter starts
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    m.b.engine->Destroy(o);
    m.b.engine->Step();
  }
}
BENCHMARK(BM_TerrainToMesh_Meadow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same pieces as objects with renderers and colliders, made by code,
// drawn with the terrain's own picture: no converter, no base map.
void BM_DirectMeshes_Meadow(benchmark::State& state) {
  Meadow& m = TheMeadow();
  for (auto _ : state) {
    platform::GameObject* o = m.Ground("Direct");
    auto start = Clock::now();
    auto* terrain = o->GetComponent<platform::Terrain>();
    for (auto& mesh : platform::BuildTerrainPieces(*terrain, 32)) {
      platform::GameObject* piece = m.b.engine->CreateObject("Piece", o);
      auto* renderer = piece->AddComponent<platform::MeshRenderer>();
      renderer->mesh = mesh;
      renderer->materials = {terrain->material};
      piece->AddComponent<platform::MeshCollider>()->set_sharedMesh(mesh);
    }
    terrain->set_enabled(false);
    m.b.engine->Step();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    m.b.engine->Destroy(o);
    m.b.engine->Step();
  }
}
BENCHMARK(BM_DirectMeshes_Meadow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_TerrainBaseMap_Meadow(benchmark::State& state) {
  Meadow& m = TheMeadow();
  for (auto _ : state) benchmark::DoNotOptimize(platform::BakeTerrainBaseMap(m.terrain, {}));
}
BENCHMARK(BM_TerrainBaseMap_Meadow)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {{"cold start to a usable menu / bare sign-in + scene build", "BM_ColdStartToUsableMenu",
        "BM_BareSignInAndMenuSceneBuild", 0},
       {"menu frame, 1,000 figures / empty, drawn", "BM_MenuFrame_1000Figures_Drawn", "BM_MenuFrame_Empty_Drawn", 1.5},
       // For scale: the logic alone, a few microseconds either way; the goal is
       // on the whole frame, drawing included.
       {"  the logic alone (not drawn)", "BM_MenuFrame_1000Figures_NotDrawn",
        "BM_MenuFrame_Empty_NotDrawn", 0},
       {"menu frame's main-thread CPU, 1,000 figures / empty, drawn", "BM_MenuFrameCpu_1000Figures_Drawn",
        "BM_MenuFrameCpu_Empty_Drawn", 1.5},
       {"  1,000 figures / a screenful of 6, drawn", "BM_MenuFrameCpu_1000Figures_Drawn",
        "BM_MenuFrameCpu_6Figures_Drawn", 0},
       {"meadow terrain to meshes / the same meshes made directly", "BM_TerrainToMesh_Meadow",
        "BM_DirectMeshes_Meadow", 0},
       {"  of which the base map / the same meshes made directly", "BM_TerrainBaseMap_Meadow",
        "BM_DirectMeshes_Meadow", 0}});
}
