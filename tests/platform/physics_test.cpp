// Physics: ray casts against colliders that code and tweens move, bodies
// under gravity with rotation locks, mesh ground, the character controller.
#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/resource/mesh.h"
#include "platform/tween/tween_manager.h"
#include "test_support.h"

using platform::BoxCollider;
using platform::CapsuleCollider;
using platform::CharacterController;
using platform::GameObject;
using platform::MeshCollider;
using platform::Rigidbody;
using platform::Vec3;
namespace Locks = platform::RigidbodyConstraints;

namespace {

// The tests build small scenes of boxes, capsules and a mesh ground, advance the engine by fixed
// steps and check ray hits, positions and the number of bodies and colliders. Transforms are
// written from three sides, by test code, by tweens and by the simulation, and much of what is
// checked is that each side sees what the others did. Frame hooks drive what has to happen every
// frame, such as walking. The expected numbers come from the half sizes of the shapes and from
// steps of a sixtieth of a second.
const Vec3 kDown{0, -1, 0};

// The framework makes a new fixture for each test, so every test starts with its own engine and an
// empty physics world.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    // Fixes the step length, on which the distances per step further down depend.
    engine->time().set_fixedDeltaTime(1.0f / 60);
  }
  platform::PhysicsWorld& physics() { return engine->physics(); }

  // The position is relative to the parent if there is one. The size is the full extent: a box 1
  // high at y = 0 has its top at 0.5. Without a Rigidbody on it or above it the box does not move
  // by itself.
  GameObject* Box(const std::string& name, Vec3 position, Vec3 size, GameObject* parent = nullptr) {
    GameObject* o = engine->CreateObject(name, parent);
    o->transform().SetLocalPosition(position);
    o->AddComponent<BoxCollider>()->set_size(size);
    return o;
  }
  // A flat grid of triangles, 20 x 20 units, its top at y = 0.
  GameObject* MeshGround() {
    auto mesh = std::make_shared<platform::Mesh>();
    // Ten cells a side, 2 units each, need 11 x 11 vertices, which run from -10 to 10.
    const int n = 10;
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x) mesh->positions.push_back({x * 2.0f - 10, 0, z * 2.0f - 10});
    std::vector<uint32_t> indices;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // Here a is the vertex in row z and column x, and b is its neighbour one row further on.
        // The first cell has a = 0 and b = 11 and gives the triangles 0, 11, 1 and 1, 11, 12. Both
        // are wound to face up, the side that bodies land on.
        uint32_t a = z * (n + 1) + x, b = a + n + 1;
        indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    mesh->submeshes.push_back(indices);
    GameObject* ground = engine->CreateObject("Ground");
    ground->AddComponent<MeshCollider>()->set_sharedMesh(mesh);
    return ground;
  }
  // Seconds of the engine's own time, during which its frames and physics steps run.
  void RunSeconds(double seconds) { engine->RunFor(seconds); }

  testing_support::TestEngine engine;
};

TEST_F(PhysicsTest, ARayDownFindsThePlatformsChildColliderWhereATweenPutItThisFrame) {
  GameObject* platform = engine->CreateObject("Platform");
  Box("Top", {0, 0, 0}, {2, 0.5f, 2}, platform);
  auto hit = physics().Raycast({0, 5, 0}, kDown);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject->name(), "Top");
  EXPECT_EQ(hit->gameObject->parent(), platform);
  // The top of the box is at 0.25, half of its height of 0.5, and the ray starts at 5.
  EXPECT_NEAR(hit->distance, 4.75f, 1e-4f);
  EXPECT_NEAR(hit->point.y, 0.25f, 1e-4f);
  EXPECT_NEAR(hit->normal.y, 1, 1e-4f);

  // The tween moves the parent; the ray cast right after the frame's tween
  // step sees the new place, with no physics step in between.
  engine->tweens().Move(platform->transform(), {6, 0, 0}, 0.5f);
  // Neither this value nor the -100 for a miss can be taken for a place of the platform, which
  // moves between 0 and 6.
  float seen_at = -1;
  // The hook runs after the frame's tweens. It aims at the platform's new place, so a collider
  // left at the old one would sooner or later be missed. It captures locals by reference, which
  // have to live as long as frames are run.
  engine->AddFrameHook(platform::FrameStage::kPostUpdate, [&] {
    float x = platform->transform().position().x;
    auto h = physics().Raycast({x, 5, 0}, kDown);
    seen_at = h ? h->point.x : -100;
  });
  engine->Step();
  engine->Step();
  // Without this the comparison after it could pass with a platform that never moved.
  EXPECT_GT(platform->transform().position().x, 0.1f);
  EXPECT_NEAR(seen_at, platform->transform().position().x, 1e-4f);
  // Longer than the tween's half second, so the platform has arrived and covers x from 5 to 7.
  RunSeconds(1);
  EXPECT_FALSE(physics().Raycast({0, 5, 0}, kDown)) << "the platform has moved away";
  EXPECT_TRUE(physics().Raycast({6, 5, 0}, kDown));
  // Code that moves it back is seen at once too.
  platform->transform().SetPosition({0, 0, 0});
  EXPECT_TRUE(physics().Raycast({0, 5, 0}, kDown));
}

