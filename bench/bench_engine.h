// An engine for benchmarks: a temporary data folder, no log on stderr, and
// one empty scene "Bench" loaded. The folder is removed with the engine.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/engine/engine.h"

namespace bench {

// A fresh folder under the system's temporary folder.
std::filesystem::path MakeTempDir();

struct BenchEngine {
  BenchEngine();
  ~BenchEngine();
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;

  std::filesystem::path dir;
  std::unique_ptr<platform::Engine> engine;
};

}  // namespace bench
