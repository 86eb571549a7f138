// The platforms: drop-in, diamonds, recycling behind the camera, landing,
// and what a game over leaves of them.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "minigame/platform.h"
#include "platform/render/camera.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/widgets.h"

using sculptora::Platform;

namespace {

// Looks platforms up in the scene afresh on each call instead of keeping a list, because recycling
// moves the same object to a new z and so changes which one is nearest.
class PlatformTest : public testing_support::GameTest {
 protected:
  std::vector<Platform*> Platforms() { return engine->scenes().FindAll<Platform>(); }
  // Scans for the smallest z and dereferences the result unchecked, so call it only once OpenGame
  // has put platforms in the scene. Tests hold on to the reference: after that platform is
  // recycled, a second call would return another one.
  Platform& First() {
    Platform* nearest = nullptr;
    for (Platform* p : Platforms())
      if (!nearest || p->transform().position().z < nearest->transform().position().z) nearest = p;
    return *nearest;
  }
};

TEST_F(PlatformTest, SixStandInPlaceAtTheStartEveryFiveUnits) {
  OpenGame();
  std::vector<float> zs;
  for (Platform* p : Platforms()) {
    zs.push_back(p->transform().position().z);
    EXPECT_EQ(p->transform().position().y, 0);
    EXPECT_FALSE(p->diamond->activeSelf());
    EXPECT_FALSE(p->jumpEffect->activeSelf());
    EXPECT_EQ(p->jumpEffect->transform().localScale(), platform::Vec3(0));
  }
  // Sorting keeps the comparison independent of the order in which FindAll returns the platforms.
  std::sort(zs.begin(), zs.end());
  EXPECT_EQ(zs, (std::vector<float>{5, 10, 15, 20, 25, 30}));
  engine->RunFor(1);
  for (Platform* p : Platforms())
    EXPECT_EQ(p->transform().position().y, 0) << "no drop-in while point is 0";
}

TEST_F(PlatformTest, DiamondsComeOnlyAfterFivePointsOnAboutThirtyPercent) {
  OpenGame();
  Platform& p = First();
  struct Case {
    int point;
    int recycles;
    double share;
  };
  // Point 5 still expects no diamonds and point 6 expects the full share, so the limit is strictly
  // more than five. Over 2000 draws at 0.3 the share has a standard deviation of about 0.01, which
  // makes the tolerance of 0.03 about three deviations.
  for (const Case& c :
       {Case{0, 300, 0}, Case{5, 300, 0}, Case{6, 2000, 0.3}, Case{40, 2000, 0.3}}) {
    game().point = c.point;
    int shown = 0;
    for (int i = 0; i < c.recycles; ++i) {
      // Hides the diamond first, so that what is counted is the choice of this recycle and not a
      // diamond left showing by the one before.
      p.diamond->SetActive(false);
      p.DODestroy();
      shown += p.diamond->activeSelf();
    }
    EXPECT_NEAR(shown / double(c.recycles), c.share, 0.03) << "point " << c.point;
  }
}

TEST_F(PlatformTest, APlatformMovesOnOnlyOnceMoreThanFiveBehindTheCamera) {
  OpenGame();
  const float camera_z = game().camGame->transform().position().z;
  struct Case {
    float behind;
    bool moves;
  };
  // The two distances sit on either side of the limit: exactly 5 behind stays, 5.01 moves, so the
  // comparison must be strict.
  for (const Case& c : {Case{5.0f, false}, Case{5.01f, true}}) {
    SCOPED_TRACE(c.behind);
    // Reopens the game for each case, so the second starts with platforms and a count that the
    // first has not changed. The camera's z was read before the loop and is expected to be the
    // same after reopening.
    OpenGame();
    Platform& p = First();
    p.transform().SetPosition({0, 0, camera_z - c.behind});
    const int placed = game().spawnPlatformCount;
    engine->RunFor(2.35);  // the 2 s wait, then a test every 0.3 s
    // An unmoved platform still has exactly the z it was given, so exact equality is enough to
    // tell whether it moved.
    EXPECT_EQ(p.transform().position().z == camera_z - c.behind, !c.moves);
    EXPECT_EQ(game().spawnPlatformCount, placed + (c.moves ? 1 : 0));
    if (c.moves) {
      // Slots lie five units apart, starting at 5: with six placed, the next one is at (6 + 1) * 5
      // = 35.
      EXPECT_EQ(p.transform().position().z, (placed + 1) * 5.0f) << "the next free slot";
    }
  }
}

TEST_F(PlatformTest, ARecycledPlatformDropsInOnceThereArePoints) {
  OpenGame();
  game().point = 1;
  Platform& p = First();
  p.DODestroy();
  // The platform is put at the top of its drop within the call itself, before a frame has run.
  EXPECT_EQ(p.transform().position().y, 10);
  engine->RunFor(0.1);
  EXPECT_GT(p.transform().position().y, 0);
  EXPECT_LT(p.transform().position().y, 10);
  // Makes 0.25 s in all, by which time the drop must have ended on exactly 0 and not merely near
  // it.
  engine->RunFor(0.15);
  EXPECT_EQ(p.transform().position().y, 0);
}

TEST_F(PlatformTest, ALandingDipsThePlatformAndCollectsItsDiamondOnce) {
  OpenGame();
  Platform& p = First();
  const platform::Vec3 place = p.transform().position();
  p.diamond->SetActive(true);
  const int points = game().point;
  // Called directly, with no player landing, so the diamond counts must change while the points
  // stay as they were.
  p.OnPlayerBounce();
  // The diamond is counted by the platform, before the landing test adds the point.
  EXPECT_EQ(game().diamond, 1);
  EXPECT_EQ(game().currentDiamont, 1);
  EXPECT_EQ(game().point, points);
  EXPECT_EQ(game().diamondText->text, "1");
  EXPECT_FALSE(p.diamond->activeSelf());
  // The dip of half a unit is there at once; the way back up takes frames and is checked after
  // 1.55 s.
  EXPECT_EQ(p.transform().position(), place - platform::Vec3(0, 0.5f, 0));
  engine->RunFor(1.55);
  EXPECT_NEAR(glm::distance(p.transform().position(), place), 0, 1e-4f);
  p.OnPlayerBounce();
  EXPECT_EQ(game().diamond, 1) << "nothing left to collect";
}

TEST_F(PlatformTest, ALandingOnADiamondInARunCountsTheDiamondAndThePoint) {
  OpenGame();
  // With a diamond on every platform, each landing collects one, so three landings must give equal
  // counts of diamonds and points.
  for (Platform* p : Platforms()) p->diamond->SetActive(true);
  StartRun();
  ASSERT_EQ(SteerUntil(3), 3);
  EXPECT_EQ(game().currentDiamont, 3);
  EXPECT_EQ(game().currentPoint, 3);
}

TEST_F(PlatformTest, AfterTheGameOverPlatformsStayWhereTheyAre) {
  OpenGame();
  game().point = 1;
  Platform& p = First();
  p.DODestroy();  // dropping in
  // Stops part-way: the drop is finished within 0.25 s, so after 0.05 s the platform is still in
  // the air when the game ends.
  engine->RunFor(0.05);
  game().GameOver();
  const platform::Vec3 stopped = p.transform().position();
  EXPECT_GT(stopped.y, 0) << "the drop-in stops where it is";
  engine->RunFor(0.5);
  EXPECT_EQ(p.transform().position(), stopped);
  // Taken after the game over, so that it shows whether the next DODestroy still claims a slot.
  const int placed = game().spawnPlatformCount;
  p.DODestroy();  // the placement does nothing now; the drop-in repeats there
  EXPECT_EQ(game().spawnPlatformCount, placed);
  EXPECT_EQ(p.transform().position().z, stopped.z);
  EXPECT_EQ(p.transform().position().y, 10);
}

}  // namespace