TEST_F(PhysicsTest, RayLengthsDirectionsAndWhatIsNotHit) {
  Box("Floor", {0, 0, 0}, {4, 1, 4});
  // Placed between the rays' origin and the floor, so it would be hit first if inactive objects
  // counted.
  GameObject* hidden = Box("Hidden", {0, 3, 0}, {1, 1, 1});
  hidden->SetActive(false);
  // The floor's top is at 0.5, so a ray from 10 travels 9.5, and a limit of 9.6 reaches it while
  // 9.4 does not. The distance is in world units even for the direction of length 7. From the side
  // the ray goes from -20 to the face at -2, which is 18. A zero direction and a start inside the
  // box both count as misses.
  struct Case {
    Vec3 origin, direction;
    float max_distance;
    bool hits;
    float distance;
  } cases[] = {
      {{0, 10, 0}, {0, -1, 0}, platform::PhysicsWorld::kInfinity, true, 9.5f},
      {{0, 10, 0}, {0, -7, 0}, platform::PhysicsWorld::kInfinity, true, 9.5f},  // not unit length
      {{0, 10, 0}, {0, -1, 0}, 9.6f, true, 9.5f},
      {{0, 10, 0}, {0, -1, 0}, 9.4f, false, 0},  // too short
      {{0, 10, 0}, {0, 1, 0}, platform::PhysicsWorld::kInfinity, false, 0},
      {{-20, 0, 0}, {1, 0, 0}, platform::PhysicsWorld::kInfinity, true, 18},
      {{0, 10, 0}, {0, 0, 0}, platform::PhysicsWorld::kInfinity, false, 0},  // no direction
      {{0, 0, 0}, {0, -1, 0}, platform::PhysicsWorld::kInfinity, false, 0},   // from inside
  };
  for (const Case& c : cases) {
    auto hit = physics().Raycast(c.origin, c.direction, c.max_distance);
    // Ends the test on a mismatch and names the case by its origin and limit.
    ASSERT_EQ(hit.has_value(), c.hits) << c.origin.x << "," << c.origin.y << " max " << c.max_distance;
    if (hit) {
      EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
      EXPECT_EQ(hit->gameObject->name(), "Floor");
    }
  }
  hidden->SetActive(true);
  // Once active, the box above the floor is the nearer hit.
  auto hit = physics().Raycast({0, 10, 0}, kDown);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject, hidden);
  // The same ray finds both boxes, since this call does not stop at the nearest one.
  EXPECT_EQ(physics().RaycastAll({0, 10, 0}, kDown).size(), 2u);
}

TEST_F(PhysicsTest, SeveralCapsulesOnOneObjectEachExist) {
  GameObject* figure = engine->CreateObject("Figure");
  auto* body = figure->AddComponent<Rigidbody>();
  // Kinematic, so the figure does not fall while a step is run further down.
  body->set_isKinematic(true);
  auto* left = figure->AddComponent<CapsuleCollider>();
  left->set_center({-1, 1, 0});
  auto* right = figure->AddComponent<CapsuleCollider>();
  right->set_center({1, 1, 0});
  EXPECT_EQ(physics().colliderCount(), 2);
  auto a = physics().Raycast({-1, 5, 0}, kDown);
  auto b = physics().Raycast({1, 5, 0}, kDown);
  ASSERT_TRUE(a && b);
  // Each ray has to name the capsule it met and not just the object, which both share.
  EXPECT_EQ(a->collider, left);
  EXPECT_EQ(b->collider, right);
  EXPECT_EQ(a->rigidbody, body);
  EXPECT_NEAR(a->point.y, 2.0f, 1e-3f);  // height 2 about y = 1
  // The step after this gives the engine the chance to carry out the removal before the rays are
  // cast again. The other capsule has to stay.
  engine->Destroy(right);
  engine->Step();
  EXPECT_FALSE(physics().Raycast({1, 5, 0}, kDown));
  EXPECT_TRUE(physics().Raycast({-1, 5, 0}, kDown));
}

