// The avatar editor against the local shop: the race picker lists the
// library's races and the catalogue's avatar figures, fetches a race that is
// not here yet with the download overlay, shows the error pop-up (whose
// Retry tries again) when it cannot be had; a recipe of a race not here yet
// has its package fetched first.
#include <gtest/gtest.h>

#include <fstream>

#include "avatar/avo_character.h"
#include "avatar/race_picker.h"
#include "content_fixture.h"
#include "editor_fixture.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "shell/loading_canvas.h"

using platform::GameObject;

namespace fs = std::filesystem;

namespace {

class EditorShopTest : public testing_support::ContentTest {
 protected:
  void SetUp() override {
    testing_support::CopyAppAssets(engine.dataDir() / "streaming");
    UseBareMenuScene();  // the sign-in below is the test's own
    StartToMenu();
    SignIn(shop->demoAccounts()[1].token);  // developer1: HumanFemale and Robot
  }
  void Open() { testing_support::OpenEditorScene(*engine); }
  GameObject* Find(const std::string& path) { return testing_support::FindInScene(*engine, path); }
  platform::Avatar& EditorAvatar() {
    return *Find("EditorAvatar")->GetComponent<platform::Avatar>();
  }
  sculptora::RacePicker& Picker() { return *engine->scenes().FindFirst<sculptora::RacePicker>(); }
  std::string Message() {
    return engine->scenes().FindFirst<sculptora::CharacterEditorUIManager>()->_errorText->text;
  }
  // Taps the race's button, then lets the network move until nothing loads.
  void PickRace(const std::string& race) {
    testing_support::TapObject(*engine, Find("CharacterEditor/Controls/Races/List/Race_" + race));
    ASSERT_TRUE(RunUntil([&] { return !Picker().fetching(); }));
    engine->RunFrames(2);
  }
};

TEST_F(EditorShopTest, ThePickerListsTheLibrarysRacesAndTheCataloguesAvatarFiguresByTitle) {
  Open();
  std::vector<std::pair<std::string, std::string>> choices;
  for (const auto& c : Picker().choices()) choices.emplace_back(c.race, c.title);
  EXPECT_EQ(choices, (std::vector<std::pair<std::string, std::string>>{{"robot", "Robot"},
                                                                       {"humanfemale", "Avatar"}}));
  EXPECT_EQ(Find("CharacterEditor/Controls/Races/List/Race_humanfemale/Label")
                ->GetComponent<platform::Text>()
                ->text,
            "Avatar");
}

TEST_F(EditorShopTest, ARaceNotHereYetIsFetchedWithTheOverlayAndKeepsTheValuesItShares) {
  Open();
  platform::Avatar& a = EditorAvatar();
  a.SetShape("head", 0.85f);
  a.SetColour("hair", {0.1f, 0.9f, 0.3f, 1});
  testing_support::TapObject(*engine, Find("CharacterEditor/Controls/Races/List/Race_humanfemale"));
  EXPECT_TRUE(Picker().fetching());
  EXPECT_TRUE(OverlayShown());
  ASSERT_TRUE(RunUntil([&] { return !Picker().fetching(); }));
  EXPECT_FALSE(OverlayShown());
  EXPECT_EQ(a.activeRace(), "humanfemale");
  EXPECT_FLOAT_EQ(a.shape("head"), 0.85f);
  EXPECT_EQ(a.recipe().colours.at("hair"), (platform::Color{0.1f, 0.9f, 0.3f, 1}));
  // The race's own controls are there now.
  engine->RunFrames(2);
  EXPECT_NE(Find("CharacterEditor/Controls/Edits/Content/Colour_shoes"), nullptr);
  EXPECT_EQ(Find("CharacterEditor/Controls/Edits/Content/Colour_shoes/Label")
                ->GetComponent<platform::Text>()
                ->text,
            "Shoes");
  EXPECT_EQ(ContentRequests("avatars/humanfemale.glb"), 1);
  // Back to the robot: at hand, no download.
  PickRace("robot");
  EXPECT_EQ(a.activeRace(), "robot");
  EXPECT_FLOAT_EQ(a.shape("head"), 0.85f);
}

TEST_F(EditorShopTest, ARaceThatCannotBeHadShowsTheErrorAndKeepsTheRaceAndRetryTriesAgain) {
  fs::rename(ContentFile("avatars/humanfemale.glb"), ContentFile("avatars/humanfemale.away"));
  Open();
  PickRace("humanfemale");
  EXPECT_EQ(EditorAvatar().activeRace(), "robot");
  EXPECT_TRUE(PopupShown());
  EXPECT_FALSE(OverlayShown());
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "the race \"humanfemale\" cannot be had"));
  // The pop-up's Retry, now that the package is back.
  fs::rename(ContentFile("avatars/humanfemale.away"), ContentFile("avatars/humanfemale.glb"));
  GameObject* retry = sculptora::LoadingCanvas::Instance->_errorPopup->Find("Retry");
  testing_support::TapObject(*engine, retry);
  ASSERT_TRUE(RunUntil(
      [&] { return !Picker().fetching() && EditorAvatar().activeRace() == "humanfemale"; }));
  EXPECT_FALSE(PopupShown());
  // Leaving the editor gives the pop-up's Retry back to the figure loader.
  testing_support::TapObject(*engine, Find("CharacterEditor/TopBar/BackButton"));
  sculptora::LoadingCanvas::Instance->LoadLastAssetItem();
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "there is no asset loader to retry with"));
}

TEST_F(EditorShopTest, ARecipeOfARaceNotHereYetHasItsPackageFetchedFirst) {
  const fs::path folder = engine.dataDir() / "data" / "CharacterRecipes";
  fs::create_directories(folder);
  std::ofstream(folder / "humanfemale.txt")
      << "sculptora-avatar 1\nrace humanfemale\nshape legs 0.8\n";
  std::ofstream(folder / "dragon.txt") << "sculptora-avatar 1\nrace dragon\n";
  sculptora::AvoCharacter::Instance->IsCurrentModelAreRaw = true;
  Open();
  auto& saves = *engine->scenes().FindFirst<sculptora::SaveLoadManager>();
  const std::string path = engine->system().persistentDataPath + "/CharacterRecipes/";
  saves.LoadAvatar(path + "humanfemale.txt");
  EXPECT_TRUE(OverlayShown());
  ASSERT_TRUE(RunUntil([&] { return EditorAvatar().activeRace() == "humanfemale"; }));
  EXPECT_FLOAT_EQ(EditorAvatar().shape("legs"), 0.8f);
  EXPECT_TRUE(Message().empty());

  const platform::AvatarRecipe before = EditorAvatar().recipe();
  saves.LoadAvatar(path + "dragon.txt");
  ASSERT_TRUE(RunUntil([&] { return !Message().empty(); }));
  EXPECT_EQ(Message(), "Could not load dragon.txt");
  EXPECT_EQ(EditorAvatar().recipe(), before);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Recipe not loaded: dragon.txt"));
  EXPECT_FALSE(OverlayShown());
}

}  // namespace
