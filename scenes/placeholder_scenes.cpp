// Scenes whose subsystems come later: the main menu, the mini-game and the
// others show their title so that every name of the table can be loaded.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/menu_back.h"

namespace sculptora::scenes {

void BuildPlaceholderScene(platform::Engine& engine, const std::string& title) {
  platform::GameObject* root = MakeObject(engine, title);
  root->AddComponent<platform::Image>()->sprite = "placeholder_background";
  MakeText(engine, "Title", root, title);
  platform::Button* back = MakeButton(engine, "BackToMenu", root, "Back");
  back->gameObject().AddComponent<MenuBack>();
}

void BuildMenuScene(platform::Engine& engine) {
  platform::GameObject* root = MakeObject(engine, "MainMenu");
  root->AddComponent<platform::Image>()->sprite = "menu_background";
  MakeText(engine, "Title", root, "Sculptora");
}

void BuildGameScene(platform::Engine& engine) { BuildPlaceholderScene(engine, "Bounce"); }

}  // namespace sculptora::scenes
