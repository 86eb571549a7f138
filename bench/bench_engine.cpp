#include "bench_engine.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace bench {

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sculptora-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

BenchEngine::BenchEngine() : dir(MakeTempDir()) {
  platform::EngineOptions options;
  options.data_dir = dir / "data";
  options.streaming_assets_dir = dir;
  options.log_to_stderr = false;
  engine = std::make_unique<platform::Engine>(std::move(options));
  engine->scenes().Register("Bench", [](platform::Engine&) {});
  engine->scenes().LoadSceneNow("Bench");
}

BenchEngine::~BenchEngine() {
  engine.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace bench
