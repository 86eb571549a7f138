// Walking on the virtual clock: the figure holder by the on-screen stick
// (Player3DMovement), a character by the keyboard (CharacterMovement), and
// the camera turned by the mouse (LookCamera).
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "avatar/avo_character.h"
#include "avatar/character_movement.h"
#include "avatar/look_camera.h"
#include "avatar/player_3d_movement.h"
#include "avatar/walk_follow_camera.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "scenes/walk_controls.h"

using platform::GameObject;
using platform::Key;
using platform::Vec2;
using platform::Vec3;
using sculptora::AvoCharacter;
using sculptora::Player3DMovement;

namespace {

// The box is 1 thick and its centre sits 0.5 below the given point, so its top face is level with
// that point. A caller passes the spot where the feet should rest: under {0, 0, 0} the box spans y
// from -1 to 0.
void AddFloor(platform::Engine& engine, Vec3 under) {
  auto* floor = engine.CreateObject("Floor")->AddComponent<platform::BoxCollider>();
  floor->set_size({400, 1, 400});
  floor->set_center(under + Vec3(0, -0.5f, 0));
}

// A stick on a canvas, held by one finger at a value.
class Stick {
 public:
  // Builds the whole control: a stretched canvas, and in it a 400 x 400 area with the joystick on
  // it. Hold counts on that size, since its 200 is half of the 400.
  explicit Stick(platform::Engine& engine) : engine_(engine) {
    GameObject* canvas = engine.CreateObject("WalkControls");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<platform::RectTransform>()->Stretch();
    GameObject* area = engine.CreateObject("Stick", canvas);
    area->AddComponent<platform::RectTransform>()->Place({0, 0}, {250, 250}, {400, 400});
    area->AddComponent<platform::Image>();
    stick_ = area->AddComponent<platform::Joystick>();
  }
  platform::Joystick* joystick() const { return stick_; }
  // Turns a stick value into a screen point: the centre plus the value times 200 canvas units,
  // scaled to pixels. A value of {0.05, 0} lands 10 canvas units right of the centre. The first
  // call puts the finger down there; later calls slide the same finger, so a test can change
  // direction without letting go.
  void Hold(Vec2 value) {
    platform::UiFrame f = engine_.ui().FrameOf(stick_->gameObject());
    const Vec2 at = f.ScreenCenter() + value * (200.0f * f.scale);
    if (down_) {
      engine_.input().TouchMove(kFinger, at);
    } else {
      engine_.input().TouchDown(kFinger, at);
      down_ = true;
    }
    // Two frames pass before the caller goes on, so a start position read after Hold is taken with
    // the push already in effect and not at the moment of the touch.
    engine_.Step();
    engine_.Step();
  }
  // Does nothing, and runs no frame, when no finger is down, so a test may call it without a Hold
  // before it. After a real release the next Hold is a fresh press.
  void Release() {
    if (!down_) return;
    engine_.input().TouchUp(kFinger, engine_.ui().FrameOf(stick_->gameObject()).ScreenCenter());
    down_ = false;
    engine_.Step();
  }

