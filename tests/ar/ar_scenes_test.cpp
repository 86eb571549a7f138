// The AR scenes with the app's figure holder carrying a sample figure (the
// robot avatar, or a scan from the local shop): placing on the floor, the
// gestures, image-target statuses, the overlay, the figure at its ordered
// size, and scenes whose camera or targets fail.
#include <gtest/gtest.h>

#include <fstream>

#include "account/api_controller.h"
#include "account/supported_devices.h"
#include "ar/actual_size.h"
#include "ar/ar_figure.h"
#include "ar/ar_test_support.h"
#include "ar/arui.h"
#include "ar/figure_gestures.h"
#include "ar/image_target_scene_controller.h"
#include "ar/image_trackable.h"
#include "ar/stage_once.h"
#include "avatar/avo_character.h"
#include "capture/recorder.h"
#include "content/avo_asset_bundle_loader.h"
#include "platform/animation/animator.h"
#include "platform/ar/ar_camera.h"
#include "platform/ar/ar_driver.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/plane_finder.h"
#include "platform/ar/trackers.h"
#include "platform/render/camera.h"
#include "shell/loading_canvas.h"

namespace {

using platform::GameObject;
using platform::Vec2;
using platform::Vec3;
using namespace platform::ar;
using sculptora::ARUI;

using ar_testing::SampleFigure;

// The fixture for the scene tests. Each test runs the app from the menu into an AR scene, then
// feeds it camera, hit and target events as driver lines and reads the result back from the
// holder, the overlay or the driver's state.
class ArScenes : public ar_testing::ArAppTest {
 protected:
  // The feed is fixed before the app starts, so a fixture that needs another one, such as a camera
  // that cannot open, passes it here.
  explicit ArScenes(const std::string& feed = "scripted") : ArAppTest("Desktop PC", feed) {}

