// The menu's and the viewer's ways out to the other scenes and back, walked
// through the UI driver from one cold start against the local shop: the
// game, AR, the gallery and the avatar editor are reached by their buttons,
// each comes back to "Menu" by its own back control, and no return signs in
// again.
#include <gtest/gtest.h>

#include "account/api_controller.h"
#include "avatar/avo_character.h"
#include "menu_fixture.h"
#include "menus/main_menu_ui.h"
#include "menus/ui_manager.h"
#include "minigame/game_manager.h"
#include "platform/physics/rigidbody.h"
#include "webpages/web_view_controller.h"

using sculptora::AvoCharacter;
using testing_support::MenuTest;

namespace {

class MenuNavigationTest : public MenuTest {
 protected:
  // Taps `path` (after opening the main side menu when asked), then lets
  // the scene loads run; returns the scene that is up.
  std::string Leave(const std::string& path, bool side_menu) {
    if (side_menu) {
      Tap("MainMenu/TopBar/MainMenuButton");
      Do({{"cmd", "wait"}, {"seconds", 0.5}});
    }
    Tap(path);
    return Do({{"cmd", "wait"}, {"seconds", 1.5}})["scene"];
  }
  void Back(const std::string& path) {
    Tap(path);
    Json waited = Do({{"cmd", "wait"}, {"seconds", 1.5}});
    EXPECT_EQ(waited["scene"], "Menu") << "back from " << path;
    Settle();
  }
  bool HolderShown() {
    return AvoCharacter::Instance && AvoCharacter::Instance->gameObject().activeInHierarchy();
  }
  bool HolderKinematic() {
    auto* body = AvoCharacter::Instance ? AvoCharacter::Instance->gameObject().GetComponent<platform::Rigidbody>() : nullptr;
    return body && body->isKinematic();
  }
  // A finger down and up at a point of the screen (from its top left).
  void TapAt(double x, double y) {
    Do({{"cmd", "touch"}, {"finger", 0}, {"phase", "down"}, {"x", x}, {"y", y}});
    Do({{"cmd", "touch"}, {"finger", 0}, {"phase", "up"}, {"x", x}, {"y", y}});
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
  }
  bool WebViewOpen() { return Ask({{"cmd", "web"}})["open"] == true; }
  // A shop page open over the menu, as a page button leaves it.
  void OpenAPage() {
    sculptora::WebViewController::Instance->OpenStore();
    Do({{"cmd", "wait"}, {"seconds", 2}});  // the white loading screen goes 1.5 s after the page
    ASSERT_TRUE(WebViewOpen());
  }
};

TEST_F(MenuNavigationTest, EveryButtonOfTheMenuLeadsToItsSceneAndItsBackControlReturnsWithoutASignIn) {
  ColdStart();
  ASSERT_EQ(SignIns().size(), 1u);
  ASSERT_TRUE(HolderShown());

  // The game: an open page goes first; the figure plays.
  OpenAPage();
  EXPECT_EQ(Leave("MainMenu/CharacterUi/Dock/BeeGameButton", false), "Game");
  EXPECT_FALSE(WebViewOpen());
  ASSERT_TRUE(sculptora::GameManager::instanse);
  EXPECT_TRUE(HolderShown());
  Back("GameCanvas/MenuBand/MenuButton");
  EXPECT_TRUE(HolderShown());

  // AR: the figure's body (a walking figure's) is set still, and the
  // wrapper picks the floor or the printed card for this device.
  AvoCharacter::Instance->gameObject().AddComponent<platform::Rigidbody>();
  EXPECT_FALSE(HolderKinematic());
  std::string ar = Leave("MainMenu/CharacterUi/Dock/ARScene", false);
  EXPECT_TRUE(ar == "ARScene_plane" || ar == "ARScene") << ar;
  EXPECT_TRUE(HolderKinematic());
  Back("Canvas/BackToMenuButton");
  EXPECT_TRUE(HolderShown());

  // The gallery from the side menu: the figure holder is hidden there, and
  // the menu stands it up again.
  OpenAPage();
  EXPECT_EQ(Leave("SideMenus/MainMenuWindow/FaceScan", true), "02_gallery_sample_offline");
  EXPECT_FALSE(WebViewOpen());
  EXPECT_FALSE(HolderShown());
  Back("Gallery/TopBar/MenuBack");
  EXPECT_TRUE(HolderShown());
  EXPECT_EQ(AvoCharacter::Instance->transform().position(), AvoCharacter::Instance->startPoint);

  // The avatar editor, from the side menu and the avatar's own button (the
  // editor's button beside a raw scan's is walked in the menu's raw-figure test).
  for (const auto& [path, side_menu] : {std::pair{"SideMenus/MainMenuWindow/AvatarEditor", true},
                                        std::pair{"MainMenu/CharacterUi/ButtonForAvaModel", false}}) {
    SCOPED_TRACE(path);
    OpenAPage();
    EXPECT_EQ(Leave(path, side_menu), "CharacterEditor");
    EXPECT_FALSE(WebViewOpen());
    Back("CharacterEditor/TopBar/BackButton");
  }

  // Every way back kept the run's sign-in and the catalogue's buttons.
  EXPECT_EQ(SignIns().size(), 1u);
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(state["figures"].size(), 3u);
  EXPECT_EQ(state["environments"].size(), 2u);
  EXPECT_EQ(state["avatarButton"], true);
  EXPECT_FALSE(engine.Logged(platform::LogType::Error, ""));
}

TEST_F(MenuNavigationTest, TheViewersARAndEditorButtonsLeadToTheirScenes) {
  ColdStart();
  struct Case {
    const char* button;
    const char* scene;
    const char* back;
  } cases[] = {{"ARScene", "ARScene_plane", "Canvas/BackToMenuButton"},
               {"CharactedEditScene", "CharacterEditor", "CharacterEditor/TopBar/BackButton"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(Leave("MainMenu/CharacterUi/Dock/ViewerButton", false), "Viewer");
    Settle();
    // The side menu open: the button closes it on the way.
    Tap("Viewer/TopBar/MainMenuButton");
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    TapAt(1000, 960);  // the catcher, beside the menu
    ASSERT_FALSE(viewer().CloseWindowButton->activeSelf());
    std::string reached = Leave(std::string("Viewer/Dock/") + c.button, false);
    if (std::string(c.button) == "ARScene")
      EXPECT_TRUE(reached == "ARScene_plane" || reached == "ARScene") << reached;
    else
      EXPECT_EQ(reached, c.scene);
    Back(c.back);
  }
  EXPECT_EQ(SignIns().size(), 1u);
}

}  // namespace
