// The AR tracking component on the virtual clock: the feed opened and
// closed with the camera behaviour, the started notification, the device
// tracker's pose and floor hits, image targets and their statuses, and
// feeds that fail.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ar/ar_test_support.h"
#include "platform/ar/ar_camera.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/plane_finder.h"
#include "platform/ar/trackers.h"
#include "platform/ar/vision/pose_math.h"
#include "platform/ar/vision/test_room.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"

using platform::GameObject;
using platform::Vec2;
using platform::Vec3;
using namespace platform::ar;
using testing_support::TestEngine;

namespace {

// The feed is chosen through the ar.feed setting alone, so a test names its picture source before
// the engine is built and every other setting keeps its default.
platform::Settings Feed(const std::string& feed) {
  platform::Settings s;
  s.Set("ar.feed", feed);
  return s;
}

// Shared ground for the feed tests: an engine with an empty scene loaded, and no camera yet. A
// test calls MakeCamera when it is ready, which leaves it room to register callbacks or look at
// the session before any feed is open.
class ArRig : public ::testing::Test {
 protected:
  explicit ArRig(const std::string& feed = "test-room") : engine(Feed(feed)) {
    // Linked before any camera is made, because a behaviour with loadTargets looks for the target
    // database as it is enabled and the start fails without it.
    ar_testing::LinkBuiltAssets(engine.dataDir() / "streaming");
    engine->scenes().Register("AR", [](platform::Engine&) {});
    engine->scenes().LoadSceneNow("AR");
  }

  // The camera rig, its behaviour enabled (the feed opens) unless asked not to.
  GameObject* MakeCamera(bool load_targets = false, bool enabled = true) {
    // Built as a scene is: the hooks run once every field is set.
    engine->lifecycle().BeginBuild();
    camera = engine->CreateObject("ARCamera");
    auto* c = camera->AddComponent<platform::Camera>();
    c->isMain = true;
    behaviour = camera->AddComponent<ArCameraBehaviour>();
    behaviour->loadTargets = load_targets;
    // With `enabled` false the behaviour is already off when EndBuild runs the hooks, so the feed
    // stays closed until a test turns it on.
    behaviour->set_enabled(enabled);
    camera->AddComponent<VideoBackgroundBehaviour>();
    errors = camera->AddComponent<DefaultInitializationErrorHandler>();
    // The held-back hooks run here, so the feed opens inside this call with loadTargets already at
    // its final value.
    engine->lifecycle().EndBuild();
    return camera;
  }

  ArSession& session() { return ArSession::Of(*engine); }

