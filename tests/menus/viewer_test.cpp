// The viewer's journeys from the menu against the local shop: the
// environment with its terrain as meshes, a raw scan's banner, an avatar's
// animations, the walking component, and the way back.
#include <gtest/gtest.h>

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "menu_fixture.h"
#include "menus/main_menu_ui.h"
#include "menus/ui_manager.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/prefs/preference_store.h"
#include "platform/resource/mesh.h"
#include "platform/terrain/terrain_to_mesh.h"

using sculptora::AvoCharacter;
using sculptora::UIManager;
using testing_support::MenuTest;

namespace {

// The trailing slash matters, because the entry's name is appended directly: for "meadow" the
// tapped path ends in EnvironmentBundleParent/Environment meadow.
constexpr const char* kEnvironments = "MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/";

// Stands in for the walking component that the walking controls bring.
class CountedWalker : public platform::ComponentBase<CountedWalker> {};

class ViewerTest : public MenuTest {
 protected:
  // The walking hooks of the figure holder, counting what they add.
  void CountWalkers() {
    // The holder must already exist, so the tests call this after ColdStart. A failed ASSERT
    // leaves just this helper, not the test that called it.
    AvoCharacter* holder = AvoCharacter::Instance.get();
    ASSERT_TRUE(holder);
    // Looks for the same type that the add hook attaches, so the two agree: null before an object
    // has been given a walker, the component afterwards.
    holder->findWalkingComponent = [](platform::GameObject& o) -> platform::Component* {
      return o.GetComponent<CountedWalker>();
    };
    // The captured fixture pointer is what lets the hook raise walkers_added, so the hook must not
    // run once the test object is gone.
    holder->addWalkingComponent = [this](platform::GameObject& o) {
      o.AddComponent<CountedWalker>();
      ++walkers_added;
    };
  }
  void ChooseEnvironmentInTheMenu(const std::string& name) {
    Tap("MainMenu/CharacterUi/Dock/BackGround");
    // One operand has to be a std::string, since a character pointer and a literal cannot be
    // added.
    Tap(kEnvironments + std::string("Environment ") + name);
    Settle();
  }
  void OpenViewer() {
    Tap("MainMenu/CharacterUi/Dock/ViewerButton");
    // The active scene is read after a second of engine time and a Settle, so a change of scene
    // that takes several frames has time to finish.
    Do({{"cmd", "wait"}, {"seconds", 1}});
    Settle();
    ASSERT_EQ(Active(), "Viewer");
  }
  std::string Pref(std::string_view key) { return engine->preferences().GetString(key); }
  // A state counts as playing as soon as the animator is on its way to it, so a wait can end
  // during the transition instead of after it.
  bool Playing(platform::Animator& animator, const std::string& state) {
    return animator.currentStateName() == state || animator.nextStateName() == state;
  }

