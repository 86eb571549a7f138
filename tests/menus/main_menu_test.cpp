// The main menu's journeys from a cold start against the real local shop,
// walked through the UI driver: sign-in on start, the catalogue's buttons
// and previews, figures tapped, the profile panel and the web sign-in,
// sign-out and reset, the page buttons, a shop that is down.
#include <gtest/gtest.h>

#include "account/api_controller.h"
#include "app/app.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "menu_fixture.h"
#include "menus/main_menu_ui.h"
#include "platform/avatar/avatar.h"
#include "platform/core/math.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/webview/web_view_system.h"
#include "shell/loading_canvas.h"
#include "webpages/web_view_controller.h"

using sculptora::APIController;
using sculptora::AvoCharacter;
using sculptora::MainMenuUI;
using testing_support::MenuTest;

namespace {

// Object paths as Tap takes them. kFigures ends in a slash so that a button's object name can be
// appended, as in "Figure anna".
constexpr const char* kProfile = "MainMenu/TopBar/Profile";
constexpr const char* kFigures = "MainMenu/ProfilePanel/ItemsScroll/ItemsParent/";

// Values that are not strings are turned into their JSON text, so a list of booleans can be
// compared with {"true", "true"}. Each entry must have the key, because reading a const JSON
// object does not add a missing one.
std::vector<std::string> Field(const MenuTest::Json& list, const char* key) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry[key].is_string() ? entry[key].get<std::string>() : entry[key].dump());
  return out;
}

using Strings = std::vector<std::string>;

class MainMenuTest : public MenuTest {
 protected:
  platform::PreferenceStore& prefs() { return engine->preferences(); }
  // Comparing with true, not converting, makes a reply without a boolean "open" count as closed.
  bool WebViewOpen() { return Ask({{"cmd", "web"}})["open"] == true; }
};

// Nothing is stored before the start, so a single anonymous sign-in without a cookie is expected.
// The menu is then checked twice: through the driver's report and on the objects themselves.
TEST_F(MainMenuTest, AColdStartSignsInAnonymouslyAndShowsEveryFigureAndEnvironmentInCatalogueOrder) {
  ColdStart();
  auto sign_ins = SignIns();
  // An assertion and not an expectation, because the next lines read the first element.
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(sign_ins[0].action, "kivo_auth_anonym");
  EXPECT_FALSE(sign_ins[0].has_cookie);
  EXPECT_TRUE(engine.Logged("login = "));

  Json state = Do({{"cmd", "menu"}});
  // The object name and the title are separate things: taps go by "Figure anna", while the button
  // reads "Anna". Both lists also fix the order.
  EXPECT_EQ(Field(state["figures"], "name"), (Strings{"Figure Robot", "Figure anna", "Figure ben"}));
  EXPECT_EQ(Field(state["figures"], "title"), (Strings{"Robot", "Anna", "Ben"}));
  EXPECT_EQ(Field(state["figures"], "kind"), (Strings{"avatar", "raw", "raw"}));
  EXPECT_EQ(Field(state["figures"], "picture"), (Strings{"true", "true", "true"}));
  EXPECT_EQ(Field(state["environments"], "name"), (Strings{"Environment studio", "Environment meadow"}));
  EXPECT_EQ(Field(state["environments"], "picture"), (Strings{"true", "true"}));
  // The report holds a JSON null here while no sign-in message is shown, and a string when there
  // is one.
  EXPECT_EQ(state["signInError"], nullptr);
  EXPECT_FALSE(menu().AuthorizationPanel->activeSelf());
  EXPECT_TRUE(menu().ItemsScroll->activeSelf());
  // The first-time figure (the first entry's avatar) is shown with the
  // avatar's button, on the overlay's way down.
  EXPECT_TRUE(menu().CharacterUi->activeSelf());
  // The two buttons are alternatives: one belongs to an avatar, the other to a raw figure, and the
  // kind of the figure on show decides between them.
  EXPECT_EQ(state["avatarButton"], true);
  EXPECT_EQ(state["rawButton"], false);
  EXPECT_FALSE(sculptora::LoadingCanvas::Instance->LoadingImageResources->activeSelf());
  // The figure holder stands where it was made, turned to the camera.
  AvoCharacter* holder = AvoCharacter::Instance.get();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->transform().position(), holder->startPoint);
  // The angle is computed back from a rotation, so it gets a small tolerance, while the position
  // above must match exactly.
  EXPECT_NEAR(platform::math::EulerAngles(holder->transform().localRotation()).y, 180, 0.01f);
  // Portrait, and the devices list asked for on the way.
  EXPECT_EQ(engine->screen().orientation(), platform::ScreenOrientation::kPortrait);
  EXPECT_TRUE(engine.Logged("QuormelSupportedDevices Refresh Success"));
}