  TestEngine engine;
  GameObject* camera = nullptr;
  ArCameraBehaviour* behaviour = nullptr;
  DefaultInitializationErrorHandler* errors = nullptr;
};

// The feed follows set_enabled within the call itself, which is why no frame runs between a switch
// and its check. Only the destroyed camera is given a frame before the session is looked at.
TEST_F(ArRig, TheCameraBehaviourOpensTheFeedAndClosesItWhenDisabledOrGone) {
  MakeCamera(false, false);
  engine->Step();
  EXPECT_FALSE(session().isOpen());
  behaviour->set_enabled(true);
  EXPECT_TRUE(session().isOpen());
  EXPECT_EQ(session().feed(), "test-room");
  EXPECT_TRUE(engine.Logged("AR: the feed test-room is open"));
  behaviour->set_enabled(false);
  EXPECT_FALSE(session().isOpen());
  EXPECT_TRUE(engine.Logged("AR: the feed test-room is closed"));
  behaviour->set_enabled(true);
  engine->Destroy(camera);
  engine->Step();
  EXPECT_FALSE(session().isOpen()) << "leaving the scene closes the feed";
}

// Callbacks change the list while it is being walked. At the first start a runs and removes
// itself, then b runs and removes c before c has had its turn, so the calls are a, b. At the
// second start only b is left, which gives a, b, b.
TEST_F(ArRig, TheStartedNotificationComesWithTheFirstFrameAndToleratesRemovalsWhileItRuns) {
  std::vector<std::string> calls;
  int a = 0, c = 0;
  // The id exists only once RegisterStartedCallback has returned, so the lambda takes `a` by
  // reference and reads it when it is called, not when it is made.
  a = session().RegisterStartedCallback([&] {
    calls.push_back("a");
    session().UnregisterStartedCallback(a);
  });
  // Here `c` is still 0. It gets its id two statements later, well before the first start calls
  // this lambda.
  session().RegisterStartedCallback([&] {
    calls.push_back("b");
    session().UnregisterStartedCallback(c);
  });
  c = session().RegisterStartedCallback([&] { calls.push_back("c"); });
  MakeCamera();
  engine->Step();
  EXPECT_FALSE(session().started()) << "not in the frame the scene starts in";
  engine->Step();
  EXPECT_TRUE(session().started());
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  engine->RunFrames(5);
  EXPECT_EQ(calls.size(), 2u) << "once per start";
  // Closing and opening again counts as a new start, and that start again needs two frames before
  // its notification.
  behaviour->set_enabled(false);
  behaviour->set_enabled(true);
  engine->RunFrames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b"}))
      << "a removed itself, b runs at the next start";
}

// The tracker can be had only once the session has started, and even then it stays idle without a
// pose until Start is called. Callers therefore have to check for null first and for an empty pose
// second.
TEST_F(ArRig, TheDeviceTrackerExistsOnlyAfterTheStartAndFollowsTheTestRoomsTruePose) {
  TrackerManager& trackers = TrackerManager::Instance(*engine);
  EXPECT_EQ(trackers.GetPositionalDeviceTracker(), nullptr);
  MakeCamera();
  engine->RunFrames(2);
  PositionalDeviceTracker* device = trackers.GetPositionalDeviceTracker();
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->IsActive());
  EXPECT_FALSE(device->cameraPose());
  ASSERT_TRUE(device->Start());
  engine->RunFor(1.0);
  auto pose = device->cameraPose();
  ASSERT_TRUE(pose);
  // The newest frame was due at a whole number of 1/30 s since the open.
  bool matches = false;
  // About one second has passed, so the newest frame should be near number 30. The exact number
  // depends on how engine frames fall against camera frames, hence five either side, but the
  // position must equal one of those true poses to within 0.01 mm.
  for (int i = 25; i <= 35; ++i) {
    Pose truth = vision::TestRoom::SwayPose(i / 30.0);
    matches = matches || (glm::length(truth.position - pose->position) < 1e-5f);
  }
  EXPECT_TRUE(matches);
  EXPECT_NEAR(pose->position.y, 1.4, 0.03) << "the phone is held 1.4 m up";
  // Compared exactly, since the camera object has to carry the very pose the tracker reports and
  // not one worked out separately.
  EXPECT_EQ(camera->transform().position(), pose->position) << "the AR camera is moved to the pose";
  // The lens is empty until the feed supplies it. Its width is that of the camera picture, 720,
  // and not the 1080 of the screen.
  ASSERT_TRUE(camera->GetComponent<platform::Camera>()->lens);
  EXPECT_EQ(camera->GetComponent<platform::Camera>()->lens->width, 720);
}

// Goes there and back: the tap becomes a point on the floor, and projecting that point through the
// same camera must land within half a pixel of the tap. An error in the pose, the lens or the
// aspect would pull the two apart.
TEST_F(ArRig, AFloorHitLiesOnTheFloorUnderTheTap) {
  MakeCamera();
  engine->RunFrames(2);
  TrackerManager::Instance(*engine).GetPositionalDeviceTracker()->Start();
  // The tracker needs frames after Start before there is a pose, and without a pose HitTestFloor
  // gives nothing.
  engine->RunFrames(3);
  auto* cam = camera->GetComponent<platform::Camera>();
  const float aspect = 1080.0f / 1920.0f;
  // Taps are in screen pixels with y counted upwards, as in the viewport. The first is the exact
  // centre of a 1080 x 1920 screen, and the other two lie well off it, where a wrong lens would
  // show.
  for (Vec2 tap : {Vec2(540, 960), Vec2(200, 300), Vec2(900, 1500)}) {
    auto hit = session().HitTestFloor(tap);
    ASSERT_TRUE(hit) << tap.x << "," << tap.y;
    EXPECT_FLOAT_EQ(hit->position.y, 0);
    // A hit carries the number of the start it was made in, and CreatePlaneAnchor compares that
    // number later.
    EXPECT_EQ(hit->generation, session().generation());
    Vec3 viewport = cam->WorldToViewportPoint(hit->position, aspect);
    EXPECT_NEAR(viewport.x * 1080, tap.x, 0.5);
    EXPECT_NEAR(viewport.y * 1920, tap.y, 0.5);
  }
}

