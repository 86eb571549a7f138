/*
 * Gives a benchmark its folder, its engine and, on request, an off-screen renderer. The engine
 * works inside the folder, so the folder is made first and removed last.
 */
#include "bench_engine.h"

#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace bench {

TempDir::TempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::string pattern = (base / "sculptora-bench-XXXXXX").string();
  // mkdtemp puts the real name into pattern in place. When ec is set it is not called, so the
  // reason comes from ec, otherwise from errno.
  if (ec || !mkdtemp(pattern.data())) {
    std::fprintf(stderr, "bench: cannot make a temporary folder %s: %s\n", pattern.c_str(),
                 ec ? ec.message().c_str() : std::strerror(errno));
    std::exit(1);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

BenchEngine::BenchEngine() {
  platform::EngineOptions options;
  options.data_dir = dir.path() / "data";
  options.streaming_assets_dir = dir.path();
  options.log_to_stderr = false;
  engine = std::make_unique<platform::Engine>(std::move(options));
  engine->scenes().Register("Bench", [](platform::Engine&) {});
  engine->scenes().LoadSceneNow("Bench");
}

// Ends the engine while its data folder still exists.
BenchEngine::~BenchEngine() { engine.reset(); }

platform::GlRenderer* DrawOffScreen(platform::Engine& engine, std::string& error) {
  auto context = platform::HeadlessGlContext::Create(error);
  auto renderer =
      context ? platform::GlRenderer::Create(std::move(context), engine, error) : nullptr;
  // Taken before the move, which hands the renderer to the engine; the caller does not own it.
  platform::GlRenderer* drawn = renderer.get();
  if (renderer) engine.SetRenderer(std::move(renderer));
  return drawn;
}

}  // namespace bench
