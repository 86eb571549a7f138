// Side menus, the preview tabs and the orbit camera.
#include <gtest/gtest.h>

#include <vector>

#include "menus/avatar_preview_buttons_controller.h"
#include "menus/camera_controller.h"
#include "menus/main_menu_ui.h"
#include "menus/side_menu.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::RectTransform;
using platform::Vec2;
using platform::Vec3;
using sculptora::MainMenuUI;
using sculptora::SideMenu;

namespace {

// An empty scene with one stretched canvas, on which each test builds just the menus it needs.
// Time passes only when a test steps or runs the engine, so positions can be checked in the middle
// of a slide.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
  }
  // The object stays inactive while its parts are added, so the slide set off by the last
  // SetActive already finds its RectTransform and the 0.5 s OpenSpeed. With `active` true the menu
  // is on its way in when this returns.
  SideMenu* MakeMenu(const char* name, bool active) {
    GameObject* o = engine->CreateObject(name, canvas);
    o->SetActive(false);
    o->AddComponent<RectTransform>()->Stretch();
    auto* menu = o->AddComponent<SideMenu>();
    menu->OpenSpeed = 0.5f;
    o->SetActive(active);
    return menu;
  }
  // The slide's progress: -761 is out past the left edge, 0 is fully in.
  float X(SideMenu* m) { return m->gameObject().GetComponent<RectTransform>()->anchoredPosition.x; }

  testing_support::TestEngine engine;
  GameObject* canvas = nullptr;
};

TEST_F(MenusTest, ShowingASideMenuSlidesItInFromTheLeft) {
  SideMenu* menu = MakeMenu("Menu", true);
  EXPECT_FLOAT_EQ(X(menu), -761);
  engine->RunFor(0.25);
  // Half of the 0.5 s slide: -761 x 0.5 = -380.5. The tolerance of 1 leaves room for frame steps.
  EXPECT_NEAR(X(menu), -380.5f, 1.0f);  // linear
  engine->RunFor(0.3);
  EXPECT_FLOAT_EQ(X(menu), 0);
}

TEST_F(MenusTest, ShowingAMenuLeftHalfWayOutStartsAgainFromTheEdge) {
  SideMenu* menu = MakeMenu("Menu", true);
  engine->RunFor(0.6);
  menu->CloseWindow(nullptr);
  // Half of the slide-out, so the menu is hidden while its closing is still under way.
  engine->RunFor(0.25);
  menu->gameObject().SetActive(false);  // hidden half-way out
  menu->gameObject().SetActive(true);
  EXPECT_FLOAT_EQ(X(menu), -761);
  engine->RunFor(0.6);
  EXPECT_FLOAT_EQ(X(menu), 0);
  // 0.6 s is longer than a whole slide. Had the interrupted closing lived on, it would have hidden
  // the menu by now.
  EXPECT_TRUE(menu->gameObject().activeSelf());  // the old slide-out is gone
}