// An anchor needs two things at once: a running tracker and a hit whose generation is the current
// one. Each refusal below breaks just one of them, so neither check can hide behind the other.
TEST_F(ArRig, AnchorsAreMadeFromThisStartsHitsOnly) {
  MakeCamera();
  engine->RunFrames(2);
  PositionalDeviceTracker* device = TrackerManager::Instance(*engine).GetPositionalDeviceTracker();
  auto hit = session().HitTestFloor({540, 960});
  EXPECT_FALSE(hit) << "no pose before the tracker runs";
  HitTestResult stale;
  // The generation is made current on purpose, so the stopped tracker is the one reason left to
  // refuse this hit.
  stale.generation = session().generation();
  EXPECT_EQ(device->CreatePlaneAnchor("a", stale), nullptr)
      << "refused while the tracker is stopped";
  device->Start();
  engine->RunFrames(2);
  hit = session().HitTestFloor({540, 960});
  ASSERT_TRUE(hit);
  GameObject* anchor = device->CreatePlaneAnchor("9c5b94b1-35ad-49bb-b118-8e8fc24abf80", *hit);
  ASSERT_NE(anchor, nullptr);
  // The caller's id becomes the object's name unchanged, so an anchor can be found again by that
  // id.
  EXPECT_EQ(anchor->name(), "9c5b94b1-35ad-49bb-b118-8e8fc24abf80");
  EXPECT_EQ(anchor->transform().position(), hit->position);
  // Now the tracker runs and only the generation is wrong, by one.
  stale.generation = session().generation() - 1;
  EXPECT_EQ(device->CreatePlaneAnchor("b", stale), nullptr)
      << "a hit of an earlier start is refused";
  // The two refused calls left nothing behind in the list.
  EXPECT_EQ(device->anchors().size(), 1u);
}

// One failed start has to show in four places: the session's error, the advice on the setting, the
// error log and the panel in the scene. Each feed gets a fresh engine, so no message or panel can
// carry over from the case before.
TEST(ArFeeds, FeedsThatCannotStartSayWhatFailedAndWhatToSet) {
  struct Case {
    std::string feed;
    bool load_targets;
    const char* reason;
  };
  // The reasons differ by what is wrong: an unknown kind of feed, a device that is absent or no
  // camera, and a video path that is missing, leaves the assets or names a file of another type.
  // None loads targets, so a target error cannot take the place of the feed's own.
  const Case cases[] = {
      {"banana", false, "the camera feed \"banana\" is not known"},
      {"camera:/dev/video99", false, "no camera at /dev/video99"},
      {"camera:/etc/passwd", false, "is not a camera device"},
      {"video:missing.mp4", false, "there is no video missing.mp4"},
      {"video:../../etc/passwd", false, "must lie inside the app's assets"},
      {"video:Quormel/Velcastrum.xml", false, "Quormel/Velcastrum.xml is not a video"},
  };
  for (const Case& c : cases) {
    TestEngine engine(Feed(c.feed));
    ar_testing::LinkBuiltAssets(engine.dataDir() / "streaming");
    engine->lifecycle().BeginBuild();
    GameObject* camera = engine->CreateObject("ARCamera");
    camera->AddComponent<platform::Camera>();
    auto* errors = camera->AddComponent<DefaultInitializationErrorHandler>();
    camera->AddComponent<ArCameraBehaviour>()->loadTargets = c.load_targets;
    engine->lifecycle().EndBuild();
    // A few frames pass, so a feed that wrongly counted as started would have had time to do so
    // before started() is checked.
    engine->RunFrames(3);
    ArSession& s = ArSession::Of(*engine);
    EXPECT_NE(s.initError().find(c.reason), std::string::npos) << c.feed << ": " << s.initError();
    EXPECT_NE(s.initError().find("set ar.feed to"), std::string::npos) << c.feed;
    EXPECT_FALSE(s.started()) << c.feed;
    EXPECT_TRUE(engine.Logged(platform::LogType::Error, c.reason)) << c.feed;
    EXPECT_EQ(errors->shownMessage(), s.initError()) << c.feed;
    GameObject* panel = engine->scenes().activeScene().FindRoot("ARInitError");
    ASSERT_NE(panel, nullptr) << c.feed;
    // The search skips the first character of the reason, so the panel may begin its sentence with
    // a capital: "no camera at" is looked for as "o camera at".
    EXPECT_NE(panel->Find("Panel/Message")->GetComponent<platform::Text>()->text.find(c.reason + 1),
              std::string::npos)
        << c.feed;
  }
}