 private:
  // Down, move and up must carry the same finger number, or the move and the release would belong
  // to another touch.
  static constexpr int kFinger = 3;
  platform::Engine& engine_;
  platform::Joystick* stick_ = nullptr;
  bool down_ = false;
};

// Runs the app up to the menu, then lays a floor under the figure holder and adds a stick. The
// walker itself is not added here: most tests call StartWalker, while the test of the delay adds
// it on its own so that it can look at the time before the body exists.
class WalkerTest : public testing_support::AppTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(engine.dataDir() / "streaming" / "avatars");
    // The model is put in place before StartToMenu runs the app. Without an overwrite option
    // copy_file throws when the target exists, so the data folder must not hold a robot.glb yet.
    std::filesystem::copy_file(
        std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "avatars" / "robot.glb",
        engine.dataDir() / "streaming" / "avatars" / "robot.glb");
    StartToMenu();
    ASSERT_TRUE(AvoCharacter::Instance);
    holder().FindAnimationController();
    // Laid at the height where the holder stands after the start, so the later checks can compare
    // with that height.
    AddFloor(*engine, holder().transform().position());
    stick = std::make_unique<Stick>(*engine);
  }
  AvoCharacter& holder() { return *AvoCharacter::Instance; }
  // Null until AddWalkingComponent has run, and null again once DeleteRbAndMover has taken effect.
  Player3DMovement* Walker() { return holder().gameObject().GetComponent<Player3DMovement>(); }
  // Adds the walker as the figure holder does, and waits out its delay.
  void StartWalker() {
    holder().AddWalkingComponent();
    holder().RigidBodyKinematicStatus(true);
    // The walker's body appears only after its delay; the extra 0.1 s puts the check past that
    // moment and not on its edge.
    engine->RunFor(Player3DMovement::kActivationDelay + 0.1);
    ASSERT_TRUE(Walker()->rb);
    engine->RunFor(0.5);  // settled on the floor
  }
  platform::Animator* Controller() { return holder().avoAnimationController.get(); }
  // Drops the height, so that settling or small bounces on the floor do not count as distance
  // walked.
  Vec3 Ground(Vec3 v) { return {v.x, 0, v.z}; }

  std::unique_ptr<Stick> stick;
};

TEST_F(WalkerTest, NothingMovesForTheFirstSecondAndAHalf) {
  stick->Hold({1, 0});
  const Vec3 start = holder().transform().position();
  holder().AddWalkingComponent();
  engine->RunFor(1.45);
  EXPECT_FALSE(Walker()->rb);
  EXPECT_EQ(holder().transform().position(), start);
  EXPECT_FALSE(holder().gameObject().GetComponent<platform::Rigidbody>());
  engine->RunFor(0.6);
  auto* body = holder().gameObject().GetComponent<platform::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Walker()->rb.get(), body);
  EXPECT_FALSE(body->isKinematic());
  EXPECT_FLOAT_EQ(body->mass(), 10);
  EXPECT_EQ(body->collisionDetectionMode(), platform::CollisionDetectionMode::kContinuousDynamic);
  EXPECT_GT(holder().transform().position().x, start.x + 0.5f);
  // The fixture never hands the stick to the walker, so this shows that the walker found it by
  // itself.
  EXPECT_EQ(Walker()->joystick.get(), stick->joystick());
}

// Stick x maps to world x and stick y to world z. A push of 0.05 must cover the same 4.5 units in
// a second as a full one, so only the direction of the stick counts, not how far it is pushed. The
// cases follow each other without a release, which also covers turning while walking.
TEST_F(WalkerTest, AnyPushWalksAtFullSpeedAlongTheWorldAxesFacingThatWay) {
  StartWalker();
  struct Case {
    Vec2 stick;
    Vec3 direction;
  };
  // Each component of a unit vector at 45 degrees, about 0.707. The expected directions must have
  // length 1, because the dot products below are read as cosines: above 0.999 means within about
  // 2.6 degrees.
  const float diagonal = std::sqrt(0.5f);
  for (const Case& c : {Case{{0.05f, 0}, {1, 0, 0}}, Case{{1, 0}, {1, 0, 0}},
                        Case{{0.7f, 0.7f}, {diagonal, 0, diagonal}}, Case{{0, -1}, {0, 0, -1}}}) {
    SCOPED_TRACE(testing::Message() << "stick " << c.stick.x << ", " << c.stick.y);
    stick->Hold(c.stick);
    const Vec3 from = holder().transform().position();
    engine->RunFor(1.0);
    const Vec3 moved = Ground(holder().transform().position() - from);
    EXPECT_NEAR(glm::length(moved), 4.5f, 0.1f);
    EXPECT_GT(glm::dot(glm::normalize(moved), c.direction), 0.999f);
    EXPECT_GT(glm::dot(holder().transform().forward(), c.direction), 0.999f);
    EXPECT_EQ(Walker()->rb->constraints(), Player3DMovement::kWalkingLocks);
    EXPECT_TRUE(Controller()->GetBool("Walk"));
  }
  stick->Release();
  // Gives the figure time to stop before the resting place is noted; the half second after that
  // must then show no drift.
  engine->RunFor(0.2);
  const Vec3 resting = holder().transform().position();
  engine->RunFor(0.5);
  EXPECT_LT(glm::length(Ground(holder().transform().position() - resting)), 0.01f);
  EXPECT_EQ(Walker()->rb->constraints(), Player3DMovement::kRestingLocks);
  EXPECT_FALSE(Controller()->GetBool("Walk"));
}