TEST_F(MainMenuTest, TappingARawFigureShowsItAndRemembersIt) {
  // The sign-in has to be stored before the start. Without a token the profile button would lead
  // to the sign-in page and the figure buttons in the panel could not be tapped.
  StoreSignIn(Account("guest"));
  ColdStart();
  Tap(kProfile);
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(state["profileOpen"], true);
  EXPECT_EQ(state["user"]["name"], "guest");
  EXPECT_EQ(state["user"]["email"], "guest@sculptora.test");
  Tap(std::string(kFigures) + "Figure anna");
  Settle();
  AvoCharacter* holder = AvoCharacter::Instance.get();
  ASSERT_TRUE(holder && holder->RawModel);
  EXPECT_TRUE(holder->IsCurrentModelAreRaw);
  // The holder and the preferences keep the title "Anna", not the object name "Figure anna" that
  // was tapped.
  EXPECT_EQ(holder->modelName, "Anna");
  EXPECT_EQ(holder->scan_id, "10571");
  EXPECT_EQ(prefs().GetString("LastModelName"), "Anna");
  // The default of -1 tells a missing key from a stored 0, which stands for a raw figure.
  EXPECT_EQ(prefs().GetInt("LastModelIsAvo", -1), 0);
  state = Do({{"cmd", "menu"}});
  EXPECT_EQ(state["profileOpen"], false);
  EXPECT_EQ(state["rawButton"], true);
  EXPECT_EQ(state["avatarButton"], false);
  // Choosing a figure also closes the panel, so the profile button must be back to its normal
  // picture.
  EXPECT_EQ(menu().Profile->gameObject().GetComponent<platform::Image>()->sprite, menu().NormalProfile);
  // The raw figure's button opens its page at the shop.
  Tap("MainMenu/CharacterUi/ButtonForIsRaw");
  Json page = Do({{"cmd", "web"}});
  // The address ends in the figure's scan_id, checked above as 10571.
  EXPECT_EQ(page["url"], shop->baseUrl() + "/product/10571");
}

// Checks both states in one run: the avatar shown at the start leaves the extra editor button
// hidden, and a raw figure brings it out.
TEST_F(MainMenuTest, BesideARawScansButtonTheEditorHasAButtonOfItsOwn) {
  StoreSignIn(Account("guest"));
  ColdStart();
  EXPECT_EQ(Do({{"cmd", "menu"}})["avatarButton"], true);
  EXPECT_FALSE(menu().CharactedEditScene->gameObject().activeInHierarchy())
      << "the avatar's own button is the way into the editor";
  Tap(kProfile);
  Tap(std::string(kFigures) + "Figure anna");
  Settle();
  // Asks for activeInHierarchy because the button's own flag could be set while a parent keeps it
  // hidden.
  EXPECT_TRUE(menu().CharactedEditScene->gameObject().activeInHierarchy());
  Tap("MainMenu/CharacterUi/CharactedEditScene");
  // The reply to the wait itself names the active scene, so one command both gives the scene
  // change its time and reads the result.
  EXPECT_EQ(Do({{"cmd", "wait"}, {"seconds", 1.5}})["scene"], "CharacterEditor");
}