// The same camera fails with loadTargets on and opens with it off, so broken targets do not take
// the ground plane down with them. No assets are linked here, which is what makes the database
// missing in the first round.
TEST(ArFeeds, MissingOrDamagedTargetsStopTheImageTargetSceneOnly) {
  for (bool damaged : {false, true}) {
    TestEngine engine(Feed("scripted"));
    if (damaged) {
      // This list is well-formed XML with the right root and version but no entries, so reading
      // gets past the syntax and stops at "no targets listed".
      engine->data().WriteAllText("Quormel/Velcastrum.xml",
                                  "<TargetDatabase version=\"1\"></TargetDatabase>");
      engine->data().WriteAllText("Quormel/Velcastrum.dat", "SCTD");
    }
    GameObject* camera = engine->CreateObject("ARCamera");
    camera->AddComponent<platform::Camera>();
    auto* behaviour = camera->AddComponent<ArCameraBehaviour>();
    // Outside a build the hooks do not wait for the fields, and loadTargets counts at the moment
    // of enabling. So the behaviour is switched off, given its field and switched on again.
    behaviour->set_enabled(false);
    behaviour->loadTargets = true;
    behaviour->set_enabled(true);
    ArSession& s = ArSession::Of(*engine);
    EXPECT_NE(s.initError().find("the image targets cannot be read"), std::string::npos)
        << s.initError();
    EXPECT_NE(s.initError().find(damaged ? "no targets listed" : "no target database"),
              std::string::npos)
        << s.initError();
    behaviour->set_enabled(false);
    behaviour->loadTargets = false;  // the ground plane needs no targets
    behaviour->set_enabled(true);
    // The earlier failure does not stick: an open that succeeds leaves the error text empty.
    EXPECT_EQ(s.initError(), "");
  }
}

// Frames are picked by engine time and not by how fast they decode, so after a given run the
// picture shown is known, and the pose can be looked up in the file that lists the true one for
// each frame.
TEST(ArFeeds, TheBundledVideoIsTimedOnTheEngineClockAndLoops) {
  TestEngine engine(Feed("video:ar/printed-card.mp4"));
  ar_testing::LinkBuiltAssets(engine.dataDir() / "streaming");
  GameObject* camera = engine->CreateObject("ARCamera");
  camera->AddComponent<platform::Camera>();
  camera->AddComponent<ArCameraBehaviour>();
  ArSession& s = ArSession::Of(*engine);
  engine->RunFrames(2);
  ASSERT_TRUE(s.started()) << s.initError();
  auto* device = TrackerManager::Instance(*engine).GetPositionalDeviceTracker();
  device->Start();
  engine->RunFor(1.0);
  // Frame 0 is there from the start and thirty more fall due within a second, which makes 31. One
  // either way allows for how the engine's frames line up with the video's.
  EXPECT_NEAR(static_cast<double>(s.framesProcessed()), 31, 1) << "30 frames a second";
  std::ifstream in(std::string(SCULPTORA_STREAMING_ASSETS) + "/ar/printed-card.json");
  auto truth = nlohmann::json::parse(in);
  auto pose_of = [&](int frame) {
    const auto& f = truth["frames"][static_cast<size_t>(frame)];
    return Vec3(f["position"][0].get<float>(), f["position"][1].get<float>(),
                f["position"][2].get<float>());
  };
  // Finds the video frame whose listed position equals p to within 0.01 mm. Without a match it
  // returns -1, which is far enough from 30 to fail the checks below.
  auto near_frame = [&](Vec3 p) {
    int best = -1;
    for (int i = 0; i < 360; ++i)
      if (glm::length(pose_of(i) - p) < 1e-5f) best = i;
    return best;
  };
  int at_one_second = near_frame(device->cameraPose()->position);
  EXPECT_NEAR(at_one_second, 30, 1);
  // 360 frames at 30 a second last 12 seconds, so this runs exactly one loop and should end on the
  // frame it began at, about number 30 again. The join may cost a frame, hence the wider margin of
  // 2.
  engine->RunFor(12.0);  // past the end: it starts again
  int after_loop = near_frame(device->cameraPose()->position);
  EXPECT_NEAR(after_loop, 30, 2);
  ASSERT_NE(s.picture(), nullptr);
  EXPECT_EQ(s.picture()->width(), 720);
  // The session holds the picture either way. It reaches the camera's background only through a
  // VideoBackgroundBehaviour, and this camera has none.
  EXPECT_EQ(camera->GetComponent<platform::Camera>()->backgroundTexture, nullptr)
      << "no video background behaviour on this camera";
}