  // From the menu into AR, as the menu's AR button does, with the robot
  // avatar or the scan "anna" in the holder.
  void Enter(bool plane, bool raw = false) {
    // The list decides whether this machine counts as supported: "Desktop PC" is the name the
    // constructor gives the base, so plane puts it on the list and the image-target case leaves
    // the list empty.
    sculptora::QuormelSupportedDevices::SetDevices(
        *engine, plane ? R"({"list":["Desktop PC"]})" : R"({"list":[]})");
    StartToMenuWith(raw ? SampleFigure::kScan : SampleFigure::kRobot);
    EnterAr(plane ? "ARScene_plane" : "ARScene");
    engine->RunFrames(3);
  }
  ArSession& Session() { return ArSession::Of(*engine); }
  // Looked up anew on each call, since a scene change brings another overlay and a kept pointer
  // would belong to the scene that was left.
  ARUI* Ui() { return engine->scenes().FindFirst<ARUI>(); }
  sculptora::StageOnce* Stage() { return engine->scenes().FindFirst<sculptora::StageOnce>(); }
  // Sends one line to the driver and expects an ok answer. A refusal is reported with the line
  // that caused it, and the test goes on. The raw answer is returned for callers that parse it.
  std::string Drive(const std::string& line) {
    std::string answer = driver.Handle(line);
    EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << line << " -> " << answer;
    return answer;
  }
  // The camera 1.4 m up on the +z side, looking down the room at 45 degrees.
  void StartWithCamera() {
    // The start comes before the pose. At 45 degrees from 1.4 m up, the middle of the view meets
    // the floor 1.4 m ahead, at z = 1.2 - 1.4 = -0.2, so the spots used in the tests lie in front
    // of the camera.
    Drive(R"({"cmd":"ar_event","event":"started"})");
    Drive(R"({"cmd":"ar_event","event":"camera","position":[0,1.4,1.2],"euler":[45,180,0]})");
    engine->RunFrames(2);
  }
  // Reports a floor hit at a point and runs one frame. to_string keeps six decimals, so 0.3f goes
  // out as 0.300000 and becomes the same float again when read; the exact position comparisons
  // depend on this.
  void Hit(Vec3 at) {
    Drive(R"({"cmd":"ar_event","event":"hit","position":[)" + std::to_string(at.x) + "," +
          std::to_string(at.y) + "," + std::to_string(at.z) + "]}");
    engine->Step();
  }
  // A tap through the driver; the path of what it landed on.
  std::string Tap(const std::string& path) {
    // An empty result means the tap landed on no named object, so comparing the result with the
    // path shows that the control itself was reached.
    auto answer = nlohmann::json::parse(Drive(R"({"cmd":"tap","path":")" + path + R"("})"));
    return answer["hit"].is_string() ? answer["hit"].get<std::string>() : "";
  }
  // In degrees. The value wraps at a full turn, so differences have to be brought back into range
  // before they are compared.
  float Yaw() { return platform::math::EulerAngles(Holder()->transform().rotation()).y; }
  // A path that finds no object counts as not shown. An object whose parent is switched off is not
  // shown either, which the object's own activeSelf would not tell.
  bool Shown(const char* path) {
    GameObject* o = driver.FindByPath(path);
    return o && o->activeInHierarchy();
  }
};

// ---- placing on the floor -----------------------------------------------------------

TEST_F(ArScenes, BeforeTheStartATapPlacesNothingAndTheStartHidesTheFigure) {
  // No "started" event is sent yet, so the first hit arrives while the scene has no tracker to
  // make an anchor with.
  Enter(true);
  EXPECT_TRUE(Holder()->activeSelf()) << "shown as the menu left it";
  Vec3 before = Holder()->transform().position();
  Hit({0.3f, 0, -0.2f});
  EXPECT_EQ(Holder()->transform().position(), before) << "no tracker yet: nothing placed";
  EXPECT_TRUE(Ui()->UIActive) << "the overlay is shown on every tap";
  StartWithCamera();
  EXPECT_FALSE(Holder()->activeSelf()) << "hidden until placed";
  EXPECT_TRUE(TrackerManager::Instance(*engine).GetPositionalDeviceTracker()->IsActive());
  EXPECT_TRUE(Session().isOpen());
  EXPECT_TRUE(engine->scenes().FindFirst<ArCameraBehaviour>()->enabled())
      << "the stage switched the camera on";
}

// The cases run one after another in the same scene. The four that must not place come first,
// because a placed figure stays active and would make each later "not placed" check fail.
TEST_F(ArScenes, AFloorHitPlacesTheFigureFacingTheCameraAndOnlyAHitDoes) {
  Enter(true);
  StartWithCamera();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool placed;
  };
  Vec3 spot(0.3f, 0, -0.4f);
  const Case cases[] = {
      {"a miss",
       [&] {
         Drive(R"({"cmd":"ar_event","event":"hit","miss":true})");
         engine->Step();
       },
       false},
      {"a hit with two fingers down",
       [&] {
         // Both fingers are down for a full frame before the hit arrives, so it meets a two-finger
         // gesture. They are lifted again so that the next case starts without touches.
         engine->input().TouchDown(0, {300, 900});
         engine->input().TouchDown(1, {700, 900});
         engine->Step();
         Drive(R"({"cmd":"ar_event","event":"hit","position":[0.3,0,-0.4]})");
         engine->input().TouchUp(0, {300, 900});
         engine->input().TouchUp(1, {700, 900});
         engine->RunFrames(2);
       },
       false},
      {"a hit of an earlier start, which the tracker refuses",
       [&] {
         // The result is built by hand and given straight to the stage, because it needs a
         // generation one behind the session's current one.
         HitTestResult stale;
         stale.position = spot;
         stale.generation = Session().generation() - 1;
         Stage()->OnInteractiveHit(&stale);
       },
       false},
      {"a tap on the overlay",
       [&] { Drive(R"({"cmd":"tap","path":"Canvas/BottomUiGameObjct/DanceButton"})"); }, false},
      {"a hit", [&] { Hit(spot); }, true},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(Holder()->activeSelf(), c.placed) << c.what;
  }
  EXPECT_EQ(Holder()->transform().position(), spot);
  Vec3 forward = Holder()->transform().forward();
  // The camera's height is dropped because the figure turns only about the vertical. Here the
  // direction is (-0.3, 0, 1.6) before it is normalized, and a dot product within 1e-4 of 1 allows
  // less than one degree of error.
  Vec3 to_camera = Vec3(0, 1.4f, 1.2f) - spot;
  to_camera.y = 0;
  EXPECT_NEAR(forward.y, 0, 1e-5);
  EXPECT_NEAR(glm::dot(forward, glm::normalize(to_camera)), 1, 1e-4) << "facing the camera";
  // The refused cases left no anchor behind either: the one anchor belongs to the last hit.
  EXPECT_EQ(TrackerManager::Instance(*engine).GetPositionalDeviceTracker()->anchors().size(), 1u);
}

TEST_F(ArScenes, ATapOnTheFloorPlacesWhereTheFingerWasAndAnotherMovesItKeepingItsScale) {
  Enter(true);
  StartWithCamera();
  // Down and up at the same pixel make a tap. The point on the floor is worked out from the camera
  // pose here, not given by the test as in Hit.
  Drive(R"({"cmd":"touch","finger":0,"phase":"down","x":540,"y":1100})");
  Drive(R"({"cmd":"touch","finger":0,"phase":"up","x":540,"y":1100})");
  engine->RunFrames(3);
  ASSERT_TRUE(Holder()->activeSelf());
  Vec3 first = Holder()->transform().position();
  EXPECT_FLOAT_EQ(first.y, 0);
  // A scale other than 1, so that a second placement that reset it would be noticed.
  Holder()->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
  Drive(R"({"cmd":"touch","finger":0,"phase":"down","x":300,"y":900})");
  Drive(R"({"cmd":"touch","finger":0,"phase":"up","x":300,"y":900})");
  engine->RunFrames(3);
  EXPECT_GT(glm::length(Holder()->transform().position() - first), 0.1f) << "moved";
  EXPECT_EQ(Holder()->transform().localScale(), Vec3(0.5f)) << "kept its scale";
  auto state = nlohmann::json::parse(Drive(R"({"cmd":"ar"})"));
  // A second placement adds an anchor and leaves the first one in the list.
  EXPECT_EQ(state["anchors"].size(), 2u);
  // 32 hexadecimal digits and four hyphens make the 36 characters.
  EXPECT_EQ(state["anchors"][0]["name"].get<std::string>().size(), 36u) << "named by a GUID";
}