// The avatar counterpart of the raw figure test: the figure comes from this account's catalogue,
// and its package has to be fetched before there is an avatar to show.
TEST_F(MainMenuTest, TappingAnAvatarFigureLoadsItsPackageAndShowsTheAvatar) {
  StoreSignIn(Account("developer1"));
  ColdStart();
  Tap(kProfile);
  EXPECT_EQ(Do({{"cmd", "menu"}})["user"]["name"], "Mara Lind");
  Tap(std::string(kFigures) + "Figure HumanFemale");
  Settle();
  AvoCharacter* holder = AvoCharacter::Instance.get();
  ASSERT_TRUE(holder && holder->_avatar);
  EXPECT_FALSE(holder->IsCurrentModelAreRaw);
  EXPECT_TRUE(holder->_avatar->gameObject().activeSelf());
  // The stored name is in lower case although the button's object is called "Figure HumanFemale".
  // Together with the 1 below it records which figure was last chosen and of which kind.
  EXPECT_EQ(prefs().GetString("LastModelName"), "humanfemale");
  EXPECT_EQ(prefs().GetInt("LastModelIsAvo", -1), 1);
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(state["avatarButton"], true);
  EXPECT_FALSE(menu().CharactedEditScene->gameObject().activeInHierarchy())
      << "the avatar's own button is the way into the editor";
  EXPECT_EQ(state["profileOpen"], false);
  // At least one fetch proves that the package came from the shop; the exact number is left open.
  EXPECT_GE(shop->RequestCount("/content/avatars/humanfemale.glb"), 1);
}

// Goes to the viewer and back within one engine. The sign-in count must stay at one, while the
// menu still shows the same three figures and two environments.
TEST_F(MainMenuTest, ReturningToTheMenuInTheSameRunMakesNoRequest) {
  ColdStart();
  ASSERT_EQ(SignIns().size(), 1u);
  Tap("MainMenu/CharacterUi/Dock/ViewerButton");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  Tap("Viewer/TopBar/BackToMenuButton");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  EXPECT_EQ(SignIns().size(), 1u);
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(Field(state["figures"], "title"), (Strings{"Robot", "Anna", "Ben"}));
  EXPECT_EQ(state["environments"].size(), 2u);
  EXPECT_TRUE(menu().CharacterUi->activeSelf());
}

// Follows one run from anonymous to signed in, so the buttons of the first catalogue are already
// there when the second one arrives.
TEST_F(MainMenuTest, AWebSignInFromTheProfileButtonRebuildsTheButtonsFromTheNewCatalogue) {
  ColdStart();
  Tap(kProfile);  // no token: the sign-in page
  Json page = Do({{"cmd", "web"}});
  EXPECT_EQ(page["title"], "Sign in");
  // Without a token the tap brings up the page in place of the panel.
  EXPECT_EQ(Do({{"cmd", "menu"}})["profileOpen"], false);
  const auto& guest = Account("guest");
  // The fields are filled by name and the form is sent with the button of that text, as a person
  // would do it on the page.
  Do({{"cmd", "web_submit"}, {"fields", {{"login", guest.login}, {"password", guest.password}}}, {"button", "Sign in"}});
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  EXPECT_FALSE(WebViewOpen());
  auto sign_ins = SignIns();
  // The first of the two is the anonymous one from the start; the second must be the real sign-in.
  ASSERT_EQ(sign_ins.size(), 2u);
  EXPECT_EQ(sign_ins[1].action, "kivo_auth");
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(Field(state["figures"], "title"), (Strings{"Robot", "Anna", "Ben", "Clara"}));
  EXPECT_EQ(Field(state["figures"], "picture"), (Strings{"true", "true", "true", "true"}));
  EXPECT_EQ(state["environments"].size(), 2u);  // rebuilt, not added to
  // The panel is open now without another tap on the profile button.
  EXPECT_EQ(state["profileOpen"], true);
  EXPECT_EQ(state["user"]["name"], "guest");
  EXPECT_EQ(menu().Profile->gameObject().GetComponent<platform::Image>()->sprite, menu().OpenedProfile);
  // Counts the objects themselves: had the three old buttons stayed beside the four new ones,
  // there would be seven.
  EXPECT_EQ(menu().ItemsParent->childCount(), 4u);
  // The secrets the page stored never reached the log.
  for (const auto& line : engine.log()) {
    EXPECT_EQ(line.text.find(guest.password), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(guest.token), std::string::npos) << line.text;
  }
}