TEST_F(ArRig, TheVideoBackgroundShowsTheNewestCameraPicture) {
  MakeCamera();
  engine->RunFrames(2);
  auto* cam = camera->GetComponent<platform::Camera>();
  ASSERT_NE(cam->backgroundTexture, nullptr);
  EXPECT_EQ(cam->backgroundTexture->height(), 1280);
  behaviour->set_enabled(false);
  // The background is brought up to date in a frame, so the closed feed's picture is gone only
  // after this step.
  engine->Step();
  EXPECT_EQ(cam->backgroundTexture, nullptr);
}

// ---- image targets -------------------------------------------------------------

class Recorder : public platform::ComponentBase<Recorder>, public TrackableEventHandler {
 public:
  std::vector<std::pair<TrackingStatus, TrackingStatus>> changes;
  // Stores each call as it comes, even one where both statuses are equal, so a test sees repeated
  // or needless reports as well.
  void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus next) override {
    changes.emplace_back(previous, next);
  }
};

// Better statuses pass at once, while worse ones must be seen three times running. This keeps
// content from flickering when a single picture is blurred or covered.
TEST(ImageTargetStatus, AWorseStatusIsReportedOnlyAfterItHeldForAFewFrames) {
  using S = TrackingStatus;
  struct Case {
    const char* what;
    std::vector<S> seen;
    std::vector<std::pair<S, S>> reported;
  };
  // In the "limited" case the third kLimited in a row is reported. The kNoPose after it is the
  // first of a new count, so it changes nothing yet. In the "lost frame or two" case the count
  // reaches 2 and kTracked ends it, so the loss is never reported.
  const Case cases[] = {
      {"found at once",
       {S::kDetected, S::kTracked, S::kTracked},
       {{S::kNoPose, S::kDetected}, {S::kDetected, S::kTracked}}},
      {"a lost frame or two change nothing",
       {S::kTracked, S::kNoPose, S::kNoPose, S::kTracked},
       {{S::kNoPose, S::kTracked}}},
      {"three lost frames lose it",
       {S::kTracked, S::kNoPose, S::kNoPose, S::kNoPose},
       {{S::kNoPose, S::kTracked}, {S::kTracked, S::kNoPose}}},
      {"limited the same way",
       {S::kTracked, S::kLimited, S::kLimited, S::kLimited, S::kNoPose},
       {{S::kNoPose, S::kTracked}, {S::kTracked, S::kLimited}}},
      {"found anew while followed stays tracked",
       {S::kTracked, S::kDetected},
       {{S::kNoPose, S::kTracked}}},
      {"a pose after limited is taken at once",
       {S::kLimited, S::kTracked},
       {{S::kNoPose, S::kLimited}, {S::kLimited, S::kTracked}}},
  };
  for (const Case& c : cases) {
    TestEngine engine;
    GameObject* o = engine->CreateObject("Target");
    auto* target = o->AddComponent<ImageTargetBehaviour>();
    auto* recorder = o->AddComponent<Recorder>();
    target->RegisterOnTrackableStatusChanged(recorder);
    // Each call stands for what one camera picture showed. Reports are made inside Observe, so
    // neither a session nor an engine frame is needed, and a new target starts from kNoPose.
    for (S s : c.seen) target->Observe(s);
    EXPECT_EQ(recorder->changes, c.reported) << c.what;
  }
}