TEST_F(ArScenes, RightAboveTheFigureTheCameraLeavesItsHeading) {
  Enter(true);
  StartWithCamera();
  Hit({0, 0, 0});
  // The first hit turned the figure towards the camera on the +z side, which is a yaw of 0.
  // Setting 30 makes a kept heading differ from a recomputed one.
  Holder()->transform().SetRotation(platform::math::Euler({0, 30, 0}));
  // The camera now stands exactly over the spot, so the horizontal offset from figure to camera is
  // zero and gives no direction to face. The frame that follows lets the pose take effect before
  // the hit.
  Drive(R"({"cmd":"ar_event","event":"camera","position":[0,1.4,0],"euler":[90,0,0]})");
  engine->Step();
  Hit({0, 0, 0});
  EXPECT_NEAR(Yaw(), 30, 1e-3);
}

// ---- gestures -----------------------------------------------------------------------

TEST_F(ArScenes, OneFingerTurnsAtFiftyDegreesASecondWhateverItsSpeedAndNotWhenMovingUp) {
  Enter(true);
  StartWithCamera();
  Hit({0, 0, -0.5f});
  struct Case {
    const char* what;
    Vec2 step;  // pixels per frame
    float degrees_after_30_frames;
  };
  // The turn depends on time and direction, not on pixels: 30 frames of 1/60 s are half a second,
  // and 50 degrees a second gives 25. Moving 2 or 80 pixels a frame must therefore end at the same
  // angle.
  const Case cases[] = {{"straight up", {0, 12}, 0},
                        {"slowly right", {2, 0}, 25},
                        {"fast right", {80, 0}, 25},
                        {"fast left", {-80, 0}, -25}};
  for (const Case& c : cases) {
    float before = Yaw();
    Vec2 p(100, 700);
    engine->input().TouchDown(0, p);
    // The touch gets a frame of its own, so the first move is measured from a known position.
    engine->Step();
    for (int i = 0; i < 30; ++i) {
      p += c.step;
      engine->input().TouchMove(0, p);
      engine->Step();
    }
    engine->input().TouchUp(0, p);
    engine->Step();
    // The remainder lies between -180 and 180, so a turn across the wrap still reads correctly:
    // from 350 to 15 the plain difference is -335, and the remainder is 25.
    float turned = std::remainder(Yaw() - before, 360.0f);
    EXPECT_NEAR(turned, c.degrees_after_30_frames, 0.05) << c.what;
  }
}

TEST_F(ArScenes, AHeldPinchKeepsScalingByTheSameFractionAndLiftingAFingerStopsIt) {
  Enter(true);
  StartWithCamera();
  Hit({0, 0, -0.5f});
  engine->input().TouchDown(0, {200, 900});
  engine->input().TouchDown(1, {880, 900});
  engine->Step();
  // The gap between the fingers shrinks from 680 to 400 pixels and then stays there, so any later
  // scaling comes from the held pinch, not from movement.
  engine->input().TouchMove(0, {340, 900});
  engine->input().TouchMove(1, {740, 900});
  engine->Step();
  // While two fingers are down the stage takes no hits, so a pinch cannot also place the figure.
  EXPECT_FALSE(Stage()->CanStage);
  auto scale = [&] { return Holder()->transform().localScale().x; };
  float s0 = scale();
  engine->RunFor(0.5);
  float s1 = scale();
  engine->RunFor(0.5);
  float s2 = scale();
  EXPECT_LT(s1, s0) << "pinched together: smaller";
  // Equal ratios mean that each frame multiplies the scale instead of subtracting from it. If the
  // first half second took 1 to 0.8, the second must reach 0.64; a steady subtraction would give
  // 0.6 and a ratio of 0.75.
  EXPECT_NEAR(s2 / s1, s1 / s0, 1e-3) << "the same fraction each half second, fingers held still";
  engine->input().TouchUp(1, {740, 900});
  // The lift is processed before s3 is read, so the comparison covers only time with one finger
  // down.
  engine->Step();
  float s3 = scale();
  engine->RunFor(0.5);
  EXPECT_FLOAT_EQ(scale(), s3) << "one finger up: the size stays";
  EXPECT_TRUE(Stage()->CanStage);
  // The stored pinch distance is cleared as well, so the next pinch does not start from this one's
  // value.
  EXPECT_EQ(Stage()->distance, 0);
}

