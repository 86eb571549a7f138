// The game level's surroundings: the background chain, the music player,
// the end screen, the follow camera, the shadow, and the logo timer.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "minigame/background_ai.h"
#include "minigame/level_end_ui.h"
#include "minigame/logo_ai.h"
#include "minigame/music_ai.h"
#include "minigame/smooth_camera_2d.h"
#include "platform/audio/audio_source.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "platform/ui/widgets.h"

using platform::Vec3;

namespace {

using AmbienceTest = testing_support::GameTest;

TEST_F(AmbienceTest, ABackgroundPieceJumpsAheadOnlyOnceMoreThanSeventyBehind) {
  OpenGame();
  auto pieces = engine->scenes().FindAll<sculptora::BackgroundAI>();
  ASSERT_EQ(pieces.size(), 3u);
  std::vector<float> zs;
  for (auto* p : pieces) zs.push_back(p->transform().position().z);
  // Compared in the order FindAll returns them, so pieces[0] below is the piece that starts at 0.
  EXPECT_EQ(zs, (std::vector<float>{0, 70, 140}));
  platform::GameObject& piece = pieces[0]->gameObject();
  // Read once, before a run has started, and used as the fixed reference for both cases.
  const float camera_z = game().camGame->transform().position().z;
  struct Case {
    float behind;
    float moved_by;
  };
  // 210 is three spacings of 70, one for each piece. At exactly 70 behind the piece stays; at
  // 70.01 it lands 139.99 ahead of the camera.
  for (const Case& c : {Case{70, 0}, Case{70.01f, 210}}) {
    // The odd x and y show that a jump changes z and leaves the other two alone.
    piece.transform().SetPosition({3, -1, camera_z - c.behind});
    engine->Step();
    EXPECT_EQ(piece.transform().position(), Vec3(3, -1, camera_z - c.behind + c.moved_by))
        << c.behind;
  }
}

TEST_F(AmbienceTest, EachLoadOfTheLevelHasAFreshMusicPlayerThatWaitsForTheFirstTouch) {
  OpenGame();
  sculptora::MusicAI* first = sculptora::MusicAI::instanse.get();
  StartRun();
  ASSERT_TRUE(first->music->isPlaying());
  // The finger has to come up before the reload: Hold sends a mere move while it is down, and the
  // second StartRun needs a new touch.
  Release();
  game().reatartLevel();
  engine->RunFrames(2);
  sculptora::MusicAI* second = sculptora::MusicAI::instanse.get();
  ASSERT_TRUE(second);
  // The first player is compared by address and not used again, since the reload may have
  // destroyed it.
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->music->isPlaying());
  StartRun();
  EXPECT_TRUE(second->music->isPlaying());
  // A second player in the same level removes itself.
  platform::GameObject* extra = engine->CreateObject("Music2");
  extra->AddComponent<sculptora::MusicAI>();
  engine->Step();
  EXPECT_EQ(sculptora::MusicAI::instanse.get(), second);
  EXPECT_EQ(engine->scenes().FindAll<sculptora::MusicAI>().size(), 1u);
}

TEST_F(AmbienceTest, TheEndScreenShowsTheRunsDiamondsTheBestScoreAndItsPoints) {
  // Set above the 12 points this run will reach, so the best score must stay 30 and cannot be
  // mistaken for the current one.
  engine->preferences().SetInt("_BESTSCORE", 30);
  OpenGame();
  platform::GameObject* results = Find("GameCanvas/TopBand/Results");
  ASSERT_TRUE(results);
  EXPECT_FALSE(results->activeSelf()) << "nothing to show before a run";
  StartRun();
  ASSERT_EQ(SteerUntil(12), 12);
  // The right edge of the screen aims at (1 - 0.5) x 10 = 5 in the world, off the lane, which ends
  // the run.
  Hold(static_cast<float>(engine->screen().width()));
  RunToGameOverScreen();
  ASSERT_EQ(game().currentPoint, 12);
  ASSERT_TRUE(results->activeInHierarchy()) << "shown with the menu after the run";
  auto* end = results->GetComponent<sculptora::LevelEndUI>();
  // The number of diamonds depends on the run, so the expected text is built from the game's own
  // count.
  EXPECT_EQ(end->diamantLabel->text(), "+" + std::to_string(game().currentDiamont));
  EXPECT_EQ(end->bestLabel->text(), "30");
  EXPECT_EQ(end->currentLabel->text(), "12");
  // Each time it is shown it reads the run again: 12 points and 2 diamonds.
  game().currentDiamont = 2;
  // Switching the object off and on is what shows it again; the new count is expected on the label
  // after that.
  results->SetActive(false);
  results->SetActive(true);
  EXPECT_EQ(end->diamantLabel->text(), "+2");
  EXPECT_EQ(end->bestLabel->text(), "30");
  EXPECT_EQ(end->currentLabel->text(), "12");
  // Its labels stand in the top band, away from the card's numbers.
  EXPECT_TRUE(results->IsChildOf(Find("GameCanvas/TopBand")));
  EXPECT_FALSE(results->IsChildOf(game().gameOverObject.get()));
}

