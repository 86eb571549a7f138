#include "test_support.h"

#include <stdlib.h>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sculptora-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestEngine::TestEngine(platform::Settings settings) {
  platform::EngineOptions options;
  options.data_dir = dir_.path() / "data";
  options.streaming_assets_dir = dir_.path() / "streaming";
  std::filesystem::create_directories(options.streaming_assets_dir);
  options.settings = std::move(settings);
  options.clock = platform::FrameClock::Mode::kVirtual;
  options.log_to_stderr = false;
  engine_ = std::make_unique<platform::Engine>(std::move(options));
  engine_->log().Subscribe([this](const std::string& message, const std::string&,
                                  platform::LogType type) { log_.push_back({type, message}); });
}

TestEngine::~TestEngine() { engine_.reset(); }

bool TestEngine::Logged(const std::string& fragment) const {
  for (const auto& l : log_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool TestEngine::Logged(platform::LogType type, const std::string& fragment) const {
  for (const auto& l : log_)
    if (l.type == type && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
