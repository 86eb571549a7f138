// Transforms: local and world views, Euler angles, turning about points.
#include <gtest/gtest.h>

#include "test_support.h"

using platform::Vec3;
using namespace platform::math;

namespace {

// Checks positions, directions and angles from the transform and math functions against values
// worked out by hand. Comparisons go axis by axis with a tolerance, since rotations leave small
// float errors. The fixture loads an empty scene, in which some tests create objects while others
// call the math functions alone.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
  }
  testing_support::TestEngine engine;
};

TEST_F(TransformTest, AChildFollowsItsParentsPositionRotationAndScale) {
  auto* parent = engine->CreateObject("parent");
  auto* child = engine->CreateObject("child", parent);
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetLocalEulerAngles({0, 90, 0});
  parent->transform().SetLocalScale({2, 2, 2});
  child->transform().SetLocalPosition({0, 0, 1});
  // Turning 90 degrees about Y takes forward (Z) to right (X).
  ExpectNear(child->transform().position(), {12, 0, 0});
  ExpectNear(child->transform().lossyScale(), {2, 2, 2});
  // The point is 4 above the parent in the world; the turn about Y leaves that offset alone and
  // the scale of 2 halves it.
  child->transform().SetPosition({10, 4, 0});
  ExpectNear(child->transform().localPosition(), {0, 2, 0});
}

TEST_F(TransformTest, EulerAnglesRoundTripInZeroTo360) {
  // The angles must come back in the form given, 350 and not -10. The tolerance is wider because
  // these are degrees.
  for (Vec3 angles : {Vec3(0, 180, 0), Vec3(30, 45, 60), Vec3(0, 270, 0), Vec3(350, 10, 5)}) {
    ExpectNear(EulerAngles(Euler(angles)), angles, 1e-2f);
  }
  ExpectNear(Euler({0, 180, 0}) * Vec3(0, 0, 1), {0, 0, -1});
}

TEST_F(TransformTest, LookRotationPointsForwardAlongTheDirection) {
  ExpectNear(LookRotation({1, 0, 0}) * Vec3(0, 0, 1), {1, 0, 0});
  // The direction need not have length 1, and up stays up when looking backwards. A zero
  // direction, tried next, gives plain forward.
  ExpectNear(LookRotation({0, 0, -5}) * Vec3(0, 1, 0), {0, 1, 0});
  ExpectNear(LookRotation({0, 0, 0}) * Vec3(0, 0, 1), {0, 0, 1});
}

TEST_F(TransformTest, RotateAroundMovesOnACircleAndTurnsBySameAngle) {
  auto* cam = engine->CreateObject("camera");
  cam->transform().SetPosition({0, 0, -10});
  cam->transform().RotateAround({0, 0, 0}, {0, 1, 0}, 90);
  // The offset of -10 along Z turns to -10 along X, and the camera still faces the centre.
  ExpectNear(cam->transform().position(), {-10, 0, 0});
  ExpectNear(cam->transform().forward(), {1, 0, 0});
}

TEST_F(TransformTest, RotateInSelfSpaceUsesTheLocalAxis) {
  auto* o = engine->CreateObject("o");
  o->transform().SetLocalEulerAngles({0, 0, 90});
  o->transform().Rotate({0, 1, 0}, 90, platform::Space::kSelf);
  // The local up axis now points along world -X; turning about it keeps it.
  ExpectNear(o->transform().up(), {-1, 0, 0});
}

}  // namespace