TEST_F(ArScenes, APinchAtEightFramesASecondNeverScalesToNothing) {
  Enter(false);
  Drive(R"({"cmd":"ar_event","event":"started"})");
  Drive(
      R"({"cmd":"ar_event","event":"status","target":"StudioPostcard","status":"TRACKED","position":[0,0,0]})");
  engine->RunFrames(2);
  ASSERT_TRUE(Holder()->activeSelf());
  // Each frame now lasts an eighth of a second. Scaling grows with the frame time, so long frames
  // are where one factor could reach zero or below, and a figure at zero could never be scaled up
  // again by multiplying.
  engine->time().set_virtualStep(0.125);
  engine->input().TouchDown(0, {100, 900});
  engine->input().TouchDown(1, {1000, 900});
  engine->Step();
  // 1,600 px of pinch in one frame: 1 - 0.05 x 160 x 0.125 is 0.
  engine->input().TouchMove(0, {540, 900});
  engine->input().TouchMove(1, {540, 900});
  engine->Step();
  float s = Holder()->transform().localScale().x;
  EXPECT_GT(s, 0.0f);
  // The figure starts at scale 1, so after one frame its scale is that frame's factor, which is
  // held at or above the lower limit for a single frame. The small tolerance allows for float
  // rounding.
  EXPECT_GE(s, sculptora::kMinFrameScaleFactor - 1e-6f);
  engine->RunFor(30);  // held for half a minute
  // The limit per frame alone would still let 240 frames shrink the figure towards zero; a second
  // limit on the scale itself stops it, and the held pinch ends exactly there.
  EXPECT_GE(Holder()->transform().localScale().x, sculptora::kMinScale);
  EXPECT_EQ(Holder()->transform().localScale(), Vec3(sculptora::kMinScale)) << "every axis alike";
}

TEST_F(ArScenes, GesturesChangeNothingWhileTheFigureIsHidden) {
  Enter(false);
  Drive(R"({"cmd":"ar_event","event":"started"})");
  engine->RunFrames(2);
  ASSERT_FALSE(Holder()->activeSelf()) << "each target first reports no pose";
  // The whole matrix is compared, so a change of position, rotation or scale would show. The
  // fingers below both close in and tilt, which covers pinching and turning together.
  auto before = Holder()->transform().localMatrix();
  engine->input().TouchDown(0, {200, 900});
  engine->input().TouchDown(1, {880, 900});
  engine->Step();
  engine->input().TouchMove(0, {400, 900});
  engine->input().TouchMove(1, {680, 950});
  engine->RunFrames(20);
  EXPECT_EQ(Holder()->transform().localMatrix(), before);
}

// ---- image targets -----------------------------------------------------------------

TEST_F(ArScenes, StatusChangesShowMoveAndHideTheFigureAndOnlyATrackedLossIsLogged) {
  Enter(false);
  Drive(R"({"cmd":"ar_event","event":"started"})");
  engine->RunFrames(2);
  // One status event and what must follow from it. The position is sent and checked only where the
  // figure is to be shown.
  struct Step {
    const char* target;
    const char* status;
    Vec3 at;
    bool shown;
    const char* line;  // the log line it writes, if any
  };
  // The order matters, since each row starts from the statuses the rows before it left. NO_POSE
  // logs a loss after TRACKED but not after DETECTED, so the same event appears with and without a
  // line. Near the end the postcard's loss hides the figure although the sheet is still tracked,
  // and the sheet's next status brings it back.
  const Step steps[] = {
      {"StudioPostcard", "DETECTED", {0, 0, 0}, true, "Trackable StudioPostcard found"},
      {"StudioPostcard", "NO_POSE", {}, false, nullptr},  // from detected: no " lost"
      {"StudioPostcard", "TRACKED", {0, 0, 0}, true, "Trackable StudioPostcard found"},
      {"StudioPostcard", "LIMITED", {}, false, nullptr},  // limited hides, silently
      {"StudioPostcard", "TRACKED", {0, 0, 0}, true, "Trackable StudioPostcard found"},
      {"StudioPostcard", "NO_POSE", {}, false, "Trackable StudioPostcard lost"},
      {"StudioPostcard", "TRACKED", {0, 0, 0}, true, "Trackable StudioPostcard found"},
      {"StudioSheet",
       "TRACKED",
       {0.5f, 0, 0.2f},
       true,
       "Trackable StudioSheet found"},  // moves the figure
      {"StudioPostcard",
       "NO_POSE",
       {},
       false,
       "Trackable StudioPostcard lost"},  // either loss hides
      {"StudioSheet", "EXTENDED_TRACKED", {0.5f, 0, 0.2f}, true, "Trackable StudioSheet found"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.target) + " " + s.status);
    // Reading the log takes out what was written so far, so the read after the event holds only
    // this step's lines.
    driver.Handle(R"({"cmd":"log"})");
    std::string pose =
        s.shown ? R"(,"position":[)" + std::to_string(s.at.x) + ",0," + std::to_string(s.at.z) + "]"
                : "";
    Drive(std::string(R"({"cmd":"ar_event","event":"status","target":")") + s.target +
          R"(","status":")" + s.status + "\"" + pose + "}");
    engine->Step();
    EXPECT_EQ(Holder()->activeSelf(), s.shown);
    EXPECT_EQ(Shown("Canvas/RecordButton"), s.shown) << "the overlay follows";
    if (s.shown) {
      EXPECT_LT(glm::length(Holder()->transform().position() - s.at), 1e-5f);
    }
    auto lines = nlohmann::json::parse(driver.Handle(R"({"cmd":"log"})"))["lines"];
    int trackable_lines = 0;
    for (const auto& l : lines) {
      std::string text = l["text"];
      // Matches only at the start of the text, so other messages logged in the same frame are
      // passed over.
      if (text.rfind("Trackable ", 0) == 0) {
        ++trackable_lines;
        EXPECT_EQ(text, s.line ? s.line : "(none)");
      }
    }
    // The loop above checks the wording of lines that exist; this count also catches a line that
    // is absent or written twice.
    EXPECT_EQ(trackable_lines, s.line ? 1 : 0);
  }
}

