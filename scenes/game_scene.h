// The game level's builder in two parts: the world (game_scene.cpp) and
// the screen over it (game_screen_ui.cpp), which wires the game
// controller's texts, screens and buttons.
#pragma once

#include "platform/engine/engine.h"

namespace sculptora {
class GameManager;
}

namespace sculptora::scenes {

void BuildGameScreen(platform::Engine& engine, GameManager& game);

}  // namespace sculptora::scenes