// A walker that moved a fixed distance per frame would go almost five times as far at 144 frames a
// second as at 30.
TEST_F(WalkerTest, TheSpeedIsTheSameAtAnyFrameRate) {
  StartWalker();
  for (double fps : {30.0, 60.0, 144.0}) {
    SCOPED_TRACE(testing::Message() << fps << " frames a second");
    engine->time().set_virtualStep(1.0 / fps);
    stick->Hold({1, 0});
    engine->RunFor(0.2);
    const Vec3 from = holder().transform().position();
    const double start = engine->time().time();
    engine->RunFor(2.0);
    // RunFor advances in frames, so the time that really passed is measured and divided by,
    // instead of taking the 2 seconds as exact.
    const double seconds = engine->time().time() - start;
    EXPECT_NEAR(glm::length(Ground(holder().transform().position() - from)) / seconds, 4.5, 0.05);
    stick->Release();
  }
  engine->time().set_virtualStep(0);
}

// Checks both directions: a resting walker would clear the flag and a moving one would set it, so
// the flag is first set by hand with the stick at rest, then cleared by hand with the stick held.
// In both cases it must keep the value given here, while the figure still moves.
TEST_F(WalkerTest, ARawFigureWalksWithoutTouchingTheAvatarsWalk) {
  StartWalker();
  holder().IsCurrentModelAreRaw = true;
  Controller()->SetBool("Walk", true);
  stick->Release();
  engine->RunFor(0.3);
  EXPECT_TRUE(Controller()->GetBool("Walk"));  // left as it was
  Controller()->SetBool("Walk", false);
  stick->Hold({0, 1});
  engine->RunFor(0.3);
  EXPECT_FALSE(Controller()->GetBool("Walk"));
  EXPECT_GT(holder().transform().position().z, 0.5f);
}

TEST_F(WalkerTest, WithoutAnAnimationControllerTheWalkerStillWalks) {
  StartWalker();
  holder().avoAnimationController = nullptr;
  stick->Hold({-1, 0});
  const Vec3 from = holder().transform().position();
  engine->RunFor(1.0);
  // The walk goes towards -x, so the start minus the end gives a positive distance.
  EXPECT_NEAR(from.x - holder().transform().position().x, 4.5f, 0.1f);
}