// ---- the overlay -------------------------------------------------------------------

TEST_F(ArScenes, RepeatedInitButtonsLeaveOneHandlerAndATapSetsOneTrigger) {
  Enter(false);
  // Five more calls must not add handlers: with several on a button, one tap would set the
  // animator's trigger several times.
  for (int i = 0; i < 5; ++i) Ui()->InitButtons();
  EXPECT_EQ(Ui()->DanceButton->onClick.listenerCount(), 1u);
  EXPECT_EQ(Ui()->IdleButton->onClick.listenerCount(), 1u);
  EXPECT_EQ(Ui()->JumpButton->onClick.listenerCount(), 1u);
  EXPECT_TRUE(Shown("Canvas/BottomUiGameObjct") && Shown("Canvas/PanelPhotoVideo") &&
              Shown("Canvas/RecordButton"));
  auto* animator = AvatarAnimator();
  ASSERT_NE(animator, nullptr);
  Drive(R"({"cmd":"tap","path":"Canvas/BottomUiGameObjct/DanceButton"})");
  // Right after the tap the animator may still be fading, with Dance as the next state and not yet
  // the current one, so either is accepted.
  EXPECT_TRUE(animator->currentStateName() == "Dance" || animator->nextStateName() == "Dance");
  engine->RunFor(0.5);  // past the cross-fade
  EXPECT_EQ(animator->currentStateName(), "Dance");
  Ui()->HideButton();
  EXPECT_FALSE(Shown("Canvas/BottomUiGameObjct") || Shown("Canvas/PanelPhotoVideo") ||
               Shown("Canvas/RecordButton"));
  EXPECT_FALSE(Ui()->UIActive);
}

TEST_F(ArScenes, AScanShowsOnlyTheRecordControl) {
  Enter(false, true);
  // No start or target event has been sent, so it is this call that has to choose the controls for
  // a scan.
  Ui()->InitButtons();
  EXPECT_TRUE(Shown("Canvas/RecordButton"));
  EXPECT_FALSE(Shown("Canvas/BottomUiGameObjct"));
  EXPECT_FALSE(Shown("Canvas/PanelPhotoVideo"));
  EXPECT_TRUE(Ui()->UIActive);
}

TEST_F(ArScenes, TheBackButtonAndTheBackKeyBothLeaveTheFigureAtScaleOne) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "the Back key" : "the back button");
    if (key) {
      // The second pass goes on from the menu the first pass returned to. Enter would start the
      // app again, so only the scene is entered; the empty device list is still in force.
      EnterAr("ARScene");
      engine->RunFrames(3);
    } else {
      Enter(false);
    }
    // Set before the start event hides the figure, so that both the scale and the visibility have
    // something to be restored from on the way out.
    Holder()->transform().SetLocalScale({0.25f, 0.25f, 0.25f});
    Drive(R"({"cmd":"ar_event","event":"started"})");
    engine->RunFrames(2);
    ASSERT_FALSE(Holder()->activeSelf()) << "hidden until a card is found";
    if (key)
      PressBack();
    else
      Drive(R"({"cmd":"tap","path":"Canvas/BackToMenuButton"})");
    ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 120));
    engine->RunFrames(2);
    EXPECT_EQ(Holder()->transform().localScale(), Vec3(1));
    EXPECT_FALSE(Session().isOpen()) << "leaving AR closes the feed";
    EXPECT_TRUE(Holder()->activeSelf()) << "the menu gets its figure back, though AR hid it";
  }
}

TEST_F(ArScenes, NoARPleaseSwitchesTheCameraMachineryOff) {
  Enter(false);
  GameObject* o = engine->CreateObject("NoAR");
  o->AddComponent<sculptora::NoARPlease>();
  engine->RunFrames(2);
  GameObject* rig = engine->scenes().activeScene().FindRoot("ARCamera");
  EXPECT_FALSE(rig->GetComponent<ArCameraBehaviour>()->enabled());
  EXPECT_FALSE(rig->GetComponent<VideoBackgroundBehaviour>()->enabled());
  EXPECT_FALSE(rig->GetComponent<DefaultInitializationErrorHandler>()->enabled());
  // With the video background off nothing from the camera fills the view, so the camera clears to
  // the skybox.
  EXPECT_EQ(rig->GetComponent<platform::Camera>()->clearFlags, platform::CameraClear::kSkybox);
  EXPECT_FALSE(Session().isOpen());
}

// ---- the capture controls -----------------------------------------------------------

