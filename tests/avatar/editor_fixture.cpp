/*
 * Prepares the app for the editor tests and gives them access to the open editor. Assets are
 * copied into a test's own streaming folder before the app starts, scene paths are resolved to
 * objects, and taps are sent as touches at an object's centre. The accessors look their objects up
 * afresh on each call, so they keep working after the editor has been closed and opened again, but
 * they need the editor scene to be the active one.
 */
#include "editor_fixture.h"

#include "avatar/button_loader.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace testing_support {

namespace fs = std::filesystem;

// The source is a path fixed when the tests are built. Overwriting lets the copy be repeated on a
// folder that is already filled.
void CopyAppAssets(const fs::path& streaming) {
  const fs::path from(SCULPTORA_STREAMING_ASSETS);
  fs::create_directories(streaming / "avatars");
  fs::copy_file(from / "avatars" / "robot.glb", streaming / "avatars" / "robot.glb",
                fs::copy_options::overwrite_existing);
  fs::copy(from / "sprites", streaming / "sprites",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void CopySampleRace(const fs::path& streaming, const std::string& race) {
  fs::create_directories(streaming / "avatars");
  fs::copy_file(fs::path(SCULPTORA_CONTENT_DIR) / "avatars" / (race + ".glb"),
                streaming / "avatars" / (race + ".glb"), fs::copy_options::overwrite_existing);
}

void OpenEditorScene(platform::Engine& engine) {
  engine.scenes().LoadSceneNow(std::string(sculptora::scene_names::kCharacterEditor));
  engine.RunFrames(2);
}

// The first part names a root object and the rest is looked up below it. Without a slash the root
// itself is returned; an unknown root gives null.
platform::GameObject* FindInScene(platform::Engine& engine, const std::string& path) {
  auto slash = path.find('/');
  platform::GameObject* root = engine.scenes().activeScene().FindRoot(path.substr(0, slash));
  if (!root || slash == std::string::npos) return root;
  return root->Find(path.substr(slash + 1));
}

// Its ASSERT lines end only this function, so the caller's test goes on, marked as failed.
void TapObject(platform::Engine& engine, platform::GameObject* target) {
  ASSERT_NE(target, nullptr);
  platform::UiFrame frame = engine.ui().FrameOf(*target);
  ASSERT_TRUE(frame.valid) << target->name();
  const platform::Vec2 at = frame.ScreenCenter();
  // Down and up come at the same point with no frame between them, so no movement can turn the tap
  // into a drag.
  engine.input().TouchDown(7, at);
  engine.input().TouchUp(7, at);
  engine.RunFrames(2);
}

// A missing or unreadable root sets the error code, which ends the loop and gives an empty list.
// The names are sorted because directory order is unspecified.
std::vector<std::string> TreeOf(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(fs::relative(it->path(), root).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The assets must be in place before the app starts and looks for them.
void EditorTest::SetUp() {
  CopyAppAssets(engine.dataDir() / "streaming");
  StartToMenu();
}

void EditorTest::UseGlRenderer(int width, int height) {
  std::string error;
  auto context = platform::HeadlessGlContext::Create(error);
  ASSERT_TRUE(context) << error;
  // The renderer takes over the context, which cannot be used through this variable afterwards.
  auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error);
  ASSERT_TRUE(renderer) << error;
  engine->SetRenderer(std::move(renderer));
  engine->screen().SetSize(width, height);
}

void EditorTest::Tap(const std::string& path) {
  platform::GameObject* target = Find(path);
  ASSERT_NE(target, nullptr) << path;
  TapObject(*engine, target);
}

sculptora::CharacterEditorUIManager& EditorTest::Ui() {
  return *engine->scenes().FindFirst<sculptora::CharacterEditorUIManager>();
}

sculptora::SaveLoadManager& EditorTest::Saves() {
  return *engine->scenes().FindFirst<sculptora::SaveLoadManager>();
}

platform::Avatar& EditorTest::EditorAvatar() {
  return *Find("EditorAvatar")->GetComponent<platform::Avatar>();
}

std::string EditorTest::Message() { return Ui()._errorText->text; }

platform::Color EditorTest::MessageColour() { return Ui()._errorText->color; }

std::vector<platform::GameObject*> EditorTest::EntryObjects() {
  std::vector<platform::GameObject*> entries;
  // Skips children that are not entries and entries that are switched off.
  for (const auto& child : Ui()._loadBtnsParent->children())
    if (child->GetComponent<sculptora::ButtonLoader>() && child->activeSelf())
      entries.push_back(child.get());
  return entries;
}

std::vector<std::string> EditorTest::Entries() {
  std::vector<std::string> paths;
  for (platform::GameObject* entry : EntryObjects())
    paths.push_back(entry->GetComponent<sculptora::ButtonLoader>()->path());
  return paths;
}

}  // namespace testing_support
