// Scene builders: each builds one scene's objects and wires them together,
// as a scene file would. RegisterScenes puts every name of the table of
// scenes into the engine's registry.
#pragma once

#include "platform/engine/engine.h"

namespace sculptora::scenes {

void BuildStartScene(platform::Engine& engine);
void BuildMenuScene(platform::Engine& engine);
void BuildGameScene(platform::Engine& engine);
// A scene whose subsystem is not there yet: a titled screen with a way back.
void BuildPlaceholderScene(platform::Engine& engine, const std::string& title);

void RegisterScenes(platform::Engine& engine);

}  // namespace sculptora::scenes