TEST(ImageTargetStatus, HandlersAreHeldWeaklyAndMayGoWhileCalled) {
  TestEngine engine;
  GameObject* o = engine->CreateObject("Target");
  auto* target = o->AddComponent<ImageTargetBehaviour>();
  // The handler sits on an object of its own, so it can be destroyed while the target that calls
  // it lives on.
  GameObject* h = engine->CreateObject("Handler");
  auto* recorder = h->AddComponent<Recorder>();
  target->RegisterOnTrackableStatusChanged(recorder);
  EXPECT_EQ(target->handlerCount(), 1u);
  engine->Destroy(h);
  engine->Step();
  target->ReportStatus(TrackingStatus::kTracked);  // must not reach the destroyed handler
  EXPECT_EQ(target->handlerCount(), 0u);
}

class ImageTargets : public ArRig {
 protected:
  ImageTargets() : ArRig("test-room") {}
};

TEST_F(ImageTargets,
       EachTargetFirstReportsNoPoseThenThePostcardIsFoundAtTheOriginAndTheCameraMoves) {
  // The target exists before the camera opens the feed, so it is already listening when the
  // session starts and gets the first report.
  GameObject* postcard = engine->CreateObject("StudioPostcard");
  auto* target = postcard->AddComponent<ImageTargetBehaviour>();
  // This name ties the object to its entry in the target database, which has the same
  // "StudioPostcard".
  target->targetName = "StudioPostcard";
  auto* recorder = postcard->AddComponent<Recorder>();
  target->RegisterOnTrackableStatusChanged(recorder);
  MakeCamera(true);
  engine->RunFrames(2);
  ASSERT_TRUE(session().started()) << session().initError();
  ASSERT_GE(recorder->changes.size(), 2u);
  // The first report is no change at all, from kNoPose to kNoPose. It lets a handler put its
  // content into the hidden state before anything has been found.
  EXPECT_EQ(recorder->changes[0], std::make_pair(TrackingStatus::kNoPose, TrackingStatus::kNoPose));
  EXPECT_EQ(recorder->changes[1],
            std::make_pair(TrackingStatus::kNoPose, TrackingStatus::kDetected));
  engine->RunFor(0.5);
  EXPECT_EQ(target->CurrentStatus(), TrackingStatus::kTracked);
  EXPECT_LT(glm::length(postcard->transform().position()), 1e-4f)
      << "the first target seen is the origin";
  // The camera, seen from the card, is where the test room put it.
  auto pose = session().cameraPose();
  ASSERT_TRUE(pose);
  double best = 1e9;
  // The session does not tell which sway frame it used last, so the nearest of the first thirty,
  // one second's worth, is taken. Half a second of running ends near number 15, well inside them.
  for (int i = 0; i < 30; ++i)
    best = std::min(
        best, double(glm::length(vision::TestRoom::SwayPose(i / 30.0).position - pose->position)));
  EXPECT_LT(best, 0.016) << "within 1 % of the 1.6 m to the card";
}

// ---- the plane finder --------------------------------------------------------------

class PlaneFinder : public ArRig {
 protected:
  // The order matters: the camera opens the feed, two frames bring the start, and only then is
  // there a tracker to call Start on. The frames after that give it the pose that the floor hits
  // need.
  void SetUp() override {
    MakeCamera();
    engine->RunFrames(2);
    TrackerManager::Instance(*engine).GetPositionalDeviceTracker()->Start();
    engine->RunFrames(2);
    GameObject* o = engine->CreateObject("PlaneFinder");
    finder = o->AddComponent<PlaneFinderBehaviour>();
    // The event hands over a pointer, which is null when the ray missed. The result is copied
    // while the call lasts, and a miss is kept as an empty optional so that it still counts as an
    // event.
    finder->OnInteractiveHitTest.AddListener([this](const HitTestResult* r) {
      hits.push_back(r ? std::optional<HitTestResult>(*r) : std::nullopt);
    });
    GameObject* canvas = engine->CreateObject("Overlay");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<platform::RectTransform>()->Stretch();
    GameObject* button = engine->CreateObject("Button", canvas);
    // The button hangs from the top left corner. With y counted upwards on a screen 1920 high, the
    // tap at (200, 1720) in the cases below falls on it.
    button->AddComponent<platform::RectTransform>()->Place({0, 1}, {100, -100}, {200, 200});
    button->AddComponent<platform::Image>();
    button->AddComponent<platform::Button>();
  }
  // Each touch event gets a frame to itself, so a press and its release are never seen in the same
  // frame.
  void Finger(int id, const char* phase, Vec2 at) {
    std::string p = phase;
    if (p == "down") engine->input().TouchDown(id, at);
    if (p == "move") engine->input().TouchMove(id, at);
    if (p == "up") engine->input().TouchUp(id, at);
    engine->Step();
  }
  PlaneFinderBehaviour* finder = nullptr;
  std::vector<std::optional<HitTestResult>> hits;
};

