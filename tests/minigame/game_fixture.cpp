/*
 * Prepares the game level for tests and plays it with touches sent to the engine's input. The
 * constructor completes the settings, links the shipped folders and fixes the seed before a scene
 * is loaded; OpenGame then makes sure of a figure holder and loads the level. Hold, Release,
 * SteerUntil and Tap share one remembered finger, whose state decides what is sent next. Touches
 * take effect as the engine steps, so the helpers that play the game step it themselves, while
 * Hold and Release leave that to the caller.
 */
#include "game_fixture.h"

#include <filesystem>

#include "../tools/content/game_services.h"
#include "minigame/platform.h"
#include "minigame/util.h"
#include "platform/core/json_reader.h"
#include "platform/driver/ui_driver.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/physics/colliders.h"
#include "platform/resource/mesh.h"
#include "platform/ui/ui_system.h"

namespace testing_support {

namespace fs = std::filesystem;

platform::Settings GameTest::GameSettings(platform::Settings s) {
  auto doc = platform::JsonDocument::Parse(content::GameServicesSettingsJson());
  // Keys the caller has already set win over the shipped ones. Both parts are copied into strings,
  // as the document ends with this function.
  for (const platform::JsonField& f : doc->root().Fields())
    if (!s.Has(f.key)) s.Set(std::string(f.key), std::string(*f.value.StringValue()));
  return s;
}

// The settings are merged in the initializer, because the base class needs them complete when it
// is built.
GameTest::GameTest(platform::Settings settings) : AppTest(GameSettings(std::move(settings))) {
  const fs::path shipped(SCULPTORA_STREAMING_ASSETS);
  const fs::path streaming = engine.dataDir() / "streaming";
  for (const char* folder : {"sounds", "sprites", "gameservices", "fonts"})
    if (fs::exists(shipped / folder))
      fs::create_directory_symlink(shipped / folder, streaming / folder);
  // A fixed seed makes the level draw the same random numbers in each test.
  sculptora::Util::Seed(1234);
  // The game's own figure holder stays where the game leaves it: the main
  // menu, which would sign in and stand the figure at its place, is not
  // this fixture's.
  UseBareMenuScene();
}

sculptora::AvoCharacter& GameTest::MakeFigureHolder(bool sample) {
  // The holder is made in a scene of its own, so it exists before the game level loads, as it
  // would when coming from the menu.
  RegisterEmptyScene(*engine, "Before");
  engine->scenes().LoadSceneNow("Before");
  platform::GameObject* holder_object = engine->CreateObject("AvoCharacter");
  auto* holder = holder_object->AddComponent<sculptora::AvoCharacter>();
  if (sample) {
    const fs::path figures = fs::path(SCULPTORA_CONTENT_DIR) / "figures";
    auto obj = platform::ReadFileBytes(figures / "anna.obj");
    auto jpg = platform::ReadFileBytes(figures / "anna.jpg");
    EXPECT_TRUE(obj && jpg);
    platform::GameObject* scan = platform::LoadObjObject(
        *engine, reinterpret_cast<const char*>(obj->data()), obj->size(), "anna", holder_object);
    auto picture = platform::DecodeImage(*jpg, "anna.jpg");
    if (auto* r = scan->GetComponentInChildren<platform::MeshRenderer>(true); r && r->material())
      r->material()->mainTexture = picture.texture;
    holder->CreateCharacter(scan, "Anna", "10571");
    return *holder;
  }
  platform::GameObject* figure = engine->CreateObject("Anna", holder_object);
  platform::GameObject* part = engine->CreateObject("scan", figure);
  auto* renderer = part->AddComponent<platform::MeshRenderer>();
  renderer->mesh = std::make_shared<platform::Mesh>();
  // One triangle 0.6 wide, 0.2 deep and 1.7 high: enough for a figure with a size, without reading
  // a file.
  renderer->mesh->positions = {{-0.3f, 0, -0.1f}, {0.3f, 0, 0.1f}, {0, 1.7f, 0}};
  renderer->mesh->submeshes = {{0, 1, 2}};
  renderer->materials.push_back(std::make_shared<platform::Material>());
  // The same name and id as the sample scan, so tests see one identity whichever figure they use.
  holder->CreateCharacter(figure, "Anna", "10571");
  return *holder;
}

void GameTest::OpenGame(const std::string& scene) {
  // A holder made earlier is kept, so a test can call MakeFigureHolder(true) first and play with
  // the sample scan.
  if (!sculptora::AvoCharacter::Instance) MakeFigureHolder();
  engine->scenes().LoadSceneNow(scene);
  engine->Step();
}

float GameTest::ScreenXFor(float world_x) {
  const float width = static_cast<float>(engine.engine().screen().width());
  // The inverse of steering. On a screen 1080 wide, world 0 gives 540 and world 2 gives (0.2 +
  // 0.5) x 1080 = 756; the edges stand for -5 and 5.
  return (world_x / 10 + 0.5f) * width;  // the default swipeSensibility
}

void GameTest::Hold(float x, float y) {
  // Remembered on each call, so Release lifts the finger where it was last held.
  finger_x_ = x, finger_y_ = y;
  if (finger_down_) {
    engine->input().TouchMove(0, {x, y});
  } else {
    engine->input().TouchDown(0, {x, y});
    finger_down_ = true;
  }
}

void GameTest::Release() {
  if (!finger_down_) return;
  engine->input().TouchUp(0, {finger_x_, finger_y_});
  finger_down_ = false;
}

void GameTest::StartRun() {
  Hold(engine->screen().width() * 0.5f, engine->screen().height() * 0.5f);
  engine->Step();
}

int GameTest::SteerUntil(int points, int max_frames) {
  // Ends on the points, on game over or after max_frames, so the result can be below what was
  // asked and callers should compare it.
  for (int i = 0; i < max_frames && !game().isGameOver && game().point < points; ++i) {
    // The hop under way ends on the platform whose slot is posZTarget.
    for (sculptora::Platform* p : engine->scenes().FindAll<sculptora::Platform>()) {
      if (std::abs(p->transform().position().z - game().posZTarget) < 0.01f) {
        // Keeps the height the finger last had, or takes 700 if it has not been held yet.
        Hold(ScreenXFor(p->transform().position().x), finger_y_ == 0 ? 700 : finger_y_);
        break;
      }
    }
    engine->Step();
  }
  return game().point;
}

platform::GameObject* GameTest::Find(const std::string& path) {
  platform::UiDriver driver(*engine);
  return driver.FindByPath(path);
}

void GameTest::Tap(const std::string& path) {
  platform::GameObject* target = Find(path);
  ASSERT_TRUE(target) << path;
  ASSERT_TRUE(target->activeInHierarchy()) << path;
  platform::UiFrame frame = engine->ui().FrameOf(*target);
  ASSERT_TRUE(frame.valid) << path;
  const platform::Vec2 point = frame.ScreenCenter();
  // A finger lifted just before must be up before this one goes down.
  while (engine->input().HasQueuedEvents()) engine->Step();
  // Finger 0 may still be steering, so the tap then uses finger 1 and leaves the hold undisturbed.
  const int finger = finger_down_ ? 1 : 0;
  engine->input().TouchDown(finger, point);
  engine->input().TouchUp(finger, point);
  engine->RunFrames(2);
}

void GameTest::RunToGameOverScreen() {
  // Game over comes before the figure has finished sinking, so both conditions are needed; the
  // extra step afterwards lets the level react to the end.
  engine.StepUntil([&] { return game().isGameOver && game().sinkEnded(); }, 20000);
  engine->Step();
}

}  // namespace testing_support