// The avatar brings no collider: the walker gives the holder a capsule with
// its body, so it stands on the floor, off while a scanned figure is shown;
// the game's clean-up takes both.
TEST_F(WalkerTest, TheAvatarStandsOnTheWalkersCapsuleWhichGoesWithIt) {
  // A collider brought by the avatar could hold it up too, and the checks below would then say
  // nothing about the walker's capsule.
  ASSERT_TRUE(holder().gameObject().GetComponentsInChildren<platform::Collider>().empty());
  const float ground = holder().transform().position().y;
  StartWalker();
  const auto capsules = holder().gameObject().GetComponents<platform::CapsuleCollider>();
  ASSERT_EQ(capsules.size(), 1u);
  engine->RunFor(1.0);
  EXPECT_NEAR(holder().transform().position().y, ground, 0.05f);
  // While a scanned figure is shown (it brings capsules of its own), off.
  holder().IsCurrentModelAreRaw = true;
  engine->Step();
  EXPECT_FALSE(capsules[0]->enabled());
  holder().IsCurrentModelAreRaw = false;
  engine->Step();
  EXPECT_TRUE(capsules[0]->enabled());
  // From here on the pointers in the capsules list must not be used, as their components are being
  // removed; the last check asks the object for its colliders again.
  holder().DeleteRbAndMover();
  engine->Step();
  EXPECT_FALSE(Walker());
  EXPECT_FALSE(holder().gameObject().GetComponent<platform::Rigidbody>());
  EXPECT_TRUE(holder().gameObject().GetComponents<platform::CapsuleCollider>().empty());
}

// The menus' cameras keep the walking figure framed: they and the point they
// turn about move with it.
TEST_F(WalkerTest, TheCameraAndItsTurningPointMoveWithTheWalkingFigure) {
  StartWalker();
  GameObject* pivot = engine->CreateObject("OrbitTarget");
  pivot->transform().SetPosition(holder().transform().position() + Vec3(0, 0.9f, 0));
  GameObject* camera = engine->CreateObject("Camera");
  camera->transform().SetPosition(holder().transform().position() + Vec3(0, 1, -6));
  camera->AddComponent<sculptora::WalkFollowCamera>()->orbitTarget = pivot;
  // One frame lets the follower take up its starting state before the offsets are noted. Both
  // offsets are relative to the holder, and they are what must be unchanged at the end.
  engine->Step();
  const Vec3 offset = camera->transform().position() - holder().transform().position();
  const Vec3 pivot_offset = pivot->transform().position() - holder().transform().position();
  const float camera_x = camera->transform().position().x;
  stick->Hold({1, 0});
  engine->RunFor(1.0);
  stick->Release();
  EXPECT_GT(camera->transform().position().x - camera_x, 4.0f);
  // This is a jump, not a walk: the camera and the pivot have to follow it within a single frame,
  // to within 0.001, and not only keep up with small steps.
  holder().SetUpOnDefaultPosition();  // put back, as the menu does
  engine->Step();
  for (const Vec3& d :
       {camera->transform().position() - holder().transform().position() - offset,
        pivot->transform().position() - holder().transform().position() - pivot_offset})
    EXPECT_LT(glm::length(d), 1e-3f);
}

// A walker on its own, in a run with no figure holder at all.
TEST(LoneWalker, WalksAndSetsNoWalk) {
  testing_support::TestEngine engine;
  testing_support::LoadEmptyScene(*engine);
  AddFloor(*engine, {0, 0, 0});
  Stick stick(*engine);
  GameObject* walker = engine->CreateObject("Walker");
  auto* capsule = walker->AddComponent<platform::CapsuleCollider>();
  capsule->set_height(1.6f);
  // Half of the 1.6 height, so the capsule's lower end is at the object's origin and a standing
  // walker has y = 0.
  capsule->set_center({0, 0.8f, 0});
  walker->AddComponent<Player3DMovement>();
  // Outlasts the walker's delay, so the one second with the stick held is walking time from its
  // start. The distance is counted from the origin and includes the two frames inside Hold, hence
  // the wider tolerance of 0.2.
  engine->RunFor(2.0);
  stick.Hold({0, 1});
  engine->RunFor(1.0);
  EXPECT_NEAR(walker->transform().position().z, 4.5f, 0.2f);
  EXPECT_NEAR(walker->transform().position().y, 0, 0.05f);
}