TEST_F(PlaneFinder, OnlyALoneShortTouchOffTheControlsIsATap) {
  struct Step {
    int finger;
    const char* phase;
    Vec2 at;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    size_t taps;
  };
  // The wobble moves 6 and 4 pixels, about 7.2 in all, and still counts, while 100 pixels do not.
  // A drag that returns to its start is no tap either, so the travel counts and not the distance
  // at release. In the pinch neither finger moves: the second one alone spoils it.
  const Case cases[] = {
      {"a tap", {{0, "down", {540, 700}}, {0, "up", {540, 700}}}, 1},
      {"a tap that wobbles a little",
       {{0, "down", {540, 700}}, {0, "move", {546, 704}}, {0, "up", {546, 704}}},
       1},
      {"a drag", {{0, "down", {540, 700}}, {0, "move", {640, 700}}, {0, "up", {640, 700}}}, 0},
      {"a drag that comes back",
       {{0, "down", {540, 700}},
        {0, "move", {640, 700}},
        {0, "move", {540, 700}},
        {0, "up", {540, 700}}},
       0},
      {"a pinch",
       {{0, "down", {400, 700}},
        {1, "down", {700, 700}},
        {1, "up", {700, 700}},
        {0, "up", {400, 700}}},
       0},
      {"a tap on a control", {{0, "down", {200, 1720}}, {0, "up", {200, 1720}}}, 0},
  };
  for (const Case& c : cases) {
    hits.clear();
    for (const Step& s : c.steps) Finger(s.finger, s.phase, s.at);
    // Leaves time for a tap reported late, so that it counts against its own case and not the
    // next.
    engine->RunFrames(2);
    EXPECT_EQ(hits.size(), c.taps) << c.what;
  }
  Finger(0, "down", {540, 700});
  Finger(0, "up", {540, 700});
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_TRUE(hits[0]);
  EXPECT_FLOAT_EQ(hits[0]->position.y, 0);
  // Looking up, the ray misses the floor: the event carries null.
  hits.clear();
  session().InjectCameraPose({Vec3(0, 1.4f, 0), platform::math::Euler({-60, 0, 0})});
  engine->Step();
  // Tap is called directly, without a touch, so only the ray is tested. The point is near the top
  // of the screen, which tilts the ray up further still.
  finder->Tap({540, 1800});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FALSE(hits[0]);
}

