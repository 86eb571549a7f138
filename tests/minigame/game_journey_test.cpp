// A whole visit to the game, driven through the UI driver's protocol as a
// tester would, against the local shop: from the menu with a figure the
// shop sent, into the game, a steered run onto 12 platforms, off the lane,
// the card, the stored keys, the 10-point achievement, the achievements
// screen, a restart, another run and back to the menu. The same seed and
// the same input give the same transcript twice. With
// SCULPTORA_GAME_TRANSCRIPT set to a file the transcript is written there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../content/content_fixture.h"
#include "app/app.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "gameservices/game_services_command.h"
#include "menus/main_menu_ui.h"
#include "minigame/util.h"
#include "platform/driver/ui_driver.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"

namespace {

namespace fs = std::filesystem;
using Json = platform::UiDriver::Json;

class GameJourneyTest : public testing_support::PrivateShop, public ::testing::Test {
 protected:
  // One visit in a fresh app (its own data folder) on the shared shop.
  std::vector<std::string> Visit();
};

// Sends protocol lines and keeps the transcript. Times are kept from the
// tester's first line (the menu before it waits on the network), and a
// dump's answer is kept as what the tester read from it.
class Tester {
 public:
  explicit Tester(platform::Engine& engine)
      : engine_(engine), driver_(engine), start_(engine.time().time()) {
    sculptora::AddGameServicesCommand(driver_, engine);
  }
  Json Send(const Json& command, bool keep_answer = true) {
    Json parsed = Json::parse(driver_.Handle(command.dump()));
    EXPECT_EQ(parsed["ok"], true) << command.dump() << " -> " << parsed.dump();
    if (parsed.contains("time"))
      parsed["time"] = std::round((engine_.time().time() - start_) * 1e4) / 1e4;
    transcript_.push_back("> " + command.dump());
    transcript_.push_back("< " + (keep_answer ? parsed.dump() : std::string("…")));
    return parsed;
  }
  // The figure's place and the platforms ahead, from a dump.
  struct View {
    float figure_x = 0, figure_z = 0;
    std::vector<std::pair<float, float>> platforms;  // x, z
    std::string points;
    std::string scene;
  };
  View Look() {
    Json dump = Send({{"cmd", "dump"}}, false);
    View v = Read(dump);
    transcript_.back() =
        "< " +
        Json{{"scene", v.scene}, {"figure", {v.figure_x, v.figure_z}}, {"points", v.points}}.dump();
    return v;
  }
  static View Read(const Json& dump) {
    View v;
    v.scene = dump["scene"];
    for (const Json& root : dump["objects"]) {
      if (root["name"] == "AvoCharacter")
        v.figure_x = root["position"][0], v.figure_z = root["position"][2];
      for (const Json& c : root["components"])
        if (c == "Platform") v.platforms.emplace_back(root["position"][0], root["position"][2]);
      if (root["name"] == "GameCanvas")
        for (const Json& child : root["children"])
          if (child["name"] == "TopBand")
            for (const Json& t : child["children"])
              if (t["name"] == "PointsText") v.points = t.value("text", "");
    }
    return v;
  }
  // Holds a finger and steers it over the platform ahead until the screen
  // shows `points` points.
  void SteerTo(int points) {
    Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "down"}, {"x", 540}, {"y", 1300}});
    for (int step = 0; step < 2000; ++step) {
      View v = Look();
      if (v.points == std::to_string(points)) return;
      float best_z = 1e9f, x = 0;
      for (auto [px, pz] : v.platforms)
        if (pz > v.figure_z + 0.01f && pz < best_z) best_z = pz, x = px;
      // Steering aims at (finger x / width - 0.5) x 10.
      Send({{"cmd", "touch"},
            {"finger", 0},
            {"phase", "move"},
            {"x", (x / 10 + 0.5f) * 1080},
            {"y", 1300}});
      Send({{"cmd", "frames"}, {"count", 3}});
    }
    ADD_FAILURE() << "never reached " << points << " points";
  }
  void OffTheLane() {
    Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "move"}, {"x", 1080}, {"y", 1300}});
    Send({{"cmd", "wait"}, {"seconds", 2}});
    Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "up"}, {"x", 1080}, {"y", 1300}});
    Send({{"cmd", "frames"}, {"count", 2}});
  }
  const std::vector<std::string>& transcript() const { return transcript_; }

 private:
  platform::Engine& engine_;
  platform::UiDriver driver_;
  double start_;
  std::vector<std::string> transcript_;
};

platform::GameObject* FindByName(platform::Engine& engine, const std::string& name) {
  for (platform::Scene* s : {&engine.scenes().activeScene(), &engine.scenes().persistentScene()})
    for (const auto& root : s->roots()) {
      std::vector<platform::GameObject*> open = {root.get()};
      while (!open.empty()) {
        platform::GameObject* o = open.back();
        open.pop_back();
        if (o->name() == name) return o;
        for (const auto& c : o->children()) open.push_back(c.get());
      }
    }
  return nullptr;
}