// The walking controls' floor holds a walker where no environment is shown
// and steps aside for the ground of one that is.
TEST(WalkingFloor, HoldsTheWalkerUntilAnEnvironmentIsShown) {
  testing_support::TestEngine engine;
  testing_support::LoadEmptyScene(*engine);
  bool environment_shown = false;
  // The floor asks this callback about the environment, so changing the captured flag is all the
  // test does to make it step aside.
  sculptora::scenes::BuildInvisibleFloor(*engine, {0, 0, 0}, [&] { return environment_shown; });
  GameObject* walker = engine->CreateObject("Walker");
  walker->AddComponent<Player3DMovement>();
  // Long enough for the delay to pass and for the body to fall noticeably if the floor did not
  // hold it. The walker is given no collider here and must still rest at height 0.
  engine->RunFor(2.5);
  ASSERT_TRUE(walker->GetComponent<platform::Rigidbody>());
  EXPECT_NEAR(walker->transform().position().y, 0, 0.05f);
  environment_shown = true;
  engine->RunFor(1.0);
  EXPECT_LT(walker->transform().position().y, -1.0f);
}

// ---- the keyboard --------------------------------------------------------------------------

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    AddFloor(*engine, {0, 0, 0});
    character = engine->CreateObject("Character");
    auto* controller = character->AddComponent<platform::CharacterController>();
    controller->set_height(1.8f);
    controller->set_radius(0.3f);
    // Half of the 1.8 height puts the controller's lower end at the object's origin, so y is 0
    // when it stands on the floor.
    controller->set_center({0, 0.9f, 0});
    movement = character->AddComponent<sculptora::CharacterMovement>();
    engine->RunFor(0.5);  // on the ground
  }
  Vec3 At() { return character->transform().position(); }
  void Hold(std::initializer_list<Key> keys) {
    for (Key k : keys) engine->input().KeyDown(k);
  }
  void Let(std::initializer_list<Key> keys) {
    for (Key k : keys) engine->input().KeyUp(k);
    // Lets the release take effect, so that the next measurement does not begin with the last keys
    // still acting.
    engine->RunFrames(2);
  }
  // How far one second of holding the keys goes, over the ground.
  Vec3 SecondOf(std::initializer_list<Key> keys) {
    Hold(keys);
    // The frame in which the keys go down is left out of the measured second.
    engine->Step();
    const Vec3 from = At();
    engine->RunFor(1.0);
    const Vec3 moved = At() - from;
    Let(keys);
    return {moved.x, 0, moved.z};
  }

  testing_support::TestEngine engine;
  GameObject* character = nullptr;
  sculptora::CharacterMovement* movement = nullptr;
};