TEST_F(ArScenes, TheCaptureControlsAreTheRecordersAndTapsOnThemNeverMoveTheFigure) {
  Enter(true);
  StartWithCamera();
  const Vec3 spot(0.3f, 0, -0.4f);
  Hit(spot);
  auto* recorder = engine->scenes().FindFirst<sculptora::Recorder>();
  ASSERT_NE(recorder, nullptr);
  // The overlay and the recorder must share one button object; otherwise hiding the overlay's
  // would leave the recorder's on screen.
  EXPECT_EQ(Ui()->Record.get(), &recorder->RecordButton->gameObject());
  ASSERT_TRUE(Shown("Canvas/RecordButton") && Shown("Canvas/PanelPhotoVideo"));
  struct Case {
    const char* path;
    bool recording;  // after the tap
  };
  // The toggles end on video, so the first tap on the record button starts a recording and the
  // second stops it. The same button gives true and then false, which makes the order of the rows
  // part of the test.
  const Case cases[] = {{"Canvas/PanelPhotoVideo/VideoToogle", false},
                        {"Canvas/PanelPhotoVideo/PhotoToogle", false},
                        {"Canvas/PanelPhotoVideo/VideoToogle", false},
                        {"Canvas/RecordButton", true},
                        {"Canvas/RecordButton", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Tap(c.path), c.path) << "the tap reaches the control";
    engine->RunFrames(2);
    EXPECT_EQ(recorder->IsRecording, c.recording);
    EXPECT_EQ(Holder()->transform().position(), spot) << "and not the floor";
  }
  EXPECT_EQ(recorder->State, sculptora::CurrentState::Video);
  // The finished video opens the share panel, over the view.
  ASSERT_TRUE(engine.StepUntil([&] { return Shown("Canvas/SharePanel"); }, 300));
  // The panel's own surface is tapped first and must not close it, because the Back button is
  // reached through the open panel; Back then closes it.
  for (const char* path : {"Canvas/SharePanel", "Canvas/SharePanel/Back"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Tap(path), path);
    engine->RunFrames(2);
    EXPECT_EQ(Holder()->transform().position(), spot);
  }
  EXPECT_FALSE(Shown("Canvas/SharePanel"));
  // Still the single anchor from the first hit, so none of the taps passed through to the floor,
  // not even at the same spot.
  EXPECT_EQ(TrackerManager::Instance(*engine).GetPositionalDeviceTracker()->anchors().size(), 1u);
}

TEST_F(ArScenes, LosingTheCardWhileRecordingKeepsTheRecordButtonUntilTheVideoStops) {
  Enter(false);
  Drive(R"({"cmd":"ar_event","event":"started"})");
  engine->RunFrames(2);
  Drive(
      R"({"cmd":"ar_event","event":"status","target":"StudioPostcard","status":"TRACKED","position":[0,0,0]})");
  engine->RunFrames(2);
  auto* recorder = engine->scenes().FindFirst<sculptora::Recorder>();
  // Video is chosen first so that the record button starts a recording that goes on until it is
  // tapped again.
  Drive(R"({"cmd":"tap","path":"Canvas/PanelPhotoVideo/VideoToogle"})");
  Drive(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  ASSERT_TRUE(recorder->IsRecording);
  Drive(R"({"cmd":"ar_event","event":"status","target":"StudioPostcard","status":"NO_POSE"})");
  engine->RunFrames(2);
  EXPECT_FALSE(Holder()->activeSelf());
  EXPECT_FALSE(Shown("Canvas/BottomUiGameObjct") || Shown("Canvas/PanelPhotoVideo"));
  EXPECT_TRUE(Shown("Canvas/RecordButton")) << "the way to stop stays";
  // The recording runs on for a while with no card in view, so it is the tap that ends it, not the
  // loss.
  engine->RunFrames(30);
  Drive(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  engine->RunFrames(2);
  EXPECT_FALSE(recorder->IsRecording);
  EXPECT_FALSE(Shown("Canvas/RecordButton")) << "stopped, and still no card: hidden";
  ASSERT_TRUE(engine.StepUntil([&] { return Shown("Canvas/SharePanel"); }, 300))
      << "the video is offered";
  // Found again: the whole overlay is back.
  Drive(
      R"({"cmd":"ar_event","event":"status","target":"StudioPostcard","status":"TRACKED","position":[0,0,0]})");
  engine->RunFrames(2);
  EXPECT_TRUE(Shown("Canvas/RecordButton") && Shown("Canvas/PanelPhotoVideo"));
}

TEST_F(ArScenes, PrintTheCardOpensOnlyWebAddresses) {
  Enter(false);
  auto* link = driver.FindByPath("Canvas/PrintTheCard")->GetComponent<sculptora::ArLink>();
  ASSERT_NE(link, nullptr);
  EXPECT_NE(link->LinkToClick.find("/print-card/"), std::string::npos);
  // Replaces the configured address with a fixed one, so the exact address opened can be compared.
  link->LinkToClick = "https://shop.test/print-card/";
  Drive(R"({"cmd":"tap","path":"Canvas/PrintTheCard"})");
  ASSERT_EQ(link->opened().size(), 1u);
  EXPECT_EQ(link->opened()[0], "https://shop.test/print-card/");
  // Other schemes, a bare path, and web addresses holding a space or a quote. The count of opened
  // addresses stays at the one from the tap.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://x.test/a b",
                          "ftp://x.test/", "/usr/bin/xterm", "https://x.test/\"; rm -rf ~"}) {
    link->LinkToClick = bad;
    link->Open();
    EXPECT_EQ(link->opened().size(), 1u) << bad;
  }
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "only web addresses are opened"));
}

