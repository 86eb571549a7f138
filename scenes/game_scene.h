// The game level's builder in two parts: the world (game_scene.cpp) and
// the screen over it (game_screen_ui.cpp), which wires the game
// controller's texts, screens and buttons.
#pragma once

#include <memory>

#include "platform/engine/engine.h"

namespace platform {
class Material;
}

namespace sculptora {
class GameManager;
}

namespace sculptora::scenes {

void BuildGameScreen(platform::Engine& engine, GameManager& game);
// The level's day (sky, fog, ambient light and sun) on the scene's render
// settings; returns the day sky. The level starts with it, and the game's
// benchmark clears its empty scene with it.
std::shared_ptr<platform::Material> ApplyGameDaySky(platform::Engine& engine);

}  // namespace sculptora::scenes