// Walking is 7 units a second and shift makes it 14. The keys are not blended: W with A must give
// x = 0, where a mix would drift to the left, and S with D likewise goes straight back.
TEST_F(KeyboardTest, TheFirstHeldKeyOfWSADWalksThatWayAndShiftDoubles) {
  struct Case {
    const char* keys;
    // Refers to an array that it does not own. Written inside the braces of the local table, those
    // arrays live as long as the table; assigning a braced list to this field later would leave it
    // dangling.
    std::initializer_list<Key> held;
    Vec3 expected;
  };
  // The character faces +Z; its left is -X.
  const Case cases[] = {
      {"w", {Key::kW}, {0, 0, 7}},
      {"s", {Key::kS}, {0, 0, -7}},
      {"a", {Key::kA}, {-7, 0, 0}},
      {"d", {Key::kD}, {7, 0, 0}},
      {"w+a: forward only", {Key::kW, Key::kA}, {0, 0, 7}},
      {"s+d: back only", {Key::kS, Key::kD}, {0, 0, -7}},
      {"shift+w", {Key::kLeftShift, Key::kW}, {0, 0, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Vec3 moved = SecondOf(c.held);
    EXPECT_NEAR(moved.x, c.expected.x, 0.25f);
    EXPECT_NEAR(moved.z, c.expected.z, 0.25f);
  }
}

// Each key is tried in a jump of its own, and the start is noted only after three frames, when the
// character is off the ground. Movement is then judged over the ground alone, since the height
// changes in any case.
TEST_F(KeyboardTest, InTheAirOnlyWActsAndSpaceDoesNotJumpAgain) {
  engine->input().PressKey(Key::kSpace);
  engine->RunFrames(3);
  EXPECT_GT(At().y, 0.05f);
  EXPECT_GT(movement->moveDirection().y, 0);
  struct Case {
    Key key;
    bool moves;
  };
  for (const Case& c :
       {Case{Key::kS, false}, Case{Key::kA, false}, Case{Key::kD, false}, Case{Key::kW, true}}) {
    SCOPED_TRACE(platform::KeyName(c.key));
    // Back up in the air for each key.
    engine->RunFor(1.0);
    engine->input().PressKey(Key::kSpace);
    engine->RunFrames(3);
    const Vec3 from = At();
    // A second jump would push the vertical speed up again, so a lower value ten frames later
    // shows that the space key was ignored.
    const float rising = movement->moveDirection().y;
    engine->input().KeyDown(c.key);
    engine->input().PressKey(Key::kSpace);  // a second jump in the air does nothing
    engine->RunFrames(10);
    engine->input().KeyUp(c.key);
    engine->Step();
    const Vec3 moved = At() - from;
    EXPECT_EQ(glm::length(Vec2(moved.x, moved.z)) > 0.3f, c.moves);
    EXPECT_LT(movement->moveDirection().y, rising);  // falling back, not jumping again
    if (c.moves) {
      EXPECT_GT(moved.z, 0.3f);
    }
  }
}

TEST_F(KeyboardTest, FallingSpeedsUpToGravityAndNoFurther) {
  character->transform().SetPosition({50, 200, 50});  // off the floor's edge, high up
  float fastest = 0;
  for (int frame = 0; frame < 240; ++frame) {
    const float before = At().y;
    engine->Step();
    // Speed is the height lost in the frame divided by the frame's length; the largest one must
    // come out at 15. The check below holds the stored speed to the same limit in each frame, as
    // gravity() also serves as the top falling speed.
    fastest = std::max(fastest, (before - At().y) / engine->time().deltaTime());
    ASSERT_GE(movement->moveDirection().y, -movement->gravity());
  }
  EXPECT_NEAR(fastest, 15, 0.05f);
}

TEST_F(KeyboardTest, KeysTypedIntoATextFieldNeitherWalkNorJump) {
  GameObject* canvas = engine->CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  GameObject* o = engine->CreateObject("Name", canvas);
  o->AddComponent<platform::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {600, 120});
  auto* field = o->AddComponent<platform::InputField>();
  engine->ui().Focus(field);
  // If the keys got through, this would be about 14 units. SecondOf also lets them go again, so
  // none is still held when the field loses the focus.
  const Vec3 walked = SecondOf({Key::kW, Key::kLeftShift});
  EXPECT_LT(glm::length(walked), 0.01f);
  engine->input().PressKey(Key::kSpace);
  engine->RunFrames(5);
  EXPECT_LT(At().y, 0.05f);
  engine->ui().Focus(nullptr);
  // The same character walks once the focus is gone, which shows that the focus was what stopped
  // it and not a broken setup.
  EXPECT_NEAR(SecondOf({Key::kW}).z, 7, 0.25f);
}

// ---- the look camera ----------------------------------------------------------------------

class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    camera = engine->CreateObject("Camera");
    camera->transform().SetLocalPosition({0, 1, -5});
    look = camera->AddComponent<sculptora::LookCamera>();
    engine->Step();
    // Gives the pointer a known place before the tests begin, so the first Drag counts only its
    // own distance. It has to match the starting value of pointer_.
    engine->input().PointerMove({500, 500});
    engine->Step();
  }
  // Moves the pointer by (dx, dy) screen pixels in one frame.
  void Drag(float dx, float dy) {
    // PointerMove takes a position and not a distance, so the running position is kept here and
    // each drag is added to it.
    pointer_ += Vec2(dx, dy);
    engine->input().PointerMove(pointer_);
    engine->Step();
  }
  Vec3 Euler() { return camera->transform().localEulerAngles(); }

  testing_support::TestEngine engine;
  GameObject* camera = nullptr;
  sculptora::LookCamera* look = nullptr;
  Vec2 pointer_{500, 500};
};