// The camera object stays at the origin without rotation, so a world point is also a point in
// camera space and can be given to vision::Project as it is. The two projections must agree once
// the cropping is allowed for.
TEST(CameraLens, APictureFillsTheViewCroppedAndItsPixelsLandWhereTheLensPutsThem) {
  TestEngine engine;
  GameObject* o = engine->CreateObject("Camera");
  auto* cam = o->AddComponent<platform::Camera>();
  CameraIntrinsics k = vision::TestRoom::PhoneCamera();  // 720 x 1280: 9:16 like the screen
  cam->lens = platform::CameraLens{720,
                                   1280,
                                   static_cast<float>(k.fx),
                                   static_cast<float>(k.fy),
                                   static_cast<float>(k.cx),
                                   static_cast<float>(k.cy)};
  for (float aspect : {9.0f / 16.0f, 1.0f, 3.0f / 4.0f}) {
    for (Vec3 p : {Vec3(0.1f, 0.2f, 2.0f), Vec3(-0.3f, -0.1f, 1.0f)}) {
      cv::Point2d px;
      ASSERT_TRUE(vision::Project(k, p, px));
      Vec3 v = cam->WorldToViewportPoint(p, aspect);
      // The view shows the picture's middle part, scaled to cover it.
      float picture_aspect = 720.0f / 1280.0f;
      // The share of the picture that stays visible on each axis. For a square view the full width
      // shows and 0.5625 / 1 = 56 % of the height; for 3:4 it is 0.5625 / 0.75 = 75 % of the
      // height. At 9:16 nothing is cropped.
      float cover_x = aspect >= picture_aspect ? 1 : aspect / picture_aspect;
      float cover_y = aspect >= picture_aspect ? picture_aspect / aspect : 1;
      // Whole pixel coordinates name pixel centres, so half a pixel is added before dividing to
      // get a fraction of the picture from edge to edge.
      double u = (px.x + 0.5) / 720, t = (px.y + 0.5) / 1280;
      EXPECT_NEAR(v.x, 0.5 + (u - 0.5) / cover_x, 1e-4) << aspect;
      // Picture rows count downwards and the viewport's y upwards, hence the minus sign here and
      // the plus for x.
      EXPECT_NEAR(v.y, 0.5 - (t - 0.5) / cover_y, 1e-4) << aspect;
      Vec3 back = cam->ViewportToWorldPoint({v.x, v.y, p.z}, aspect);
      EXPECT_NEAR(glm::length(back - p), 0, 1e-4) << aspect;
    }
  }
}

}  // namespace

namespace {

// A real-time run recognises on a worker thread; what it found still
// arrives on the main thread, in a frame.
TEST(ArRealTime, RecognitionRunsBesideTheFrameLoopAndReportsOnTheMainThread) {
  // Declared before the engine, so it is destroyed after it and the folders outlast everything
  // that reads from them.
  testing_support::TempDir dir;
  ar_testing::LinkBuiltAssets(dir.path() / "streaming");
  platform::EngineOptions options;
  options.data_dir = dir.path() / "data";
  options.streaming_assets_dir = dir.path() / "streaming";
  options.clock = platform::FrameClock::Mode::kReal;
  options.log_to_stderr = false;
  options.settings.Set("ar.feed", "test-room");
  platform::Engine engine(std::move(options));
  engine.scenes().Register("AR", [](platform::Engine&) {});
  engine.scenes().LoadSceneNow("AR");
  GameObject* target = engine.CreateObject("StudioPostcard");
  target->AddComponent<ImageTargetBehaviour>()->targetName = "StudioPostcard";
  auto* recorder = target->AddComponent<Recorder>();
  target->GetComponent<ImageTargetBehaviour>()->RegisterOnTrackableStatusChanged(recorder);
  engine.lifecycle().BeginBuild();
  GameObject* camera = engine.CreateObject("ARCamera");
  camera->AddComponent<platform::Camera>();
  camera->AddComponent<ArCameraBehaviour>()->loadTargets = true;
  engine.lifecycle().EndBuild();
  // A fresh thread id names no thread, so the comparison below also fails if the callback was
  // never called.
  std::thread::id main_thread = std::this_thread::get_id(), called_on;
  ArSession::Of(engine).RegisterStartedCallback([&] { called_on = std::this_thread::get_id(); });
  // Frames at the loop's own pace until the card is found (a few seconds at most).
  for (int i = 0; i < 600 && target->GetComponent<ImageTargetBehaviour>()->CurrentStatus() !=
                                 TrackingStatus::kTracked;
       ++i) {
    // Waiting gives the worker real time to recognise the card. Without it the 600 frames could be
    // used up before a result came back.
    engine.time().WaitForNextFrame();
    engine.Step();
  }
  EXPECT_EQ(called_on, main_thread);
  EXPECT_EQ(target->GetComponent<ImageTargetBehaviour>()->CurrentStatus(),
            TrackingStatus::kTracked);
  EXPECT_FALSE(recorder->changes.empty());
  engine.Shutdown();  // stops the worker
  // Of returns a reference and so has to have a session to give, while Find may come back empty,
  // which is what shows that Shutdown took the session away.
  EXPECT_FALSE(ArSession::Find(engine));
}

}  // namespace