TEST_F(AmbienceTest, TheFollowCameraCentresTheFigureSidewaysAtItsHeightAndDistance) {
  OpenGame();
  auto* follow = game().camGame->gameObject().GetComponent<sculptora::SmoothCamera2D>();
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->target.get(), &figureRoot());
  EXPECT_FLOAT_EQ(follow->z, -8.63f) << "the camera stands where the controller puts it";
  const float y = follow->y;
  figureRoot().transform().SetPosition({2, 0, 7});
  engine->Step();
  platform::Vec3 cam = game().camGame->transform().position();
  // A sixth of the 2 units to the figure is about 0.33, inside both limits; a camera that jumped
  // would be at 2.
  EXPECT_GT(cam.x, 0.05f);
  EXPECT_LT(cam.x, 0.5f) << "smoothed: a sixth of the way at 60 frames a second";
  EXPECT_EQ(cam.y, y);
  // Depth is not smoothed: one step after the move it is already 7 - 8.63 = -1.63.
  EXPECT_FLOAT_EQ(cam.z, 7 - 8.63f);
  // At a sixth of the remainder per frame, about 30 frames bring 2 units below 0.01, so two
  // seconds leave ample room.
  engine->RunFor(2);
  EXPECT_NEAR(game().camGame->transform().position().x, 2, 0.01f);
}

TEST_F(AmbienceTest, TheShadowFollowsTheRootAndIsNoPartOfTheFigure) {
  OpenGame();
  platform::GameObject* shadow = game().shadow.get();
  ASSERT_TRUE(shadow);
  EXPECT_FALSE(shadow->IsChildOf(&figureRoot()));
  EXPECT_NE(shadow->parent(), &figureRoot());
  // Taken before the run starts, to be compared with the colour during it.
  const platform::Color figure_colour =
      body().GetComponentInChildren<platform::MeshRenderer>()->material()->color;
  StartRun();
  SteerUntil(2);
  // Moves on from the landing that gave the second point, so the height is checked while the next
  // hop is under way.
  engine->RunFrames(7);
  const Vec3 root = figureRoot().transform().position();
  EXPECT_EQ(shadow->transform().position().x, root.x);
  EXPECT_EQ(shadow->transform().position().z, root.z);
  EXPECT_NEAR(shadow->transform().position().y, 0.03f, 1e-6f) << "it does not rise with the body";
  EXPECT_EQ(body().GetComponentInChildren<platform::MeshRenderer>()->material()->color,
            figure_colour)
      << "the player colour is not put on the customer's figure";
  game().GameOver();
  EXPECT_FALSE(shadow->activeSelf());
}

TEST(LogoTest, TheLogoTimerLoadsTheGameLevelAfterItsDelay) {
  testing_support::TestEngine engine;
  // The timer loads a scene by name, so an empty one called "game" has to be registered first.
  testing_support::RegisterEmptyScene(*engine, "game");
  testing_support::LoadEmptyScene(*engine, "Logo");
  engine->CreateObject("Logo")->AddComponent<sculptora::LogoAI>();
  // 3.9 seconds and then 0.2 more enclose the delay: the level must change between 3.9 and 4.1.
  engine->RunFor(3.9);
  EXPECT_EQ(engine->scenes().activeSceneName(), "Logo");
  engine->RunFor(0.2);
  EXPECT_EQ(engine->scenes().activeSceneName(), "game");
  EXPECT_EQ(engine->time().targetFrameRate(), 60);
}

}  // namespace
