// Tap to shown of the million-triangle figure (the content tool's --large
// figure) over loopback from the local shop server, against the sum of its
// bare steps measured in the same run: both files downloaded by the curl
// program, our OBJ reader alone on the mesh, a TurboJPEG decode of the
// picture alone, and one upload to the GPU (the first frame that draws the
// figure). Prints the peak memory of the load beside the sizes of the mesh
// and of the decoded picture.
//
//   build/bench/figure_load_bench [LARGE_CONTENT_DIR] [--runs N]   (5 runs)
//
// Without a folder the figure is made first (sculptora-make-content
// --large, a few seconds).
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avatar/avo_character.h"
#include "bench_engine.h"
#include "content/asset_bundle_loader.h"
#include "platform/core/files.h"
#include "platform/engine/engine.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/net/web_client.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "server/shop_server.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Resident and peak resident memory of this process, in bytes.
uint64_t StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::string_view(field).size(), nullptr, 10) * 1024;
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool AttachGl(platform::Engine& engine) {
  engine.screen().SetSize(540, 960);
  std::string error;
  if (!bench::DrawOffScreen(engine, error)) {
    std::fprintf(stderr, "figure_load_bench: no off-screen GL: %s\n", error.c_str());
    return false;
  }
  return true;
}

platform::GameObject* AddCamera(platform::Engine& engine) {
  platform::GameObject* camera = engine.CreateObject("Camera");
  camera->AddComponent<platform::Camera>()->isMain = true;
  camera->transform().SetPosition({0.4f, 1, 4});
  camera->transform().LookAt({0.4f, 0.9f, 0});
  return camera;
}

struct Content {
  fs::path root;
  std::string obj_url, jpg_url;
  platform::Bytes obj, jpg;
};

// The first frame that draws the figure: its mesh and picture go to the GPU.
double UploadOnce(const platform::ObjModel& model, const std::shared_ptr<platform::Texture2D>& texture) {
  bench::BenchEngine bench;
  platform::Engine& engine = *bench.engine;
  if (!AttachGl(engine)) return -1;
  AddCamera(engine);
  engine.Step();
  platform::GameObject* figure = platform::MakeObjObject(engine, model, "Figure");
  figure->GetComponentInChildren<platform::MeshRenderer>()->material()->mainTexture = texture;
  auto t0 = Clock::now();
  engine.Step();
  glFinish();  // the driver works on after the call returns
  return Seconds(t0, Clock::now());
}

struct Shown {
  double seconds;
  uint64_t peak;  // growth of the process's peak memory during the load
};