  // Starts at 0 in each test, because gtest builds a new fixture object for every one.
  int walkers_added = 0;
};

// The hooks go in before the viewer opens, so a walker added while it opens is counted too.
TEST_F(ViewerTest, TheChosenEnvironmentIsShownWithItsTerrainAsMeshes) {
  ColdStart();
  CountWalkers();
  ChooseEnvironmentInTheMenu("meadow");
  OpenViewer();
  Json state = Do({{"cmd", "viewer"}});
  // Stops here with the whole answer printed when no environment came, because the reads below
  // need an object.
  ASSERT_TRUE(state["environment"].is_object()) << state.dump();
  EXPECT_EQ(state["environment"]["shown"], true);
  EXPECT_EQ(state["environment"]["terrainAsMeshes"], true);
  EXPECT_EQ(state["environment"]["terrainPieces"], 4);
  platform::GameObject* environment = viewer().Environment.get();
  auto* terrain = environment->GetComponentInChildren<platform::Terrain>(true);
  ASSERT_TRUE(terrain);
  // The Terrain component is still found under the environment but is switched off, while the four
  // mesh pieces stand in for it.
  EXPECT_FALSE(terrain->enabled());
  // Every material drawn unlit and white, the terrain's pieces too.
  int renderers = 0;
  for (auto* renderer : environment->GetComponentsInChildren<platform::MeshRenderer>(true)) {
    ++renderers;
    for (const auto& material : renderer->materials) {
      EXPECT_EQ(material->shader, "Unlit/Texture") << renderer->gameObject().name();
      EXPECT_EQ(material->color, platform::Color::White()) << renderer->gameObject().name();
    }
  }
  // With 4 terrain pieces reported above, more than 4 means the loop also visited a renderer
  // besides them, and that it did not pass for want of anything to check.
  EXPECT_GT(renderers, 4);
  // The figure stands at the spawn point, and walks once there is ground.
  EXPECT_EQ(AvoCharacter::Instance->transform().position(), viewer().SpawnPoint->transform().position());
  EXPECT_EQ(walkers_added, 1);
  // The eye hides the environment and shows it again.
  Tap("Viewer/TopBar/EnvironmentShowButton");
  // Both checks use the pointer taken before the taps, so the button has to toggle that same
  // object rather than destroy it and load another.
  EXPECT_FALSE(environment->activeSelf());
  Tap("Viewer/TopBar/EnvironmentShowButton");
  EXPECT_TRUE(environment->activeSelf());
}

// Starts on the meadow and then swaps three times, to studio, meadow and studio, so both a first
// download and a return to an earlier environment are covered.
TEST_F(ViewerTest, ASecondEnvironmentReplacesTheFirstAndTheWalkerIsAddedOnce) {
  ColdStart();
  CountWalkers();
  ChooseEnvironmentInTheMenu("meadow");
  OpenViewer();
  platform::GameObject* meadow = viewer().Environment.get();
  ASSERT_TRUE(meadow);
  // The studio was never downloaded; the meadow comes from memory again.
  for (const char* name : {"Environment studio", "Environment meadow", "Environment studio"}) {
    Tap(std::string("Viewer/Scenery/EnvironmentList/EnvironmentBundleParent/") + name);
    Settle();
    // Gives a replaced environment two more frames to leave the scene before the terrains are
    // counted.
    Do({{"cmd", "frames"}, {"count", 2}});
    int terrains = static_cast<int>(engine->scenes().FindAll<platform::Terrain>(true).size());
    // At most one rather than exactly one, so an environment without a terrain passes too; two
    // would mean that the previous one still stands.
    EXPECT_LE(terrains, 1) << name;
    ASSERT_TRUE(viewer().Environment) << name;
    // Here meadow holds the environment of the round before, whatever its kind. In the two studio
    // rounds the pointer must have changed; in the meadow round an equal address is accepted.
    EXPECT_FALSE(meadow == viewer().Environment.get() && std::string(name) != "Environment meadow");
    meadow = viewer().Environment.get();
  }
  EXPECT_EQ(walkers_added, 1);
  // One environment stands in the scene: the viewer's.
  int roots = 0;
  // Leftovers from the three swaps would bring this count to 2 or more.
  for (const auto& root : engine->scenes().activeScene().roots()) roots += root->name() == "Model" ? 1 : 0;
  EXPECT_EQ(roots, 1);
  // The loop ends on the studio, so the preference must have followed the viewer's list and not
  // kept the menu's choice, the meadow.
  EXPECT_EQ(Pref("LastEnviromentName"), "studio");
}

TEST_F(ViewerTest, ARawScanHidesARAndTheEditorAndItsBannerOpensItsPage) {
  // Stored before ColdStart, so the account is already there when the app starts.
  StoreSignIn(Account("guest"));
  ColdStart();
  Tap("MainMenu/TopBar/Profile");
  Tap("MainMenu/ProfilePanel/ItemsScroll/ItemsParent/Figure anna");
  Settle();
  OpenViewer();
  Json state = Do({{"cmd", "viewer"}});
  EXPECT_EQ(state["arButton"], false);
  EXPECT_EQ(state["editorButton"], false);
  EXPECT_EQ(state["rawBanner"], true);
  // The viewer binds no animation to a raw scan.
  for (auto* button : {viewer().IdleButton.get(), viewer().DanceButton.get(), viewer().JumpButton.get(),
                       viewer().DieButton.get()})
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
  Tap("Viewer/RawBanner/OrderButton");
  // The last part of the page's address is the figure's id, 10571 for anna.
  EXPECT_EQ(Do({{"cmd", "web"}})["url"], shop->baseUrl() + "/product/10571");
}

TEST_F(ViewerTest, AnAvatarPlaysTheFourAnimationsOneTriggerPerTap) {
  ColdStart();  // the first figure: the robot avatar
  OpenViewer();
  Json state = Do({{"cmd", "viewer"}});
  EXPECT_EQ(state["rawBanner"], false);
  EXPECT_EQ(state["arButton"], true);
  EXPECT_EQ(state["editorButton"], true);
  platform::Animator* animator = viewer().FigureAnimationController.get();
  ASSERT_TRUE(animator);
  // Compared by address: the buttons must drive the animator of the avatar standing in the scene,
  // not of another one.
  EXPECT_EQ(animator, engine->scenes().FindFirst<platform::Avatar>()->animator());
  struct Case {
    const char* button;
    const char* state;
  } cases[] = {{"DanceButton", "Dance"}, {"JumpButton", "Jump"}, {"DieButton", "Die"}, {"IdleButton", "Idle"}};
  // Idle comes last on purpose: the wait before it ended with Die playing, so reaching Idle takes
  // a real change of state.
  for (const Case& c : cases) {
    Tap(std::string("Viewer/Dock/") + c.button);
    EXPECT_TRUE(engine.StepUntil([&] { return Playing(*animator, c.state); }, 30)) << c.button;
  }
  // Read after the four taps, so using the buttons must not bind them again; a second listener
  // would answer one tap twice.
  for (auto* button : {viewer().IdleButton.get(), viewer().DanceButton.get(), viewer().JumpButton.get(),
                       viewer().DieButton.get()})
    EXPECT_EQ(button->onClick.listenerCount(), 1u);
}

TEST_F(ViewerTest, BackToTheMenuForgetsTheRememberedEnvironment) {
  ColdStart();
  ChooseEnvironmentInTheMenu("meadow");
  // Seen here first, so that the missing key after the way back shows a removal and not a
  // preference that was never written.
  EXPECT_EQ(Pref("LastEnviromentName"), "meadow");
  OpenViewer();
  Tap("Viewer/TopBar/BackToMenuButton");
  Do({{"cmd", "frames"}, {"count", 2}});
  EXPECT_EQ(Active(), "Menu");
  EXPECT_FALSE(engine->preferences().HasKey("LastEnviromentName"));
  EXPECT_FALSE(engine->preferences().HasKey("LastEnviromentPath"));
  // Gives a restore time to bring an environment back, so the checks below do not pass merely
  // because they came too early.
  Settle();
  // The menu's restore finds no environment to bring back: the studio
  // backdrop stands.
  EXPECT_FALSE(sculptora::AssetBundleLoader::Instance->Environment);
  EXPECT_TRUE(menu().BlackGround->activeSelf());
}

TEST_F(ViewerTest, TheSideMenusSlideInOneAtATimeAndShowButtonsLeavesTheFallButton) {
  ColdStart();
  OpenViewer();
  EXPECT_FALSE(viewer().IsMenuActive());
  viewer().HideCurrentMenu();  // none opened yet: nothing happens
  Tap("Viewer/TopBar/MainMenuButton");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  EXPECT_TRUE(viewer().IsMenuActive());
  Tap("SideMenus/MainMenuWindow/Settings");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  EXPECT_FALSE(viewer().MainMenuWindow->activeSelf());
  EXPECT_TRUE(viewer().SettingsWindow->activeSelf());
  // Hides both buttons beforehand, so ShowControls has a difference to make: the rotate button
  // must return while this one stays hidden.
  viewer().DieButton->gameObject().SetActive(false);
  viewer().RotateButton->SetActive(false);
  Tap("SideMenus/SettingsWindow/ShowControls");
  EXPECT_TRUE(viewer().RotateButton->activeSelf());
  EXPECT_FALSE(viewer().DieButton->gameObject().activeSelf());
  Tap("SideMenus/SettingsWindow/Back");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  EXPECT_FALSE(viewer().IsMenuActive());
  // Closing the last window also has to take the close button away.
  EXPECT_FALSE(viewer().CloseWindowButton->activeSelf());
}

}  // namespace
