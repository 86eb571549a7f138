#include "editor_fixture.h"

#include "avatar/button_loader.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace testing_support {

namespace fs = std::filesystem;

void EditorTest::SetUp() {
  const fs::path from(SCULPTORA_STREAMING_ASSETS), to = engine.dataDir() / "streaming";
  fs::create_directories(to / "avatars");
  fs::copy_file(from / "avatars" / "robot.glb", to / "avatars" / "robot.glb");
  fs::copy(from / "sprites", to / "sprites", fs::copy_options::recursive);
  StartToMenu();
}

void EditorTest::OpenEditor() {
  engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kCharacterEditor));
  engine->RunFrames(2);
}

void EditorTest::UseGlRenderer(int width, int height) {
  std::string error;
  auto context = platform::HeadlessGlContext::Create(error);
  ASSERT_TRUE(context) << error;
  auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error);
  ASSERT_TRUE(renderer) << error;
  engine->SetRenderer(std::move(renderer));
  engine->screen().SetSize(width, height);
}

platform::GameObject* EditorTest::Find(const std::string& path) {
  auto slash = path.find('/');
  platform::GameObject* root = engine->scenes().activeScene().FindRoot(path.substr(0, slash));
  if (!root || slash == std::string::npos) return root;
  return root->Find(path.substr(slash + 1));
}

sculptora::CharacterEditorUIManager& EditorTest::Ui() {
  return *engine->scenes().FindFirst<sculptora::CharacterEditorUIManager>();
}

sculptora::SaveLoadManager& EditorTest::Saves() { return *engine->scenes().FindFirst<sculptora::SaveLoadManager>(); }

platform::Avatar& EditorTest::EditorAvatar() { return *Find("EditorAvatar")->GetComponent<platform::Avatar>(); }

std::string EditorTest::Message() { return Ui()._errorText->text; }

std::vector<std::string> EditorTest::Entries() {
  std::vector<std::string> paths;
  for (const auto& child : Ui()._loadBtnsParent->children())
    if (auto* entry = child->GetComponent<sculptora::ButtonLoader>(); entry && child->activeSelf())
      paths.push_back(entry->path());
  return paths;
}

void EditorTest::Tap(const std::string& path) {
  platform::GameObject* target = Find(path);
  ASSERT_NE(target, nullptr) << path;
  platform::UiFrame frame = engine->ui().FrameOf(*target);
  ASSERT_TRUE(frame.valid) << path;
  const platform::Vec2 at = frame.ScreenCenter();
  engine->input().TouchDown(7, at);
  engine->input().TouchUp(7, at);
  engine->RunFrames(2);
}

}  // namespace testing_support
