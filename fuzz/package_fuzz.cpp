// Asset packages: any bytes are refused or give objects that can be built.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/animation/animation_clip.h"
#include "platform/core/template.h"
#include "platform/engine/engine.h"
#include "platform/formats/asset_package.h"
#include "platform/resource/mesh.h"
#include "platform/resource/skinning.h"

namespace {
platform::Engine& FuzzEngine() {
  static std::unique_ptr<platform::Engine> engine = [] {
    platform::EngineOptions options;
    options.data_dir = std::filesystem::temp_directory_path() / "sculptora-fuzz-package";
    options.streaming_assets_dir = options.data_dir;
    options.log_to_stderr = false;
    return std::make_unique<platform::Engine>(std::move(options));
  }();
  return *engine;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto package = platform::AssetPackage::Parse(platform::Bytes(data, data + size), error);
  if (!package) return 0;
  for (const std::string& name : package->ObjectNames()) {
    auto object = package->LoadObject(FuzzEngine(), name, error);
    if (!object) continue;
    // Posing every skinned mesh, and its bounds, must stay in bounds too.
    for (auto* renderer : object->root().GetComponentsInChildren<platform::MeshRenderer>(true)) {
      platform::SkinnedPositions(*renderer);
      renderer->localBounds();
    }
  }
  for (const auto& clip : package->Animations(error)) {
    // Sampling a loaded clip anywhere must stay in bounds.
    for (const auto& track : clip->tracks) {
      for (float t : {-1.0f, 0.0f, 0.5f, clip->length(), 1e9f}) {
        if (!track.position.empty()) platform::AnimationClip::Sample(track.position, t, track.step);
        if (!track.rotation.empty()) platform::AnimationClip::Sample(track.rotation, t, track.step);
      }
    }
  }
  return 0;
}