// Each pixel is 0.1 on the mouse axis and each axis unit turns 5 degrees: 20 pixels give 10
// degrees of yaw and 6 pixels give 3 of pitch. pitch() counts upwards as positive, while the Euler
// angle runs the other way and wraps, so 3 degrees up reads as 357.
TEST_F(LookTest, TheRightButtonTurnsTheCameraAndThePitchStaysWithinItsLimits) {
  Drag(40, 0);  // without the button: nothing
  EXPECT_EQ(camera->transform().localRotation(), platform::Quat(1, 0, 0, 0));
  engine->input().PointerButton(1, true);
  engine->Step();
  Drag(20, 0);  // "Mouse X" 2 x 5 degrees
  EXPECT_NEAR(Euler().y, 10, 1e-3);
  Drag(0, 6);  // "Mouse Y" 0.6 x 5: the camera tilts up
  EXPECT_NEAR(look->pitch(), 3, 1e-4);
  EXPECT_NEAR(Euler().x, 360 - 3, 1e-3);
  // Unlimited, the first drag alone would be 50000 degrees. The signs alternate to reach both
  // limits, and the last is positive, so the pitch is left at +89.5 for the check after the loop.
  for (float huge : {1e5f, -3e5f, 7e5f}) {
    Drag(0, huge);
    EXPECT_LE(std::abs(look->pitch()), sculptora::LookCamera::kPitchLimit);
  }
  EXPECT_FLOAT_EQ(look->pitch(), 89.5f);
  engine->input().PointerButton(1, false);
  engine->Step();
  // With the button still down this would lower the pitch by 25 degrees to 64.5; it must stay at
  // the limit.
  Drag(0, -50);
  EXPECT_FLOAT_EQ(look->pitch(), 89.5f);
}

// U goes down once, while the field has the focus, and stays down. When the focus is taken away
// the camera moves in the next frame without a new press, so it is the held key that counts.
// ResetView then brings back the position the camera had in SetUp.
TEST_F(LookTest, UPutsTheCameraHighUpUnlessATextFieldHasTheKeys) {
  GameObject* canvas = engine->CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  auto* field = engine->CreateObject("Field", canvas)->AddComponent<platform::InputField>();
  engine->ui().Focus(field);
  engine->input().KeyDown(Key::kU);
  engine->RunFrames(2);
  EXPECT_EQ(camera->transform().localPosition(), Vec3(0, 1, -5));
  engine->ui().Focus(nullptr);
  engine->Step();
  EXPECT_EQ(camera->transform().localPosition(), sculptora::LookCamera::kOverview);
  engine->input().KeyUp(Key::kU);
  engine->Step();
  look->ResetView();
  EXPECT_EQ(camera->transform().localPosition(), Vec3(0, 1, -5));
}

TEST(LookCamera, FreezesTheRotationOfItsRigidBody) {
  testing_support::TestEngine engine;
  testing_support::LoadEmptyScene(*engine);
  GameObject* o = engine->CreateObject("Camera");
  auto* body = o->AddComponent<platform::Rigidbody>();
  // Nothing supports the camera in this scene, so gravity would make it fall.
  body->set_useGravity(false);
  o->AddComponent<sculptora::LookCamera>();
  engine->Step();
  // The mask leaves out other locks, so the test asks only that all the rotation bits are set.
  EXPECT_EQ(body->constraints() & platform::RigidbodyConstraints::kFreezeRotation,
            platform::RigidbodyConstraints::kFreezeRotation);
}

}  // namespace
