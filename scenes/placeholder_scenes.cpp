// Scenes whose subsystems come later show their title so that every name of
// the table can be loaded.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/menu_back.h"

namespace sculptora::scenes {

void BuildPlaceholderScene(platform::Engine& engine, const std::string& title) {
  platform::GameObject* root = MakeCanvas(engine, title, 0);
  MakeImage(engine, "Background", root, Box::Fill(), "placeholder_background");
  MakeText(engine, "Title", root, Box::Centre({900, 200}, {0, 300}), title, 72);
  platform::Button* back = MakeButton(engine, "BackToMenu", root,
                                      Box::At({0.5f, 0}, {0, 200}, {500, 150}), "Back");
  back->gameObject().AddComponent<MenuBack>();
}

}  // namespace sculptora::scenes
