// Shared set-up of the benchmarks: temporary folders, and an engine with a
// temporary data folder, no log on stderr and one empty scene "Bench" loaded.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/engine.h"

namespace platform {
class GlRenderer;
}

namespace bench {

// A fresh folder under the system's temporary folder, removed with this
// object. When none can be made the program stops with the reason: a
// benchmark must not run on a folder it did not get.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct BenchEngine {
  BenchEngine();
  ~BenchEngine();
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;

  TempDir dir;
  std::unique_ptr<platform::Engine> engine;
};

// Gives `engine` a GL renderer that draws off-screen; null (with `error`)
// when this machine has no such GL.
platform::GlRenderer* DrawOffScreen(platform::Engine& engine, std::string& error);

}  // namespace bench
