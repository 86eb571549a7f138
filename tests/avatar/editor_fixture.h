// The avatar editor opened from the main menu, with the app's own race and
// UI pictures in the streaming assets; optionally drawn by the GL renderer
// (headless EGL) for tests that look at pixels.
#pragma once

#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "avatar/character_editor_ui_manager.h"
#include "avatar/save_load_manager.h"
#include "platform/avatar/avatar.h"

namespace testing_support {

class EditorTest : public AppTest {
 protected:
  void SetUp() override;

  // Loads "CharacterEditor" and lets it start.
  void OpenEditor();
  // Draws with the GL renderer from now on, on a screen of this size.
  void UseGlRenderer(int width = 1080, int height = 1920);

  platform::GameObject* Find(const std::string& path);
  sculptora::CharacterEditorUIManager& Ui();
  sculptora::SaveLoadManager& Saves();
  platform::Avatar& EditorAvatar();
  std::string Message();
  // The paths of the saved-avatar entries, in list order.
  std::vector<std::string> Entries();
  std::filesystem::path RecipeFolder() { return engine.dataDir() / "data" / "CharacterRecipes"; }
  // A tap at the centre of an element, through real touch input.
  void Tap(const std::string& path);
};

}  // namespace testing_support
