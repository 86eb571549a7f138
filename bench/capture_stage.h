// A stand-in for the ground-plane AR scene, for the capture benchmark and
// its screenshots: a sample scanned figure (from the shop content made at
// build time) standing on a floor under a sky, seen by the main camera,
// with the AR overlay's "Canvas" holding the capture controls.
#pragma once

#include <filesystem>

#include "platform/engine/engine.h"
#include "scenes/capture_overlay.h"

namespace bench {

struct CaptureStage {
  sculptora::scenes::CaptureOverlay overlay;
  platform::GameObject* figure = nullptr;
};

// Builds the stage into the active scene; `content` is the shop content
// folder (its figures/anna.obj and .jpg). Without them a plain column
// stands in for the figure.
CaptureStage BuildCaptureStage(platform::Engine& engine, const std::filesystem::path& content);

}  // namespace bench
