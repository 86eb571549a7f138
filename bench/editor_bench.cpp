// The avatar editor's two costs, in one run:
//
// 1. Its camera's post-process pass (the vignette), drawn by the GL
//    renderer off-screen at 1080 x 1920: (frame with the pass - frame
//    without) over one bare copy of a picture of the pass's size, as the
//    editor lays out its preview and with the camera over the whole screen.
//    Goal: at most 1.5x.
// 2. The editor's frame CPU time on this thread (no renderer: the app's own
//    work) while a finger drags a body slider every frame, over the idle
//    editor's. A change re-poses and re-colours the avatar as it stands; it
//    never rebuilds it. Goal: at most 1.2x.
//
//   build/bench/editor_bench [--frames N]   (200 GL frames, 2000 CPU frames a side)
//
// The software driver rasterizes with one thread unless LP_NUM_THREADS says
// otherwise: its thread pool meets twice a frame with a pass, and on a busy
// machine that wait, not the pass's pixels, would make the figure.
#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "avatar/avo_post_process.h"
#include "bench_engine.h"
#include "platform/avatar/avatar.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "scenes/scenes.h"
#include "shell/scene_names.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1080, kHeight = 1920;

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}
double Median(std::vector<double> v) { return Quantile(std::move(v), 0.5); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// An engine with the app's scenes on the virtual clock, in the editor.
struct EditorRun {
  explicit EditorRun(bool gl) {
    platform::EngineOptions options;
    options.data_dir = dir.path() / "data";
    options.streaming_assets_dir = SCULPTORA_STREAMING_ASSETS;
    options.log_to_stderr = false;
    engine = std::make_unique<platform::Engine>(std::move(options));
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
    engine->screen().SetSize(kWidth, kHeight);
    if (gl) {
      std::string error;
      if (!bench::DrawOffScreen(*engine, error)) {
        std::fprintf(stderr, "editor_bench: no off-screen GL: %s\n", error.c_str());
        std::exit(1);
      }
    }
    engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kMenu));
    engine->RunFrames(2);
    engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kCharacterEditor));
    engine->RunFrames(30);
  }
  platform::GameObject* Find(const std::string& path) {
    auto slash = path.find('/');
    platform::GameObject* root = engine->scenes().activeScene().FindRoot(path.substr(0, slash));
    return root && slash != std::string::npos ? root->Find(path.substr(slash + 1)) : root;
  }

  bench::TempDir dir;
  std::unique_ptr<platform::Engine> engine;
};

// ---- 1. the pass -------------------------------------------------------------------------

const char* kCopyVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
})";
const char* kCopyFragment = R"(#version 330 core
uniform sampler2D u_source;
out vec4 o_color;
void main() { o_color = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0); })";

