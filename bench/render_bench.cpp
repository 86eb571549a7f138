// Drawing a scanned figure's worth of triangles off-screen on the software
// GL driver: a whole engine frame through the renderer against the bare
// glDrawElements of the same buffers, in the same process and context.
//
//   build/bench/render_bench [--benchmark_min_time=2]
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <memory>

#include "bench_engine.h"
#include "bench_main.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;  // the window's size
// The first and last rings touch a pole and give one triangle per segment instead of two, hence
// 707 and not 708 as the last factor.
constexpr int kRings = 708, kSegments = 708;  // 2 x 708 x 707 = 1,001,112 triangles

// Sums the CPU time of all threads of the process, running and finished, so only the difference of
// two readings means anything.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A lumpy sphere standing in for a scan, with a painted texture.
std::shared_ptr<platform::Mesh> ScanLikeMesh() {
  // The grid holds 709 x 709 vertices. The first and last column share their positions but carry u
  // = 0 and u = 1, so the last segment does not squeeze the whole texture backwards into one
  // strip.
  auto mesh = std::make_shared<platform::Mesh>();
  for (int r = 0; r <= kRings; ++r)
    for (int s = 0; s <= kSegments; ++s) {
      float v = static_cast<float>(r) / kRings, u = static_cast<float>(s) / kSegments;
      float theta = v * 3.14159265f, phi = u * 6.2831853f;
      float radius = 1 + 0.05f * std::sin(theta * 9) * std::cos(phi * 7);
      platform::Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      mesh->positions.push_back(n * radius);
      mesh->normals.push_back(n);
      mesh->uvs.push_back({u, 1 - v});
    }
  std::vector<uint32_t> indices;
  // Six indices per cell is slightly more than needed: the two pole rings leave out 2 x 708
  // triangles, or 4,248 indices.
  indices.reserve(static_cast<size_t>(kRings) * kSegments * 6);
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      // Vertex a lies on ring r and b straight below it, one row of 709 further on. For r = 1, s =
      // 2 that is a = 711, b = 1420, giving (711, 1420, 712) and (712, 1420, 1421).
      uint32_t a = r * (kSegments + 1) + s, b = a + kSegments + 1;
      // On ring 0, a and a + 1 both sit on the pole, so this triangle would have no area; on the
      // last ring the same holds for b and b + 1 in the next one.
      if (r > 0) indices.insert(indices.end(), {a, b, a + 1});
      if (r < kRings - 1) indices.insert(indices.end(), {a + 1, b, b + 1});
    }
  mesh->submeshes.push_back(std::move(indices));
  return mesh;
}

std::shared_ptr<platform::Texture2D> PaintedTexture() {
  constexpr int kSize = 2048;
  auto t = std::make_shared<platform::Texture2D>(kSize, kSize, "painted");
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / kSize);
      p[1] = static_cast<uint8_t>(y * 255 / kSize);
      // A checkerboard of 64-texel squares in the blue channel, over the red and green ramps.
      p[2] = ((x / 64 + y / 64) % 2) ? 200 : 60;
      p[3] = 255;
    }
  return t;
}

// One engine, context and scene for every benchmark of the run.
struct Stage : bench::BenchEngine {
  // The context must exist before any GL call below, and the scene must be complete before the
  // first Step.
  Stage() {
    engine->screen().SetSize(kWidth, kHeight);
    std::string error;
    renderer = bench::DrawOffScreen(*engine, error);
    if (!renderer) {
      std::fprintf(stderr, "render_bench: no headless GL: %s\n", error.c_str());
      std::exit(1);
    }

    camera = engine->CreateObject("Camera")->AddComponent<platform::Camera>();
    camera->clearFlags = platform::CameraClear::kSolidColor;
    camera->transform().SetLocalPosition({0, 0, -2.6f});
    mesh = ScanLikeMesh();
    texture = PaintedTexture();
    auto* figure = engine->CreateObject("Figure")->AddComponent<platform::MeshRenderer>();
    figure->mesh = mesh;
    auto material = std::make_shared<platform::Material>();
    material->shader = "Unlit/Texture";
    material->mainTexture = texture;
    figure->materials = {material};
    engine->Step();  // uploads the mesh and the texture
    // Waits for the uploads to end, so that the first timed frame does not pay for them.
    glFinish();

    // The bare draw gets a target of its own, with the window's size, a colour texture and a depth
    // buffer, because it runs outside the engine's frame.
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  static Stage& Get() {
    // Built on the first call, which the benchmarks make before their timed loop; later calls
    // share the same scene and buffers.
    static Stage stage;
    return stage;
  }

  platform::GlRenderer* renderer = nullptr;
  platform::Camera* camera = nullptr;
  std::shared_ptr<platform::Mesh> mesh;
  std::shared_ptr<platform::Texture2D> texture;
  unsigned fbo = 0, color = 0, depth = 0;
};

// Call it after the loop, when the iteration count is final, with a CPU reading taken just before
// the loop. With wall time as the measure, 100 frames in 2 s give 50 fps.
void Report(benchmark::State& state, double cpu_start) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The driver draws on its own threads; this counts them with the caller.
  state.counters["process_cpu_ms_per_frame"] =
      (ProcessCpuSeconds() - cpu_start) * 1000 / static_cast<double>(state.iterations());
  state.counters["triangles"] = static_cast<double>(Stage::Get().mesh->triangleCount());
}

// A whole engine frame: the frame loop, the camera, the figure, the copy out.
void BM_EngineFrame_1MTriangles(benchmark::State& state) {
  Stage& s = Stage::Get();
  double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    s.engine->Step();
    // GL may only queue the commands; without this wait the loop would time their submission and
    // not the drawing.
    glFinish();
  }
  Report(state, cpu_start);
}

// The same buffers, texture and shader drawn with nothing around them.
void BM_BareDrawElements_1MTriangles(benchmark::State& state) {
  Stage& s = Stage::Get();
  auto buffers = s.renderer->BuffersOf(s.mesh);
  // Worked out once before the loop, so the matrices are no part of the bare draw's time.
  platform::Mat4 mvp = s.camera->ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * s.camera->ViewMatrix();
  double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    // The whole state is set in each iteration, so the draw does not depend on what the engine or
    // an earlier iteration left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.renderer->BindUnlit(mvp, s.texture);
    glBindVertexArray(buffers.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(buffers.index_count), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glFinish();
  }
  Report(state, cpu_start);
}

// Wall time, because the caller's own CPU time would miss the work of the driver's threads.
BENCHMARK(BM_BareDrawElements_1MTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineFrame_1MTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The engine frame is the numerator: 30 ms against 20 ms would be a ratio of 1.5.
  return bench::RunWithRatios(
      argc, argv,
      {{"engine frame / bare glDrawElements (time per frame)", "BM_EngineFrame_1MTriangles",
        "BM_BareDrawElements_1MTriangles", 0}});
}