// Closing the page counts as an end of the visit too: a second sign-in follows, again anonymous,
// and the lists must come out the same size and not doubled.
TEST_F(MainMenuTest, ClosingTheSignInPageWithoutSigningInReloadsTheCatalogueAnonymously) {
  ColdStart();
  Tap(kProfile);
  Do({{"cmd", "web_follow"}, {"text", "Close"}});
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  EXPECT_FALSE(WebViewOpen());  // the page asked for again went with the closing view
  auto sign_ins = SignIns();
  ASSERT_EQ(sign_ins.size(), 2u);
  EXPECT_EQ(sign_ins[1].action, "kivo_auth_anonym");
  Json state = Do({{"cmd", "menu"}});
  EXPECT_EQ(Field(state["figures"], "title"), (Strings{"Robot", "Anna", "Ben"}));
  EXPECT_EQ(state["environments"].size(), 2u);
  EXPECT_EQ(state["profileOpen"], false);
  EXPECT_FALSE(prefs().HasKey("token"));
}

// Signing out removes the login and the password but leaves the token, and a second engine then
// shows that this token is enough to sign in.
TEST_F(MainMenuTest, SignOutKeepsTheTokenForTheNextSignIn) {
  StoreSignIn(Account("guest"));
  ColdStart();
  Tap(kProfile);
  Tap("MainMenu/ProfilePanel/SignOut");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  EXPECT_EQ(Active(), "StartScene");
  EXPECT_FALSE(prefs().HasKey("login"));
  EXPECT_FALSE(prefs().HasKey("password"));
  EXPECT_EQ(prefs().GetString("token"), Account("guest").token);
  EXPECT_FALSE(WebViewOpen());
  // The next run of the app on the same data folder signs in with it.
  platform::EngineOptions options;
  // The folders are read from the first engine while it still runs. Sharing the data folder is
  // what hands the stored token to the next one.
  options.data_dir = engine->data().root();
  options.streaming_assets_dir = engine->streamingAssets().root();
  options.settings = ShopSettings();
  options.log_to_stderr = false;
  // The first engine ends before the second is made, so the two never work on the same data folder
  // at once.
  engine->Shutdown();
  platform::Engine next(std::move(options));
  // The second engine is made by hand, so its preferences and scenes have to be set up here before
  // the first scene loads.
  sculptora::ConfigurePreferences(next);
  sculptora::scenes::RegisterScenes(next);
  next.scenes().LoadSceneNow("StartScene");
  // The shop can count the second sign-in before the app has dealt with the answer. Waiting for
  // signingIn() to end as well makes the user name below ready to read.
  ASSERT_TRUE(testing_support::RunUntil(next, [&] { return SignIns().size() == 2 && MainMenuUI::Instance && !MainMenuUI::Instance->signingIn(); }));
  auto sign_ins = SignIns();
  EXPECT_EQ(sign_ins[1].action, "kivo_auth");
  // The cookie must be exactly what PrepareCookies makes of the token kept at sign-out.
  EXPECT_EQ(sign_ins[1].cookie, APIController::PrepareCookies(Account("guest").token));
  EXPECT_EQ(MainMenuUI::Instance->userNameText->text, "guest");
  next.Shutdown();
}