TEST_F(PhysicsTest, KinematicBodiesHoldTheirPlaceDynamicOnesFallOntoAMeshAndRest) {
  MeshGround();
  GameObject* held = Box("Held", {-3, 4, 0}, {1, 1, 1});
  held->AddComponent<Rigidbody>()->set_isKinematic(true);
  GameObject* falling = Box("Falling", {3, 4, 0}, {1, 1, 1});
  auto* body = falling->AddComponent<Rigidbody>();
  body->set_mass(10);
  RunSeconds(3);
  // Compared exactly: the simulation must not write even a rounding error into a kinematic body's
  // transform.
  EXPECT_EQ(held->transform().position(), Vec3(-3, 4, 0));
  // The box is 1 high and the mesh lies at y = 0, so its centre comes to rest at half its height.
  EXPECT_NEAR(falling->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(falling->transform().position().x, 3, 0.05f);
  EXPECT_LT(glm::length(body->velocity()), 0.05f);
  // Made dynamic, the held one falls too; made kinematic again, it stays.
  held->GetComponent<Rigidbody>()->set_isKinematic(false);
  // From 4 the box has to drop more than 0.2. At 9.8 units per second squared, 0.3 s give about
  // 0.44.
  RunSeconds(0.3);
  EXPECT_LT(held->transform().position().y, 3.8f);
  // The body is in full fall at this point. Once kinematic, the speed it had gained must not carry
  // it any further.
  held->GetComponent<Rigidbody>()->set_isKinematic(true);
  float y = held->transform().position().y;
  RunSeconds(0.5);
  EXPECT_FLOAT_EQ(held->transform().position().y, y);
}

// A box resting on the ground gets a sideways push high on one corner.
class RotationLockTest : public PhysicsTest, public ::testing::WithParamInterface<int> {};

TEST_P(RotationLockTest, LocksKeepTheBodyFromTurningAboutFrozenAxes) {
  const int locks = GetParam();
  // The ground's top is at y = 0, and the box starts resting on it.
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* box = Box("Box", {0, 0.5f, 0}, {1, 1, 1});
  auto* body = box->AddComponent<Rigidbody>();
  body->set_constraints(locks);
  // Lets the box settle first, so that what is measured later comes from the push.
  RunSeconds(0.5);
  // The point lies half a unit above the box's centre and half a unit to its +z side. The offset
  // (0, 0.5, 0.5) crossed with the impulse (6, 0, 0) gives a turning impulse of (0, 3, -3), so the
  // push both spins the box about Y and tips it about Z.
  body->AddForceAtPosition({6, 0, 0}, {0, 1, 0.5f}, platform::ForceMode::kImpulse);
  RunSeconds(1.5);
  // Tipping lowers the y of the up vector and spinning lowers the z of the forward one, so the two
  // turns can be told apart.
  Vec3 up = box->transform().up(), forward = box->transform().forward();
  EXPECT_GT(box->transform().position().x, 0.1f) << "the push moved it";
  if (locks == Locks::kFreezeRotation) {
    // A y of 0.9999 is a tilt of less than one degree.
    EXPECT_GT(up.y, 0.9999f);
    EXPECT_GT(forward.z, 0.9999f) << "it did not spin";
  } else if (locks == (Locks::kFreezeRotationX | Locks::kFreezeRotationZ)) {
    EXPECT_GT(up.y, 0.9999f) << "it did not tip";
    EXPECT_LT(forward.z, 0.999f) << "it turned about Y";
  } else {
    // The total angle from the starting rotation, in degrees, whichever axis it is about. The
    // identity is written with w first.
    EXPECT_GT(platform::math::Angle(box->transform().rotation(), platform::Quat(1, 0, 0, 0)), 5)
        << "unlocked, the push turns it";
  }
}

// The test runs once for each value. One that equals neither of the combinations the test names
// ends up in its last branch, where the box has to turn.
INSTANTIATE_TEST_SUITE_P(Locks, RotationLockTest, ::testing::Values(Locks::kNone, 80, 112));

TEST_F(PhysicsTest, CollidersFollowTheirBodyAndTheBodyFollowsItsTransform) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* ball = engine->CreateObject("Ball");
  ball->transform().SetPosition({0, 3, 0});
  // The ball has a body but no collider of its own, so it can only rest on the ground through the
  // box put under it next.
  auto* body = ball->AddComponent<Rigidbody>();
  body->set_collisionDetectionMode(platform::CollisionDetectionMode::kContinuousDynamic);
  // A collider made under the body after it moves with it.
  Box("Shell", {0, 0, 0}, {1, 1, 1}, ball);
  RunSeconds(2);
  // The shell reaches 0.5 below the ball's origin, which is therefore the height at which it
  // rests.
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
  auto hit = physics().Raycast({0, 5, 0}, kDown);
  ASSERT_TRUE(hit);
  // The collider sits on the child, but the hit reports the body of the parent that carries it.
  EXPECT_EQ(hit->rigidbody, body);
  // Put elsewhere by code, the body starts from there.
  ball->transform().SetPosition({5, 2, 0});
  // If the body kept its own position, the next step would write the old place back and the ball
  // would return to x = 0.
  RunSeconds(2);
  EXPECT_NEAR(ball->transform().position().x, 5, 0.05f);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ContinuousDetectionStopsAFastBodyThatWouldPassAThinWall) {
  // Without gravity the balls fly level, and the wall is the one thing in their way.
  engine->physics().set_gravity({0, 0, 0});
  Box("Wall", {5, 0, 0}, {0.1f, 4, 4});
  // A ball on its own object, and one whose collider sits off the body's origin.
  auto shoot = [&](platform::CollisionDetectionMode mode, float y, Vec3 centre = {0, 0, 0}) {
    GameObject* ball = engine->CreateObject("Ball");
    ball->transform().SetPosition({0, y, 0});
    auto* sphere = ball->AddComponent<platform::SphereCollider>();
    // With this radius a ball and the wall together cover 0.3 units along the path. Steps of 3.33
    // put the discrete ball at 3.33 and then at 6.67, so it touches the wall, which is at 5, in
    // neither place.
    sphere->set_radius(0.1f);
    sphere->set_center(centre);
    auto* body = ball->AddComponent<Rigidbody>();
    body->set_collisionDetectionMode(mode);
    body->set_velocity({200, 0, 0});  // 3.3 units a step, the wall is 0.1 thick
    return ball;
  };
  // The balls fly at heights of -1, 1 and 0.5, apart from each other and all within the wall's
  // reach of -2 to 2.
  GameObject* discrete = shoot(platform::CollisionDetectionMode::kDiscrete, -1);
  GameObject* continuous = shoot(platform::CollisionDetectionMode::kContinuousDynamic, 1);
  // Here the sphere lies 0.5 above the body's origin. A sweep has to follow the sphere itself, not
  // just the origin.
  GameObject* offset = shoot(platform::CollisionDetectionMode::kContinuousDynamic, 0, {0, 0.5f, 0});
  // Twelve steps, or 40 units of free flight, so a ball still short of the wall has been stopped
  // by it.
  RunSeconds(0.2);
  EXPECT_GT(discrete->transform().position().x, 6) << "without it the ball tunnels through";
  EXPECT_LT(continuous->transform().position().x, 5);
  EXPECT_LT(offset->transform().position().x, 5);
}

