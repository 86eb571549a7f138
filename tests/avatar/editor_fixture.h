// The avatar editor opened from the main menu, with the app's own race and
// UI pictures in the streaming assets; optionally drawn by the GL renderer
// (headless EGL) for tests that look at pixels. The helpers also serve
// tests against the local shop.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "avatar/character_editor_ui_manager.h"
#include "avatar/save_load_manager.h"
#include "platform/avatar/avatar.h"

namespace testing_support {

// The app's shipped race and UI pictures, copied into a streaming folder.
void CopyAppAssets(const std::filesystem::path& streaming);
// Also the sample "humanfemale" race, as if the app shipped it.
void CopySampleRace(const std::filesystem::path& streaming, const std::string& race);
void OpenEditorScene(platform::Engine& engine);
platform::GameObject* FindInScene(platform::Engine& engine, const std::string& path);
// A tap at the centre of an element, through real touch input.
void TapObject(platform::Engine& engine, platform::GameObject* target);
// Every file and folder below `root`, for tests that must touch none.
std::vector<std::string> TreeOf(const std::filesystem::path& root);

class EditorTest : public AppTest {
 protected:
  void SetUp() override;

  void OpenEditor() { OpenEditorScene(*engine); }
  // Draws with the GL renderer from now on, on a screen of this size.
  void UseGlRenderer(int width = 1080, int height = 1920);

  platform::GameObject* Find(const std::string& path) { return FindInScene(*engine, path); }
  void Tap(const std::string& path);
  sculptora::CharacterEditorUIManager& Ui();
  sculptora::SaveLoadManager& Saves();
  platform::Avatar& EditorAvatar();
  std::string Message();
  platform::Color MessageColour();
  // The saved-avatar entries, in list order.
  std::vector<platform::GameObject*> EntryObjects();
  std::vector<std::string> Entries();
  std::filesystem::path RecipeFolder() { return engine.dataDir() / "data" / "CharacterRecipes"; }
  std::string RecipePath(const std::string& race) {
    return engine->system().persistentDataPath + "/CharacterRecipes/" + race + ".txt";
  }
  void Save() { Tap("CharacterEditor/BottomBar/SaveButton"); }
};

}  // namespace testing_support