TEST_F(MainMenuTest, TheResetWipesEveryKeyAndTheDownloadsAndEndsOnTheSignInPage) {
  StoreSignIn(Account("guest"));
  ColdStart();
  Tap("MainMenu/CharacterUi/Dock/BackGround");
  // Choosing an environment puts a package into the cache, so that the reset has a download to
  // delete.
  Tap("MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/Environment studio");
  Settle();
  // Two keys that have nothing to do with the sign-in, to show that the reset clears the whole
  // store.
  prefs().SetInt("_BESTSCORE", 12);
  prefs().SetInt("TotalGameTime", 300);
  // Without this the check for an empty cache at the end could pass with nothing ever having been
  // stored.
  ASSERT_GT(engine->web().packageCache().EntryCount(), 0u);
  Tap(kProfile);
  Tap("MainMenu/ProfilePanel/ExitProfile");
  EXPECT_EQ(Do({{"cmd", "menu"}})["resetConfirmationOpen"], true);
  // Declining comes first: the dialog closes and the token is still there, so opening the dialog
  // alone deletes nothing.
  Tap("Dialogs/ProfileExitPanel/Card/NoButtonExitProfile");
  EXPECT_EQ(Do({{"cmd", "menu"}})["resetConfirmationOpen"], false);
  EXPECT_TRUE(prefs().HasKey("token"));
  Tap("MainMenu/ProfilePanel/ExitProfile");
  Tap("Dialogs/ProfileExitPanel/Card/YesButtonExitProfile");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  EXPECT_EQ(Active(), "StartScene");
  // The whole store is compared with an empty object, so a single key left over fails the test.
  EXPECT_EQ(Do({{"cmd", "prefs"}})["values"], Json::object());
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 0u);
  Json page = Do({{"cmd", "web"}});
  EXPECT_EQ(page["open"], true);
  EXPECT_EQ(page["title"], "Sign in");
  // The sign-out clean-up took the shop client with its catalogue.
  EXPECT_FALSE(APIController::Instance);
  // An empty Instance alone would not prove that no component is left, so the scenes are searched
  // as well.
  EXPECT_EQ(engine->scenes().FindAll<APIController>(true).size(), 0u);
}

TEST_F(MainMenuTest, OrdersAndContactDoNothingWithoutAToken) {
  ColdStart();
  // Pairs each button with the path whose requests the shop counts.
  struct Case {
    const char* button;
    const char* page;
  } cases[] = {{"OrdersButton", "/my-account/orders/"}, {"ContactButton", "/kontakt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Tap("MainMenu/TopBar/MainMenuButton");
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    Tap(std::string("SideMenus/MainMenuWindow/") + c.button);
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    EXPECT_FALSE(WebViewOpen());
    // No request at all: the page was not merely kept from view, it was never asked for.
    EXPECT_EQ(shop->RequestCount(c.page), 0);
    Tap("SideMenus/MainMenuWindow/Store");  // a page that needs none opens
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    EXPECT_TRUE(WebViewOpen());
    // Page and menu are put away through code so that the next round starts from the plain main
    // menu.
    sculptora::WebViewController::Instance->DestroyWebView();
    menu().HideCurrentMenu();
    Do({{"cmd", "wait"}, {"seconds", 2}});  // the white loading screen goes 1.5 s after the page
  }
  // With a token both open their pages.
  StoreSignIn(Account("guest"));
  for (const Case& c : cases) {
    Tap("MainMenu/TopBar/MainMenuButton");
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    Tap(std::string("SideMenus/MainMenuWindow/") + c.button);
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
    EXPECT_TRUE(WebViewOpen()) << c.button;
    // Exactly one is right because the round without a token left the count at zero.
    EXPECT_EQ(shop->RequestCount(c.page), 1) << c.button;
    sculptora::WebViewController::Instance->DestroyWebView();
    menu().HideCurrentMenu();
    Do({{"cmd", "wait"}, {"seconds", 2}});
  }
}

}  // namespace