TEST_F(PhysicsTest, MovePositionWalksABodyUntilAWallStopsIt) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Box("Wall", {3, 1, 0}, {1, 2, 4});  // its face at x = 2.5
  GameObject* walker = Box("Walker", {0, 0.5f, 0}, {1, 1, 1});
  auto* body = walker->AddComponent<Rigidbody>();
  body->set_mass(10);
  // The wall pushes back against the walker, and without the lock that could tip it over.
  body->set_constraints(Locks::kFreezeRotation);
  // Runs before each frame's update and asks for 0.075 units more than the walker has reached,
  // which is 4.5 units a second. Starting from the actual position keeps the target from running
  // ahead while the wall holds the body.
  engine->AddFrameHook(platform::FrameStage::kPreUpdate, [&] {
    body->MovePosition(walker->transform().position() + Vec3(4.5f / 60, 0, 0));
  });
  // Eighteen frames of 0.075 make 1.35 units, still well away from the wall.
  RunSeconds(0.3);
  EXPECT_GT(walker->transform().position().x, 1);
  RunSeconds(2);
  // The walker's half width of 0.5 before the face at 2.5 gives 2. Unhindered it would be past 10
  // by now.
  EXPECT_LT(walker->transform().position().x, 2.0f + 0.1f) << "the wall holds it";
  EXPECT_GT(walker->transform().position().x, 1.8f);
}