// One picture copied into another of the same size by a full-screen draw,
// the least a pass can cost: `runs` times, each waited for.
std::vector<double> BareCopySeconds(int width, int height, int runs) {
  auto compile = [](GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint program = glCreateProgram();
  GLuint vs = compile(GL_VERTEX_SHADER, kCopyVertex),
         fs = compile(GL_FRAGMENT_SHADER, kCopyFragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLuint textures[2], fbo = 0, vao = 0;
  glGenTextures(2, textures);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 128);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
  glGenVertexArrays(1, &vao);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(program);
  glBindVertexArray(vao);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glUniform1i(glGetUniformLocation(program, "u_source"), 0);
  glFinish();
  std::vector<double> times;
  for (int i = 0; i < runs + 5; ++i) {
    const auto start = Clock::now();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    if (i >= 5) times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(2, textures);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return times;
}

// Seconds of each frame (or copy), per way of drawing.
struct PassFigures {
  int width, height;
  std::vector<double> with_pass, with_copy_pass, without_pass, copy;
};

// Frames with and without the pass, in alternating blocks so that the
// machine's drift falls on both alike; each frame waited for to its end.
PassFigures MeasurePass(EditorRun& run, bool whole_screen, int frames) {
  platform::GameObject* camera_object = run.Find("EditorCamera");
  auto* camera = camera_object->GetComponent<platform::Camera>();
  auto* pass = camera_object->GetComponent<sculptora::AvoPostProcess>();
  if (whole_screen) camera->rect = {0, 0, 1, 1};
  const int width = kWidth, height = static_cast<int>(std::lround(kHeight * camera->rect.height));
  std::vector<double> vignette, copy, off;
  constexpr int kBlock = 10;
  for (int done = 0; done < frames; done += kBlock)
    for (int state = 0; state < 3; ++state) {
      pass->set_enabled(state < 2);
      pass->material()->shader = state == 0 ? "PostProcess/Vignette" : "PostProcess/Copy";
      run.engine->Step();  // the switch settles
      glFinish();
      for (int i = 0; i < kBlock; ++i) {
        const auto start = Clock::now();
        run.engine->Step();
        glFinish();
        (state == 0   ? vignette
         : state == 1 ? copy
                      : off)
            .push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
    }
  pass->material()->shader = "PostProcess/Vignette";
  pass->set_enabled(true);
  return {width, height, vignette, copy, off, BareCopySeconds(width, height, frames)};
}

// ---- 2. the slider -------------------------------------------------------------------------

struct SliderFigures {
  double idle, dragging;
  int changes;  // frames in which the height took a new value
  size_t body_objects_before, body_objects_after;
  const void* body_before;
  const void* body_after;
};

size_t ObjectsUnder(const platform::GameObject& o) {
  size_t n = 1;
  for (const auto& c : o.children()) n += ObjectsUnder(*c);
  return n;
}

SliderFigures MeasureSlider(EditorRun& run, int frames) {
  platform::Engine& engine = *run.engine;
  platform::Avatar* avatar = run.Find("EditorAvatar")->GetComponent<platform::Avatar>();
  platform::GameObject* slider =
      run.Find("CharacterEditor/Controls/Edits/Content/Shape_height/Slider");
  if (!avatar || !slider) {
    std::fprintf(stderr, "editor_bench: the editor has no avatar or no height slider\n");
    std::exit(1);
  }
  const platform::UiFrame frame = engine.ui().FrameOf(*slider);
  const platform::Vec2 centre = frame.ScreenCenter();
  const float reach = frame.ScreenRect().width * 0.4f;
  SliderFigures f{};
  f.body_before = avatar->body();
  f.body_objects_before = ObjectsUnder(*avatar->body());

  auto time_frames = [&](int count, auto&& before_each) {
    std::vector<double> cpu;
    for (int i = 0; i < count; ++i) {
      before_each(i);
      const double start = ThreadCpuSeconds();
      engine.Step();
      cpu.push_back(ThreadCpuSeconds() - start);
    }
    return cpu;
  };
  std::vector<double> idle, dragging;
  constexpr int kBlock = 100;
  for (int done = 0; done < frames; done += kBlock) {
    auto i1 = time_frames(kBlock, [](int) {});
    idle.insert(idle.end(), i1.begin(), i1.end());
    // A finger down on the slider, then moving along it every frame.
    engine.input().TouchDown(0, centre);
    engine.Step();
    engine.input().TouchMove(0, centre + platform::Vec2(20, 0));
    engine.Step();
    float last = avatar->shape("height");
    auto d1 = time_frames(kBlock, [&](int i) {
      const float x = reach * std::sin(static_cast<float>(done + i) * 0.21f);
      engine.input().TouchMove(0, centre + platform::Vec2(x, 0));
      if (avatar->shape("height") != last) ++f.changes;
      last = avatar->shape("height");
    });
    dragging.insert(dragging.end(), d1.begin(), d1.end());
    engine.input().TouchUp(0, centre);
    engine.RunFrames(2);
  }
  f.idle = Median(idle);
  f.dragging = Median(dragging);
  f.body_after = avatar->body();
  f.body_objects_after = ObjectsUnder(*avatar->body());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int gl_frames = 200, cpu_frames = 2000;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
      gl_frames = std::max(20, std::atoi(argv[++i]));

  setenv("LP_NUM_THREADS", "1", 0);
  std::printf(
      "editor_bench: 1080 x 1920, GL off-screen (software driver, %s rasterizer threads), "
      "virtual clock\n\n",
      std::getenv("LP_NUM_THREADS"));
  {
    EditorRun run(true);
    for (bool whole : {false, true}) {
      PassFigures p = MeasurePass(run, whole, gl_frames);
      std::printf("post-process pass, camera %s (%d x %d), %d frames each:\n",
                  whole ? "over the whole screen" : "as the editor lays it out", p.width, p.height,
                  gl_frames);
      // The median, and the 10th percentile: the cost with the least of
      // what other work on a busy machine adds.
      for (double q : {0.5, 0.1}) {
        const double with = Quantile(p.with_pass, q), copy_pass = Quantile(p.with_copy_pass, q),
                     without = Quantile(p.without_pass, q), copy = Quantile(p.copy, q);
        const double ratio = (with - without) / copy;
        std::printf("  %s:\n", q == 0.5 ? "median" : "10th percentile");
        std::printf("    frame with the pass     %8.3f ms\n", with * 1e3);
        std::printf("    frame with a plain copy %8.3f ms  (the pass's own cost: %.2fx a copy)\n",
                    copy_pass * 1e3, (copy_pass - without) / copy);
        std::printf("    frame without the pass  %8.3f ms\n", without * 1e3);
        std::printf("    one bare copy           %8.3f ms\n", copy * 1e3);
        std::printf("    (with - without) / copy: %.2fx (goal <= 1.50x): %s\n", ratio,
                    ratio <= 1.5 ? "met" : "NOT met");
      }
      std::printf("\n");
    }
  }
  {
    EditorRun run(false);
    SliderFigures s = MeasureSlider(run, cpu_frames);
    const double ratio = s.dragging / s.idle;
    std::printf(
        "editor frame CPU time on the main thread, no renderer, median of %d frames each:\n",
        cpu_frames);
    std::printf("  idle editor                      %8.1f us\n", s.idle * 1e6);
    std::printf("  a slider dragged every frame     %8.1f us\n", s.dragging * 1e6);
    std::printf("  the height changed in %d of the %d dragged frames\n", s.changes, cpu_frames);
    std::printf("  body rebuilt: %s (objects %zu before, %zu after)\n",
                s.body_before == s.body_after ? "no" : "YES", s.body_objects_before,
                s.body_objects_after);
    std::printf("  dragging / idle: %.2fx (goal <= 1.20x): %s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
  }
  return 0;
}