namespace {

// Adds what the panel tests share: reading the picture a button shows at the moment, and opening
// the side menu.
class MainMenuPanelsTest : public MainMenuTest {
 protected:
  std::string Sprite(const platform::WeakRef<platform::Button>& button) {
    return button->gameObject().GetComponent<platform::Image>()->sprite;
  }
  // The half second after the tap is there because callers go on to tap inside the window.
  void OpenSideMenu() {
    Tap("MainMenu/TopBar/MainMenuButton");
    Do({{"cmd", "wait"}, {"seconds", 0.5}});
  }
};

TEST_F(MainMenuPanelsTest, PageButtonsHighlightTheOpenPageAndAllReturnToNormalWhenItCloses) {
  ColdStart();
  // The same five buttons are listed at the end of this test, so a change in their number shows
  // here first.
  ASSERT_EQ(menu().allWebviewButtonOpener.size(), 5u);
  OpenSideMenu();
  Tap("SideMenus/MainMenuWindow/Store");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  EXPECT_EQ(Sprite(menu().Store), "menu_item_hover");
  Do({{"cmd", "wait"}, {"seconds", 2}});  // the white loading screen goes
  Tap("SideMenus/MainMenuWindow/Termine");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  EXPECT_EQ(Sprite(menu().Termine), "menu_item_hover");
  // The highlight moves: opening the second page must also put the first button back to normal.
  EXPECT_EQ(Sprite(menu().Store), "menu_item_normal");
  EXPECT_EQ(Do({{"cmd", "web"}})["url"], shop->baseUrl() + "/termine/?kivo=1");
  Do({{"cmd", "web_follow"}, {"text", "Close"}});
  // A few frames are enough here, since neither the closing nor the button pictures need a timed
  // wait.
  Do({{"cmd", "frames"}, {"count", 3}});
  EXPECT_FALSE(WebViewOpen());
  for (auto* button : {menu().Store.get(), menu().Termine.get(), menu().OrdersButton.get(), menu().ContactButton.get(),
                       menu().Printer3D.get()})
    EXPECT_EQ(button->gameObject().GetComponent<platform::Image>()->sprite, "menu_item_normal");
}

TEST_F(MainMenuPanelsTest, ProfileWithATokenClosesAnOpenPageFirstAndItsPictureFollowsThePanel) {
  StoreSignIn(Account("guest"));
  ColdStart();
  OpenSideMenu();
  Tap("SideMenus/MainMenuWindow/Store");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  ASSERT_TRUE(WebViewOpen());
  // Puts the side menu away while leaving the page open, so the profile handler is what has to
  // close the page.
  menu().HideCurrentMenu();
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  menu().CheckProfileBtn();  // the Profile button lies under the open page
  Do({{"cmd", "frames"}, {"count", 2}});
  EXPECT_FALSE(WebViewOpen());
  EXPECT_TRUE(menu().ProfilePanel->activeSelf());
  EXPECT_EQ(Sprite(menu().Profile), menu().OpenedProfile);
  // Gives the white loading screen time to go before the next real tap.
  Do({{"cmd", "wait"}, {"seconds", 2}});
  Tap("MainMenu/ProfilePanel/BackFromProfile");
  EXPECT_FALSE(menu().ProfilePanel->activeSelf());
  EXPECT_EQ(Sprite(menu().Profile), menu().NormalProfile);
}

TEST_F(MainMenuPanelsTest, TheWalkingStickShowsOnlyOnceAnEnvironmentIsThere) {
  ColdStart();
  menu().HideCurrentMenu();  // no side menu opened yet: nothing happens
  // No environment has been chosen yet, so this tap must leave the walking controls hidden.
  Tap("MainMenu/CharacterUi/Dock/WalkButton");
  EXPECT_FALSE(menu().WalkControls->activeSelf());
  Tap("MainMenu/CharacterUi/Dock/BackGround");
  EXPECT_TRUE(menu().ScrollViewEnviroment->activeSelf());
  Tap("MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/Environment meadow");
  Settle();
  EXPECT_FALSE(menu().ScrollViewEnviroment->activeSelf());
  EXPECT_FALSE(menu().BlackGround->activeSelf());  // the studio backdrop gives way
  Tap("MainMenu/CharacterUi/Dock/WalkButton");
  EXPECT_TRUE(menu().WalkControls->activeSelf());
  // The button is a toggle: the second tap hides the controls again.
  Tap("MainMenu/CharacterUi/Dock/WalkButton");
  EXPECT_FALSE(menu().WalkControls->activeSelf());
}

}  // namespace