TEST_F(PhysicsTest, TheCharacterControllerStopsOnTheGroundAndSlidesAlongWalls) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Box("Wall", {3, 1, 0}, {1, 2, 40});
  GameObject* walker = engine->CreateObject("Walker");
  walker->transform().SetPosition({0, 3, 0});
  auto* controller = walker->AddComponent<CharacterController>();
  Vec3 speed{0, 0, 0};
  // The controller has no Rigidbody and falls through this call, which is why it is made even at
  // zero speed. The speed is captured by reference, so changing it below takes effect from the
  // next frame.
  engine->AddFrameHook(platform::FrameStage::kPreUpdate, [&] { controller->SimpleMove(speed); });
  RunSeconds(0.2);
  // It starts 3 up and is still in the air after a fifth of a second.
  EXPECT_FALSE(controller->isGrounded());
  RunSeconds(2);
  EXPECT_TRUE(controller->isGrounded());
  // The capsule reaches 1 below its centre, and the controller keeps a gap of up to its skin width
  // above the ground, so it stands slightly higher than 1.
  EXPECT_NEAR(walker->transform().position().y, 1.0f, controller->skinWidth + 0.01f);
  EXPECT_GT(walker->transform().position().y, 1.0f);
  // Into the wall at an angle: stopped across, still moving along it.
  speed = {3, 0, 3};
  // Two seconds at 3 a second would take it 6 units each way. The wall allows about 2 across, and
  // the motion along it must go on.
  RunSeconds(2);
  Vec3 p = walker->transform().position();
  EXPECT_LE(p.x, 2.0f + 1e-3f) << "the capsule's radius keeps it off the wall's face at 2.5";
  EXPECT_GT(p.x, 1.8f);
  EXPECT_GT(p.z, 1.9f) << "it slid along the wall";
  // Pressing against the wall must not lose the contact with the ground.
  EXPECT_TRUE(controller->isGrounded());
  // A ray cast sees the controller itself.
  auto hit = physics().Raycast({p.x, 10, p.z}, kDown);
  ASSERT_TRUE(hit);
  // The controller counts as a collider, so a ray from above meets it before the ground.
  EXPECT_EQ(hit->collider, controller);
}

TEST_F(PhysicsTest, SceneLoadsAndShutdownTakeBodiesOutOfTheWorld) {
  // The builder runs at each load and makes the same six objects, so the counts can be compared
  // from one load to the next.
  engine->scenes().Register("Stack", [](platform::Engine& e) {
    GameObject* ground = e.CreateObject("Ground");
    ground->AddComponent<BoxCollider>()->set_size({10, 1, 10});
    for (int i = 0; i < 5; ++i) {
      GameObject* o = e.CreateObject("Box");
      // The boxes are 1 high and stand 1.1 apart, the lowest with its underside at the ground's
      // top of 0.5. They drop a little and touch, so the scene is left with contacts between the
      // bodies.
      o->transform().SetPosition({0, 1.0f + i * 1.1f, 0});
      o->AddComponent<BoxCollider>();
      o->AddComponent<Rigidbody>();
    }
  });
  // Bodies left over from an earlier load would add up to 10 and then 15.
  for (int i = 0; i < 3; ++i) {
    engine->scenes().LoadScene("Stack");
    RunSeconds(0.5);
    EXPECT_EQ(physics().bodyCount(), 5);
    // The five boxes and the ground, which has a collider but no body.
    EXPECT_EQ(physics().colliderCount(), 6);
  }
  // This scene has no physics objects, so both counts have to go back to zero.
  engine->scenes().LoadScene("A");
  engine->Step();
  EXPECT_EQ(physics().bodyCount(), 0);
  EXPECT_EQ(physics().colliderCount(), 0);
  engine->scenes().LoadScene("Stack");
  engine->Step();
  // The world has to let go of its bodies here, and the fixture still destroys the engine after
  // this.
  engine->Shutdown();  // with bodies in the world
}

}  // namespace