TEST(ArLinkOpener, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  // Declared before the engine and so destroyed after it, since the engine's folders lie inside.
  testing_support::TempDir dir;
  const auto script = dir.path() / "opener.sh";
  {
    // The script writes the number of its arguments and the first one to a file. The inner block
    // closes the stream, so the script is complete on disk before it is run.
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (dir.path() / "opened.txt").string()
      << "\"\n";
  }
  // A file made through a stream is not executable; without this the opener could not be started.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::EngineOptions options;
  options.data_dir = dir.path() / "data";
  options.streaming_assets_dir = dir.path();
  options.clock = platform::FrameClock::Mode::kReal;
  options.log_to_stderr = false;
  options.settings.Set("ar.url_opener", script.string());
  platform::Engine engine(std::move(options));
  auto* link = engine.CreateObject("Link")->AddComponent<sculptora::ArLink>();
  // Holds characters a shell would act on, such as the ampersand, semicolon, dollar sign and
  // backticks, but no space or quote, which the link refuses.
  const std::string url = "https://shop.test/card?a=1&b=$(touch%20x);c=`id`";
  link->LinkToClick = url;
  link->Open();
  // The opener runs as a process of its own, so its output file can be read only once it has
  // finished.
  link->WaitForOpeners();
  std::string text;
  std::ifstream in(dir.path() / "opened.txt");
  std::getline(in, text);
  // "1" is the argument count: the address arrived whole, neither split nor changed.
  EXPECT_EQ(text, "1|" + url);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
  engine.Shutdown();
}

// ---- the figure at its ordered size --------------------------------------------------

TEST_F(ArScenes, ActualSizeStandsATwentyCentimetreOrderTwentyCentimetresTallUntilAPinch) {
  Enter(true, true);  // the shop's catalogue orders "anna" at 20 cm
  StartWithCamera();
  EXPECT_FALSE(Shown("Canvas/ActualSize")) << "offered once the figure stands";
  Hit({0, 0, -0.5f});
  ASSERT_TRUE(Shown("Canvas/ActualSize"));
  Drive(R"({"cmd":"tap","path":"Canvas/ActualSize"})");
  auto* actual = engine->scenes().FindFirst<sculptora::ActualSize>();
  ASSERT_TRUE(actual->on());
  auto bounds = sculptora::FigureBounds(*Holder());
  ASSERT_TRUE(bounds);
  // The bounds are in the holder's own space, so they become metres only after multiplying by its
  // world scale.
  float height = (bounds->max.y - bounds->min.y) * Holder()->transform().lossyScale().y;
  EXPECT_NEAR(height, 0.20, 0.002) << "0.20 m, within 1 %";
  EXPECT_EQ(driver.FindByPath("Canvas/ActualSize/Label")->GetComponent<platform::Text>()->text,
            "Actual size: 20 cm");
  engine->input().TouchDown(0, {300, 900});
  engine->input().TouchDown(1, {700, 900});
  engine->Step();
  // The gap grows from 400 to 500 pixels, a spread, so the figure must end larger than the ordered
  // size.
  engine->input().TouchMove(1, {800, 900});
  engine->RunFrames(3);
  EXPECT_FALSE(actual->on()) << "a pinch leaves the mode";
  // The unscaled bounds from before the pinch still hold, so they are multiplied by the new scale.
  // Reading x is enough because pinching scales the axes alike.
  EXPECT_GT(Holder()->transform().localScale().x * (bounds->max.y - bounds->min.y), 0.2f)
      << "spread: larger";
}

// What the holder carries when the floor scene opens, none with an
// ordered print.
enum class Carried { kScanWithoutAnOrder, kRobot, kRobotPickedAfterAScan };

// These names become part of the test names, where googletest accepts no spaces or punctuation.
// The switch has no default, so a compiler can warn about a new value without a name.
const char* NameOf(Carried c) {
  switch (c) {
    case Carried::kScanWithoutAnOrder: return "AScanWithoutAnOrder";
    case Carried::kRobot: return "TheRobot";
    case Carried::kRobotPickedAfterAScan: return "TheRobotPickedAfterAScan";
  }
  return "";
}
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Carried; failures then show the name instead of a raw value.
void PrintTo(Carried c, std::ostream* os) { *os << NameOf(c); }

class WithoutAnOrder : public ArScenes, public testing::WithParamInterface<Carried> {};