TEST_F(MenusTest, TheFollowUpRunsAfterTheSlideWhileTheMenuIsStillShown) {
  SideMenu* menu = MakeMenu("Menu", true);
  engine->RunFor(0.6);
  std::vector<bool> shown_during_follow_up;
  menu->CloseWindow([&] { shown_during_follow_up.push_back(menu->gameObject().activeSelf()); });
  engine->RunFor(0.25);
  EXPECT_TRUE(shown_during_follow_up.empty());
  engine->RunFor(0.3);
  // A single entry shows that the follow-up ran once, and its value that the menu was still active
  // then. The hiding checked next comes after it.
  EXPECT_EQ(shown_during_follow_up, std::vector<bool>{true});
  EXPECT_FALSE(menu->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(X(menu), -761);
}

TEST_F(MenusTest, ClosingWithoutAFollowUpOnlyHides) {
  SideMenu* menu = MakeMenu("Menu", true);
  engine->RunFor(0.6);
  menu->CloseWindow(nullptr);
  engine->RunFor(0.6);
  EXPECT_FALSE(menu->gameObject().activeSelf());
}

TEST_F(MenusTest, OpenSettingsOpensTheMenusSettingsOnlyAfterTheSlideOut) {
  SideMenu* main = MakeMenu("Main", true);
  SideMenu* settings = MakeMenu("Settings", false);
  GameObject* catcher = engine->CreateObject("Catcher", canvas);
  auto* ui = engine->CreateObject("MainMenu")->AddComponent<MainMenuUI>();
  ui->MainMenuWindow = &main->gameObject();
  ui->SettingsWindow = &settings->gameObject();
  ui->CloseWindowButton = catcher;
  engine->Step();  // the menu starts: it is the instance now
  ASSERT_EQ(MainMenuUI::Instance.get(), ui);
  engine->RunFor(0.6);

  main->OpenSettings();
  // Still inside the 0.5 s slide-out, so the settings must not be up yet.
  engine->RunFor(0.25);
  EXPECT_FALSE(settings->gameObject().activeSelf());
  engine->RunFor(0.3);
  EXPECT_FALSE(main->gameObject().activeSelf());
  EXPECT_TRUE(settings->gameObject().activeSelf());
  EXPECT_EQ(ui->CurrentMenu.get(), settings);
  // 0.55 s have passed since the call, which leaves the settings about 0.05 s of their own slide:
  // -761 + 761 x 0.1 is roughly -685.
  EXPECT_LT(X(settings), -600);  // it has just begun to slide in
  engine->RunFor(0.6);
  EXPECT_FLOAT_EQ(X(settings), 0);
}

TEST_F(MenusTest, OpenSettingsWithoutAMainMenuJustCloses) {
  SideMenu* main = MakeMenu("Main", true);
  engine->RunFor(0.6);
  // The follow-up has no main menu to ask for settings here; the slide-out must still finish and
  // hide the menu.
  ASSERT_FALSE(MainMenuUI::Instance);
  main->OpenSettings();
  engine->RunFor(0.6);
  EXPECT_FALSE(main->gameObject().activeSelf());
}

TEST_F(MenusTest, TheMainMenuOpensAndHidesItsSideMenuWithTheCatcher) {
  SideMenu* main = MakeMenu("Main", false);
  GameObject* catcher = engine->CreateObject("Catcher", canvas);
  catcher->SetActive(false);
  auto* ui = engine->CreateObject("MainMenu")->AddComponent<MainMenuUI>();
  ui->MainMenuWindow = &main->gameObject();
  ui->CloseWindowButton = catcher;
  ui->HideCurrentMenu();  // nothing opened yet: nothing happens
  ui->OpenMainMenu();
  EXPECT_TRUE(main->gameObject().activeSelf());
  EXPECT_TRUE(catcher->activeSelf());
  ui->HideCurrentMenu();
  // Hiding goes through the slide-out, so the side menu is inactive only after more than 0.5 s.
  engine->RunFor(0.6);
  EXPECT_FALSE(main->gameObject().activeSelf());
  EXPECT_FALSE(catcher->activeSelf());
  EXPECT_EQ(ui->CurrentMenu.get(), main);  // stays set after closing
}

TEST_F(MenusTest, ThePreviewTabsShowOneListAndDisableTheirOwnTab) {
  GameObject* emotions = engine->CreateObject("Emotions", canvas);
  GameObject* haircuts = engine->CreateObject("Haircuts", canvas);
  auto* emotion_tab = engine->CreateObject("EmotionTab", canvas)->AddComponent<platform::Button>();
  auto* haircut_tab = engine->CreateObject("HaircutTab", canvas)->AddComponent<platform::Button>();
  engine->lifecycle().BeginBuild();  // wired like a scene: fields before creation
  auto* tabs = engine->CreateObject("Tabs")->AddComponent<sculptora::AvatarPreviewButtonsController>();
  tabs->emotionsScroll = emotions;
  tabs->haircutsScroll = haircuts;
  tabs->emotionButton = emotion_tab;
  tabs->haircutsButton = haircut_tab;
  engine->lifecycle().EndBuild();

  // Both tabs are clicked in turn, so each list is seen to open and to close whichever one was up
  // at the start.
  haircut_tab->Click();
  EXPECT_TRUE(haircuts->activeSelf());
  EXPECT_FALSE(emotions->activeSelf());
  EXPECT_TRUE(emotion_tab->interactable);
  EXPECT_FALSE(haircut_tab->interactable);
  emotion_tab->Click();
  EXPECT_TRUE(emotions->activeSelf());
  EXPECT_FALSE(haircuts->activeSelf());
  EXPECT_FALSE(emotion_tab->interactable);
  EXPECT_TRUE(haircut_tab->interactable);
}

// Adds a camera 10 units from its target and at the same height, so a turn can be read straight
// off its position. Down and Drag each run one frame, which makes the angle of a drag predictable:
// speed x pixels / 60 degrees.
class OrbitTest : public MenusTest {
 protected:
  void SetUp() override {
    // The base goes first: it loads the empty scene that the target and camera are then created
    // in.
    MenusTest::SetUp();
    target = engine->CreateObject("Target");
    target->transform().SetPosition({0, 1, 0});
    camera = engine->CreateObject("Camera")->AddComponent<sculptora::CameraController>();
    camera->transform().SetPosition({0, 1, -10});
    camera->SetTarget(target);
    camera->_speedRotationX = 6;
    camera->_speedRotationY = 6;
  }
  // One frame of finger `finger` moving by `delta` pixels.
  void Drag(int finger, Vec2 delta) {
    // TouchMove takes a point, not a distance, so the finger's last point is kept here. Call Down
    // for a finger before dragging it.
    Vec2 p = positions[finger];
    engine->input().TouchMove(finger, p + delta);
    positions[finger] = p + delta;
    engine->Step();
  }
  void Down(int finger, Vec2 p) {
    positions[finger] = p;
    engine->input().TouchDown(finger, p);
    engine->Step();
  }
  Vec3 Position() { return camera->transform().position(); }

  GameObject* target = nullptr;
  sculptora::CameraController* camera = nullptr;
  std::map<int, Vec2> positions;
};

TEST_F(OrbitTest, AHorizontalDragTurnsTheCameraAboutTheWorldUpAxisThroughTheTarget) {
  Down(0, {500, 500});
  // 6 degrees per pixel per second x 900 pixels x 1/60 s = 90 degrees.
  Drag(0, {900, 0});
  Vec3 p = Position();
  // The offset from the target goes from (0, 0, -10) to (-10, 0, 0): a quarter turn at the same
  // distance and height.
  EXPECT_NEAR(p.x, -10, 1e-3);
  EXPECT_NEAR(p.y, 1, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-3);
  Vec3 f = camera->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-4);  // still facing the target
  EXPECT_EQ(sculptora::CameraController::Instance.get(), camera);
}

