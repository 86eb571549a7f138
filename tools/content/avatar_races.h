// The sample avatar races: jointed people (and a robot of the same build)
// whose parts hang on named joints, with the clips that turn those joints —
// "Idle", "Walk", "Dance", "Jump" and "Die". Each race is written as an
// avatar package: a root object named after the race and its clips.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "noise.h"
#include "platform/animation/animation_clip.h"
#include "platform/engine/engine.h"
#include "platform/core/files.h"

namespace content {

struct RaceStyle {
  std::string name;
  std::string title;  // what the avatar editor's race picker shows
  bool robot = false;
  float height = 1.7f;
  float build = 1.0f;  // width of shoulders and hips
  Rgb skin{0.86f, 0.67f, 0.55f};
  Rgb hair{0.25f, 0.16f, 0.09f};
  Rgb top{0.2f, 0.35f, 0.6f};
  Rgb trousers{0.15f, 0.17f, 0.25f};
  Rgb shoes{0.1f, 0.1f, 0.1f};
  bool long_hair = false;
  bool skirt = false;
};

std::vector<RaceStyle> SampleRaces();

// The body: a root named after the race, its joints and parts.
std::unique_ptr<platform::GameObject> BuildRaceBody(platform::Engine& engine, const RaceStyle& style);
// The race's clips, each moving the root named after the race.
std::vector<platform::AnimationClip> BuildRaceClips(const RaceStyle& style);
// The whole package; empty (with `error`) when it cannot be written.
platform::Bytes BuildRacePackage(platform::Engine& engine, const RaceStyle& style, std::string& error);

}  // namespace content