TEST_P(WithoutAnOrder, TheFigureIsNotOfferedActualSize) {
  // Does the steps of Enter by hand, because the catalogue has to be changed before the app starts
  // and the robot picked before AR opens.
  sculptora::QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Desktop PC"]})");
  switch (GetParam()) {
    case Carried::kScanWithoutAnOrder: {
      // The shop's catalogue without the print height.
      const auto file = ContentFile("catalogues/anonymous.json");
      auto catalogue = nlohmann::json::parse(*platform::ReadFileBytes(file));
      for (auto& m : catalogue["personModels"]) m.erase("print_height_cm");
      // The temporary stream is closed at the end of this statement, so the catalogue is fully
      // written before the app reads it.
      std::ofstream(file) << catalogue.dump();
      StartToMenuWith(SampleFigure::kScan);
      break;
    }
    case Carried::kRobot: StartToMenuWith(SampleFigure::kRobot); break;
    case Carried::kRobotPickedAfterAScan:
      // The holder keeps the scan's name and identifier.
      StartToMenuWith(SampleFigure::kScan);
      sculptora::AvoAssetBundleLoader::Instance->LoadFirsttimeDefaultModel("Robot");
      ASSERT_TRUE(RunUntil([&] { return LoadsSettled(); }));
      // These two checks confirm the case is really set up: the model is no longer a scan, yet the
      // scan's identifier is still there. An offer based on the identifier alone would wrongly
      // appear here.
      ASSERT_FALSE(holder().IsCurrentModelAreRaw);
      ASSERT_EQ(holder().scan_id, "10571");
      break;
  }
  EnterAr("ARScene_plane");
  engine->RunFrames(3);
  StartWithCamera();
  Hit({0, 0, -0.5f});
  // The button is offered only for a standing figure, so this shows that its absence comes from
  // the missing order and not from an unplaced figure.
  ASSERT_TRUE(Holder()->activeSelf());
  EXPECT_FALSE(Shown("Canvas/ActualSize"));
}

INSTANTIATE_TEST_SUITE_P(Figures, WithoutAnOrder,
                         testing::Values(Carried::kScanWithoutAnOrder, Carried::kRobot,
                                         Carried::kRobotPickedAfterAScan),
                         [](const testing::TestParamInfo<Carried>& info) {
                           return std::string(NameOf(info.param));
                         });

// ---- scenes whose camera or targets fail ----------------------------------------------

class FailingAr : public ArScenes {
 protected:
  explicit FailingAr(const std::string& feed) : ArScenes(feed) {}
  // Checks that the session's error contains the reason, that AR did not start and that the error
  // panel is up, then leaves by the back button. The scene is gone afterwards, so this has to be a
  // test's last step.
  void ExpectErrorAndAWayBack(const char* reason) {
    auto state = nlohmann::json::parse(Drive(R"({"cmd":"ar"})"));
    EXPECT_NE(state["error"].get<std::string>().find(reason), std::string::npos) << state["error"];
    EXPECT_FALSE(state["started"]);
    ASSERT_TRUE(Shown("ARInitError/Panel"));
    EXPECT_TRUE(Shown("Canvas/BackToMenuButton")) << "the way back stays";
    Drive(R"({"cmd":"tap","path":"Canvas/BackToMenuButton"})");
    ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 120));
  }
};

class NoCamera : public FailingAr {
 protected:
  // TEST_F builds its fixture without arguments, so each failing feed gets a small class that
  // passes it on. This one depends on the machine having no such device.
  NoCamera() : FailingAr("camera:/dev/video99") {}
};

TEST_F(NoCamera, TheGroundPlaneSaysThereIsNoCameraAndBackStillWorks) {
  Enter(true);
  ExpectErrorAndAWayBack("no camera at /dev/video99");
}

class NotAVideo : public FailingAr {
 protected:
  // The file exists, as it is the image-target database, so the failure comes from its content and
  // not from a missing file.
  NotAVideo() : FailingAr("video:Quormel/Velcastrum.dat") {}
};

TEST_F(NotAVideo, TheImageTargetSceneSaysTheFileIsNoVideo) {
  Enter(false);
  ExpectErrorAndAWayBack("Quormel/Velcastrum.dat is not a video");
}

TEST_F(ArScenes, ADamagedDatabaseStopsTheImageTargetSceneButNotTheGroundPlane) {
  // The persistent copy (as the wrapper extracts it) is read first.
  auto dat = engine->streamingAssets().ReadAllBytes("Quormel/Velcastrum.dat");
  ASSERT_TRUE(dat);
  (*dat)[dat->size() / 2] ^= 0x5a;
  // One byte in the middle was changed by XOR with a non-zero value, so it surely differs while
  // the length stays the same, and only the checksum can tell.
  engine->data().WriteAllBytes("Quormel/Velcastrum.dat", *dat);
  // The description is copied unchanged next to it, so the altered byte is the only difference in
  // the pair.
  engine->data().WriteAllBytes("Quormel/Velcastrum.xml",
                               *engine->streamingAssets().ReadAllBytes("Quormel/Velcastrum.xml"));
  Enter(false);
  auto state = nlohmann::json::parse(Drive(R"({"cmd":"ar"})"));
  EXPECT_NE(state["error"].get<std::string>().find("checksum mismatch"), std::string::npos)
      << state["error"];
  EXPECT_TRUE(Shown("ARInitError/Panel"));
  Drive(R"({"cmd":"tap","path":"Canvas/BackToMenuButton"})");
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 120));
  // With the device now on the list, the wrapper scene leads on to the ground plane instead of the
  // image targets.
  sculptora::QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Desktop PC"]})");
  sculptora::LoadingCanvas::Instance->LoadScene("QuormelSceneWraper", false);
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == "ARScene_plane"; }, 120));
  engine->RunFrames(3);
  // The damaged copy is still in the data folder, so a ground plane that loaded the database would
  // report the same error again.
  EXPECT_EQ(Session().initError(), "") << "the ground plane needs no targets";
  EXPECT_FALSE(Shown("ARInitError/Panel"));
}

}  // namespace