TEST_F(OrbitTest, AStillFingerOrASecondFingerAloneDoesNotMoveIt) {
  Down(0, {500, 500});
  engine->RunFrames(5);
  EXPECT_NEAR(Position().z, -10, 1e-5);
  Down(1, {800, 800});
  // Finger 0 is still down but at rest, so the movement of finger 1 must not be taken for a drag.
  Drag(1, {300, 200});
  EXPECT_NEAR(Position().z, -10, 1e-5);
  EXPECT_NEAR(Position().x, 0, 1e-5);
}

TEST_F(OrbitTest, WithoutVerticalSpeedOnlyTheVerticalAxisTurns) {
  camera->_speedRotationY = 0;
  Down(0, {500, 500});
  Drag(0, {300, 400});
  // The 400 vertical pixels count for nothing at speed 0. The 300 horizontal ones turn the camera
  // by 30 degrees, which keeps its height and its distance of 10.
  EXPECT_NEAR(Position().y, 1, 1e-4);
  EXPECT_NEAR(glm::length(Position() - Vec3(0, 1, 0)), 10, 1e-3);
}

TEST_F(OrbitTest, AVerticalDragTurnsAboutTheWorldLeftAxisNotTheCamerasOwn) {
  camera->_speedRotationX = 0;
  // Put the camera on the target's right side, facing it: its own side axis
  // is now the world's Z axis.
  camera->transform().SetPosition({10, 1, 0});
  camera->transform().LookAt({0, 1, 0});
  Down(0, {500, 500});
  Drag(0, {0, 900});  // 90 degrees about (-1, 0, 0)
  // A point on the X axis does not move when turned about the X axis.
  Vec3 p = Position();
  // Turning about the camera's own side axis, the world's Z here, would have carried it away from
  // this point.
  EXPECT_NEAR(p.x, 10, 1e-3);
  EXPECT_NEAR(p.y, 1, 1e-3);
  EXPECT_NEAR(p.z, 0, 1e-3);
  // A quarter turn about (-1, 0, 0) takes the up vector from (0, 1, 0) to (0, 0, -1).
  EXPECT_NEAR(camera->transform().up().z, -1, 1e-3);  // but it rolled with the turn
}

TEST_F(OrbitTest, AFingerThatComesDownOnTheUiDragsTheUiNotTheCamera) {
  // A button over the lower half of the screen.
  engine->screen().SetSize(1080, 1920);
  GameObject* panel = engine->CreateObject("Panel", canvas);
  // Centred at a height of 480 and 960 tall, the panel covers 0 to 960 from the bottom: a touch at
  // y 300 lands on it, one at 1500 does not.
  panel->AddComponent<RectTransform>()->Place({0.5f, 0}, {0, 480}, {1080, 960});
  panel->AddComponent<platform::Image>();
  panel->AddComponent<platform::Button>();
  // `turns` is the expected outcome. Only a touch that starts on the panel with `ignore` set
  // leaves the camera where it is.
  struct Case {
    bool ignore;
    Vec2 down;
    bool turns;
  } cases[] = {{false, {500, 300}, true}, {true, {500, 300}, false}, {true, {500, 1500}, true}};
  for (const Case& c : cases) {
    camera->ignoreTouchesOverUi = c.ignore;
    // Each case starts from the same place, so a turn left by the one before cannot count.
    camera->transform().SetPosition({0, 1, -10});
    camera->transform().LookAt({0, 1, 0});
    Down(0, c.down);
    Drag(0, {300, 0});
    // 300 pixels make 30 degrees, which moves x by 10 x sin 30 = 5, well past the limit of 1.
    EXPECT_EQ(std::abs(Position().x) > 1, c.turns) << c.ignore << " at " << c.down.y;
    // The finger is lifted so that the next case begins with a new touch, judged by where it comes
    // down.
    engine->input().TouchUp(0, positions[0]);
    engine->RunFrames(2);
  }
}

}  // namespace