// Tap to shown through the app's asset loader, in a fresh engine: from the
// call to the end of the frame that first draws the figure. Without GL the
// same load runs on the null renderer: what the app itself holds, without
// the software driver's copies of the mesh and the picture.
Shown TapToShown(const Content& content, bool gl) {
  bench::BenchEngine bench;
  platform::Engine& engine = *bench.engine;
  if (gl && !AttachGl(engine)) return {-1, 0};
  auto finish = [gl] {
    if (gl) glFinish();  // each frame drawn to the end, as a display waits for it
  };
  AddCamera(engine);
  engine.CreateObject("AssetBundleLoader")->AddComponent<sculptora::AssetBundleLoader>();
  auto* holder = engine.CreateObject("AvoCharacter")->AddComponent<sculptora::AvoCharacter>();
  engine.Step();
  finish();
  ResetPeak();
  const uint64_t before = StatusBytes("VmRSS:");
  auto t0 = Clock::now();
  sculptora::AssetBundleLoader::Instance->LoadAssetItem(content.obj_url, "Large", false, "1");
  // Frames back to back, each waiting up to a millisecond for the network;
  // the frame in which the figure arrives draws it.
  while (!holder->RawModel) {
    engine.Step();
    finish();
    engine.web().Poll(1);
    if (Seconds(t0, Clock::now()) > 300) return {-1, 0};
  }
  double seconds = Seconds(t0, Clock::now());
  uint64_t peak = StatusBytes("VmHWM:");
  return {seconds, peak > before ? peak - before : 0};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path large;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else large = a;
  }
  bench::TempDir temp;
  const fs::path& work = temp.path();
  if (large.empty()) {
    large = work / "large";
    std::string make = std::string(SCULPTORA_MAKE_CONTENT) + " --large " + large.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "figure_load_bench: cannot make the large figure\n");
      return 1;
    }
  }
  // The shop's content: its catalogues and the large figure.
  Content c;
  c.root = work / "content";
  fs::create_directories(c.root / "figures");
  fs::copy(fs::path(SCULPTORA_CONTENT_DIR) / "catalogues", c.root / "catalogues", fs::copy_options::recursive);
  for (const char* f : {"large_scan.obj", "large_scan.jpg"}) fs::copy_file(large / "figures" / f, c.root / "figures" / f);
  c.obj = *platform::ReadFileBytes(c.root / "figures" / "large_scan.obj");
  c.jpg = *platform::ReadFileBytes(c.root / "figures" / "large_scan.jpg");

  sculptora::shop::ShopOptions options;
  options.port = 0;
  options.devices_port = -1;
  options.data_dir = work / "shop";
  options.content_dir = c.root;
  options.fast_hashing = true;
  sculptora::shop::ShopServer shop(options);
  std::string error;
  if (!shop.Start(error)) {
    std::fprintf(stderr, "figure_load_bench: %s\n", error.c_str());
    return 1;
  }
  c.obj_url = shop.baseUrl() + "/content/figures/large_scan.obj";
  c.jpg_url = shop.baseUrl() + "/content/figures/large_scan.jpg";
  // The server's entity tags are made once, before anything is timed.
  shop.content().ETagOf(c.root / "figures" / "large_scan.obj");
  shop.content().ETagOf(c.root / "figures" / "large_scan.jpg");

  std::vector<double> curl, parse, decode, upload, shown;
  uint64_t peak = 0, app_peak = 0, mesh_bytes = 0, picture_bytes = 0;
  size_t triangles = 0;
  for (int run = 0; run < runs; ++run) {
    auto t0 = Clock::now();
    std::string fetch = "curl -sf -o /dev/null " + c.obj_url + " -o /dev/null " + c.jpg_url;
    if (std::system(fetch.c_str()) != 0) {
      std::fprintf(stderr, "figure_load_bench: curl failed\n");
      return 1;
    }
    curl.push_back(Seconds(t0, Clock::now()));

    t0 = Clock::now();
    platform::ObjModel model = platform::ReadObj(reinterpret_cast<const char*>(c.obj.data()), c.obj.size());
    parse.push_back(Seconds(t0, Clock::now()));
    if (!model.ok()) {
      std::fprintf(stderr, "figure_load_bench: %s\n", model.error.c_str());
      return 1;
    }
    t0 = Clock::now();
    platform::DecodedImage image = platform::DecodeImage(c.jpg);
    decode.push_back(Seconds(t0, Clock::now()));

    upload.push_back(UploadOnce(model, image.texture));
    const platform::Mesh& m = *model.groups[0].mesh;
    triangles = m.triangleCount();
    mesh_bytes = m.positions.size() * sizeof(platform::Vec3) + m.normals.size() * sizeof(platform::Vec3) +
                 m.uvs.size() * sizeof(platform::Vec2) + triangles * 3 * sizeof(uint32_t);
    picture_bytes = static_cast<uint64_t>(image.texture->width()) * image.texture->height() * 4;
    model = {};
    image = {};

    Shown s = TapToShown(c, true);
    Shown app = TapToShown(c, false);
    if (s.seconds < 0 || app.seconds < 0) return 1;
    shown.push_back(s.seconds);
    peak = std::max(peak, s.peak);
    app_peak = std::max(app_peak, app.peak);
  }
  shop.Stop();

  const double sum = Median(curl) + Median(parse) + Median(decode) + Median(upload);
  const double ratio = Median(shown) / sum;
  auto mb = [](uint64_t b) { return static_cast<double>(b) / (1 << 20); };
  std::printf("figure: %zu triangles, OBJ %.1f MB, JPG %.1f MB; median of %d runs\n", triangles, mb(c.obj.size()),
              mb(c.jpg.size()), runs);
  std::printf("  download of both files (curl)    %8.1f ms\n", Median(curl) * 1e3);
  std::printf("  OBJ reader alone                 %8.1f ms\n", Median(parse) * 1e3);
  std::printf("  JPG decode alone (TurboJPEG)     %8.1f ms\n", Median(decode) * 1e3);
  std::printf("  one upload to the GPU            %8.1f ms\n", Median(upload) * 1e3);
  std::printf("  sum of the bare steps            %8.1f ms\n", sum * 1e3);
  std::printf("  tap to shown                     %8.1f ms\n", Median(shown) * 1e3);
  std::printf("tap to shown / sum of steps: %.2fx (goal <= 1.00x, never above 1.30x): %s\n", ratio,
              ratio <= 1.0 ? "met" : ratio <= 1.3 ? "within the limit, goal not met" : "NOT MET");
  const double sizes = static_cast<double>(mesh_bytes + picture_bytes);
  const double app_memory = static_cast<double>(app_peak) / sizes;
  std::printf("mesh %.0f MB + decoded picture %.0f MB = %.0f MB\n", mb(mesh_bytes), mb(picture_bytes),
              mb(mesh_bytes + picture_bytes));
  std::printf("peak memory of the load, the app's own: %.0f MB = %.2fx (goal < 2x): %s\n", mb(app_peak),
              app_memory, app_memory < 2 ? "met" : "NOT MET");
  std::printf("peak memory of the load, with the software GL driver's copies: %.0f MB = %.2fx\n", mb(peak),
              static_cast<double>(peak) / sizes);
  return 0;
}
