// The avatar editor as it is drawn (off-screen GL) at 1080 x 1920 and in the
// 540 x 960 window, with the races of the local shop: the screen after a few
// edits, and the list of saved avatars open with two entries. The layout is
// checked where a fault would show (controls inside the screen, the list
// above the bottom bar, nothing drawn blank). With SCULPTORA_EDITOR_PICTURES
// set to a folder the pictures are also written there (the ones in docs/
// come from here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>

#include "avatar/race_picker.h"
#include "content_fixture.h"
#include "editor_fixture.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/resource/texture.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

using platform::GameObject;

namespace {

class EditorPicturesTest : public testing_support::ContentTest {
 protected:
  void SetUp() override {
    testing_support::CopyAppAssets(engine.dataDir() / "streaming");
    UseBareMenuScene();  // the sign-in below is the test's own
    StartToMenu();
    SignIn(shop->demoAccounts()[1].token);  // developer1: HumanFemale and Robot
  }
  void DrawAt(int width, int height) {
    if (!engine->renderer().drawsPixels()) {
      std::string error;
      auto context = platform::HeadlessGlContext::Create(error);
      ASSERT_TRUE(context) << error;
      auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error);
      ASSERT_TRUE(renderer) << error;
      engine->SetRenderer(std::move(renderer));
    }
    engine->screen().SetSize(width, height);
    engine->RunFrames(3);
  }
  GameObject* Find(const std::string& path) { return testing_support::FindInScene(*engine, path); }
  void Tap(const std::string& path) { testing_support::TapObject(*engine, Find(path)); }
  void PickRace(const std::string& race) {
    Tap("CharacterEditor/Controls/Races/List/Race_" + race);
    ASSERT_TRUE(
        RunUntil([&] { return !engine->scenes().FindFirst<sculptora::RacePicker>()->fetching(); }));
    engine->RunFrames(2);
  }
  // A finger down on a slider at a share of its track, and lifted.
  void SetSlider(const std::string& shape, float share) {
    GameObject* slider = Find("CharacterEditor/Controls/Edits/Content/Shape_" + shape + "/Slider");
    ASSERT_NE(slider, nullptr) << shape;
    const platform::Rect r = engine->ui().FrameOf(*slider).ScreenRect();
    const platform::Vec2 at{r.x + r.width * share, r.y + r.height / 2};
    engine->input().TouchDown(4, at);
    engine->input().TouchUp(4, at);
    engine->RunFrames(2);
  }
  platform::Rect ScreenRectOf(const std::string& path) {
    GameObject* o = Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? engine->ui().FrameOf(*o).ScreenRect() : platform::Rect{};
  }
  void ExpectOnScreen(const std::string& path) {
    const platform::Rect r = ScreenRectOf(path);
    const float w = static_cast<float>(engine->screen().width()),
                h = static_cast<float>(engine->screen().height());
    EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= w + 0.5f &&
                r.y + r.height <= h + 0.5f)
        << path << " at " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
  }
  // The screen as it stands; written out when pictures are asked for.
  std::shared_ptr<platform::Texture2D> Picture(const char* file_name) {
    auto shot = engine->renderer().Capture(*engine, {});
    if (const char* folder = std::getenv("SCULPTORA_EDITOR_PICTURES"); folder && shot) {
      EXPECT_FALSE(
          platform::WriteScreenshotPng(*engine, std::filesystem::path(folder) / file_name));
    }
    return shot;
  }
  // How many distinct grey levels a band of rows shows: a blank band has one.
  static size_t Levels(const platform::Texture2D& t, int from_row, int to_row) {
    std::set<int> levels;
    for (int y = from_row; y < to_row; y += 3)
      for (int x = 0; x < t.width(); x += 3) {
        const uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
        levels.insert((p[0] + p[1] + p[2]) / 12);
      }
    return levels.size();
  }
};

TEST_F(EditorPicturesTest, TheEditorAtBothSizes) {
  testing_support::OpenEditorScene(*engine);
  SetSlider("height", 0.7f);
  SetSlider("shoulders", 0.8f);
  for (auto [width, height, file] : {std::tuple{1080, 1920, "avatar-editor-screenshot.png"},
                                     std::tuple{540, 960, "avatar-editor-540x960.png"}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    DrawAt(width, height);
    auto shot = Picture(file);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), width);
    EXPECT_EQ(shot->height(), height);
    for (const char* path :
         {"CharacterEditor/TopBar/BackButton", "CharacterEditor/TopBar/Title",
          "CharacterEditor/Preview/ResetView", "CharacterEditor/Controls/Races",
          "CharacterEditor/BottomBar/NameField", "CharacterEditor/BottomBar/SaveButton",
          "CharacterEditor/BottomBar/LoadButton"})
      ExpectOnScreen(path);
    // The preview, the controls and the bottom bar each show something.
    EXPECT_GT(Levels(*shot, height / 10, height * 4 / 10), 8u);
    EXPECT_GT(Levels(*shot, height * 6 / 10, height * 8 / 10), 4u);
    EXPECT_GT(Levels(*shot, height * 92 / 100, height - 2), 2u);
  }
}

TEST_F(EditorPicturesTest, TheListOfSavedAvatarsOpenWithTwoEntries) {
  testing_support::OpenEditorScene(*engine);
  Tap("CharacterEditor/BottomBar/SaveButton");
  PickRace("humanfemale");
  // The robot's joint and visor colours came along by their slots' names:
  // a skin and a hair of the new race's palettes.
  platform::Avatar& avatar = *Find("EditorAvatar")->GetComponent<platform::Avatar>();
  avatar.SetColour("skin", {0.914f, 0.722f, 0.588f, 1});
  avatar.SetColour("hair", {0.29f, 0.18f, 0.11f, 1});
  SetSlider("head", 0.3f);
  Tap("CharacterEditor/BottomBar/SaveButton");
  Tap("CharacterEditor/BottomBar/LoadButton");
  DrawAt(1080, 1920);
  auto shot = Picture("avatar-editor-saved-list.png");
  ASSERT_TRUE(shot);
  GameObject* entries = Find("CharacterEditor/LoadPanel/Entries/Content");
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> labels;
  for (const auto& e : entries->children())
    if (e->activeSelf()) labels.push_back(e->Find("Label")->GetComponent<platform::Text>()->text);
  EXPECT_EQ(labels, (std::vector<std::string>{"robot.txt", "humanfemale.txt"}));
  // The list opens above the bottom bar, which stays usable.
  const platform::Rect list = ScreenRectOf("CharacterEditor/LoadPanel");
  const platform::Rect bar = ScreenRectOf("CharacterEditor/BottomBar");
  EXPECT_GE(list.y, bar.y + bar.height - 0.5f);  // screen y grows upwards
  ExpectOnScreen("CharacterEditor/LoadPanel");
  EXPECT_TRUE(Find("CharacterEditor/BottomBar/SaveButton")->activeInHierarchy());
}

}  // namespace