std::vector<std::string> GameJourneyTest::Visit() {
  platform::Settings settings = ShopSettings();
  settings.Set("device.model", "Test Device");
  testing_support::TestEngine engine(settings);
  const fs::path shipped(SCULPTORA_STREAMING_ASSETS);
  for (const char* folder : {"sounds", "sprites", "gameservices", "fonts", "avatars"})
    fs::create_directory_symlink(shipped / folder, engine.dataDir() / "streaming" / folder);
  sculptora::ConfigurePreferences(*engine);
  sculptora::scenes::RegisterScenes(*engine);
  sculptora::Util::Seed(4242);

  // The menu, and a figure from the shop as its button would load it.
  engine->scenes().LoadSceneNow("StartScene");
  EXPECT_TRUE(engine.StepUntil([&] { return engine->scenes().activeSceneName() == "Menu"; }, 600));
  // The menu's own sign-in and first figure come first, so that they do not
  // replace the figure chosen below.
  EXPECT_TRUE(testing_support::RunUntil(*engine, [&] {
    auto* menu = sculptora::MainMenuUI::Instance.get();
    auto* avatars = sculptora::AvoAssetBundleLoader::Instance.get();
    return menu && !menu->signingIn() && !sculptora::AssetBundleLoader::Instance->LoadingObj &&
           sculptora::AssetBundleLoader::Instance->taskCount() == 0 && (!avatars || !avatars->bundleLoading) &&
           !sculptora::LoadingCanvas::Instance->LoadingImageResources->activeSelf();
  }));
  sculptora::AssetBundleLoader::Instance->LoadAssetItem(ContentUrl("figures/anna.obj"), "Anna",
                                                        false, "10571");
  EXPECT_TRUE(testing_support::RunUntil(*engine, [&] {
    auto* holder = sculptora::AvoCharacter::Instance.get();
    return holder && holder->RawModel && holder->RawModel->activeSelf() &&
           sculptora::AssetBundleLoader::Instance->taskCount() == 0;
  }));

  // The figure's walker gives the holder a falling body 1.5 s after the
  // figure came; it lands on the menu's floor and comes to rest. The network
  // let a varying number of frames pass so far: the same rest in each visit.
  engine->RunFor(4.0);

  Tester tester(*engine);
  // The game button of the main menu, where there is one.
  if (platform::GameObject* bee = FindByName(*engine, "BeeGameButton")) {
    tester.Send({{"cmd", "tap"}, {"path", platform::UiDriver::PathOf(*bee)}});
  } else {
    sculptora::LoadingCanvas::Instance->LoadScene("Game", false);
  }
  tester.Send({{"cmd", "frames"}, {"count", 4}});
  EXPECT_EQ(tester.Look().scene, "Game");

  tester.SteerTo(12);
  tester.OffTheLane();
  Json prefs = tester.Send({{"cmd", "prefs"}})["values"];
  EXPECT_EQ(prefs["_BESTSCORE"], 12);
  EXPECT_EQ(prefs["_LASTSCORE"], 12);
  EXPECT_EQ(prefs["GAMEOVER_COUNT"], 1);
  EXPECT_EQ(prefs["c1"], 1);
  EXPECT_EQ(prefs["c10"], 0);
  EXPECT_GE(prefs["TotalGameTime"].get<int>(), 6);
  EXPECT_TRUE(prefs.contains("_DIAMOND"));
  Json services = tester.Send({{"cmd", "gameservices"}});
  EXPECT_EQ(services["signedIn"], true);
  EXPECT_EQ(services["achievements"]["sculptora.points_10"], 100.0);
  EXPECT_EQ(services["achievements"]["sculptora.points_20"], 0.0);

  tester.Send({{"cmd", "tap"}, {"path", "GameCanvas/MenuBand/AchievementsButton"}});
  EXPECT_EQ(tester.Send({{"cmd", "gameservices"}})["screen"], "achievements");
  tester.Send({{"cmd", "tap"}, {"path", "GameServicesAchievements/Panel/Close"}});
  EXPECT_TRUE(tester.Send({{"cmd", "gameservices"}})["screen"].is_null());

  tester.Send({{"cmd", "tap"}, {"path", "GameCanvas/gameOverObject/RestartButton"}});
  EXPECT_EQ(tester.Look().scene, "game");
  tester.SteerTo(3);
  tester.OffTheLane();
  EXPECT_EQ(tester.Send({{"cmd", "prefs"}})["values"]["_LASTSCORE"], 3);
  tester.Send({{"cmd", "tap"}, {"path", "GameCanvas/MenuBand/MenuButton"}});
  EXPECT_EQ(tester.Look().scene, "Menu");
  EXPECT_EQ(sculptora::AvoCharacter::Instance->RawModel->transform().localPosition(),
            sculptora::AvoCharacter::kRawModelPosition)
      << "the figure is back in its place under the holder";
  return tester.transcript();
}

TEST_F(GameJourneyTest, AVisitFromTheMenuToARestartAndBackPlaysTheSameTwice) {
  std::vector<std::string> first = Visit();
  ASSERT_FALSE(HasFailure());
  std::vector<std::string> second = Visit();
  EXPECT_EQ(first, second);
  EXPECT_GT(first.size(), 100u);
  if (const char* file = std::getenv("SCULPTORA_GAME_TRANSCRIPT")) {
    std::ofstream out(file);
    for (const std::string& line : first) out << line << "\n";
  }
}

}  // namespace
