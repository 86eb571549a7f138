// A run of the bounce game as a player makes it, on the virtual clock: the
// hop's timing, the first landing test, steering, starting, ending and
// leaving.
#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"
#include "gameservices/google_play_services.h"
#include "minigame/music_ai.h"
#include "minigame/platform.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/colliders.h"
#include "platform/prefs/preference_store.h"
#include "platform/resource/mesh.h"
#include "platform/social/social_platform.h"
#include "platform/tween/tween_manager.h"

using platform::GameObject;
using platform::Vec3;
using sculptora::GameManager;

namespace {

using GameRunTest = testing_support::GameTest;

// Matches on Z alone and leaves X out, so a platform pushed far to the side is still found in its
// slot. Slots lie 5 apart, so the 0.01 tolerance only absorbs float rounding. Returns null when no
// platform stands at that Z.
sculptora::Platform* PlatformAt(platform::Engine& engine, float z) {
  for (sculptora::Platform* p : engine.scenes().FindAll<sculptora::Platform>())
    if (std::abs(p->transform().position().z - z) < 0.01f) return p;
  return nullptr;
}

TEST_F(GameRunTest, APerfectlySteeredRunScoresOnEveryLanding) {
  OpenGame();
  StartRun();
  ASSERT_TRUE(game().gameIsStarted);
  EXPECT_EQ(SteerUntil(12), 12);
  EXPECT_FALSE(game().isGameOver);
  EXPECT_EQ(game().currentPoint, 12);
}

TEST_F(GameRunTest, TheLevelRunsAtSixtyFramesWithItsOwnFixedAndLargestSteps) {
  OpenGame();
  EXPECT_EQ(engine->time().targetFrameRate(), 60);
  EXPECT_FLOAT_EQ(engine->time().fixedDeltaTime(), 1.0f / 60);
  EXPECT_FLOAT_EQ(engine->time().maximumDeltaTime(), 1.0f / 12);
}

TEST_F(GameRunTest, AHopLiftsTheBodyTwoAndAHalfWhileTheRootGlidesFiveAndTheShadowBreathes) {
  OpenGame();
  StartRun();
  // Half of one hop, read from the running game: the body rises for 0.298 s and falls for 0.298 s,
  // so the root needs 0.596 s for its 5 units.
  const float half_hop = game().speedBounceInSeconds;  // 0.298
  ASSERT_NEAR(half_hop, 0.298f, 1e-6);
  float highest = 0;
  double highest_at = 0;
  float smallest_shadow = 1;
  const double start = engine->time().time();
  // Samples the state before each step, so t is 0 on the first pass. At t = 0.298 the root is
  // expected at 2.5. One frame moves it about 0.14, so the 0.2 tolerance allows a lag of just over
  // one frame.
  while (figureRoot().transform().position().z < 4.999f) {
    const double t = engine->time().time() - start;
    const float y = body().transform().position().y;
    if (y > highest) highest = y, highest_at = t;
    smallest_shadow = std::min(smallest_shadow, game().shadow->transform().localScale().x);
    // The root moves along Z at an even pace: 5 over two half-hops.
    EXPECT_NEAR(figureRoot().transform().position().z, std::min(5.0, 5 * t / (2 * half_hop)), 0.2)
        << t;
    engine->Step();
  }
  EXPECT_NEAR(highest, 2.5f, 0.01f);
  // The height is sampled once a frame, so the peak can be seen up to a frame away from its true
  // time; one and a half frames leave room for that.
  EXPECT_NEAR(highest_at, half_hop, 1.5 / 60) << "the top half-way";
  EXPECT_LT(smallest_shadow, 0.01f) << "the shadow shrinks to nothing in the first half";
  // It grows back (InExpo: most of it at the end) to its 0.08 by the landing.
  EXPECT_GT(game().shadow->transform().localScale().x, 0.05f);
  EXPECT_LE(game().shadow->transform().localScale().x, 0.08f);
}

TEST_F(GameRunTest, TheHalfHopShrinksWithEveryHopDownToItsFloor) {
  struct Case {
    int hop;
    float half_hop;
  };
  // The expected values follow 0.3 - 0.002 * hop: 0.298 for hop 1, 0.2 for hop 50, and exactly
  // 0.15 for hop 75. Hops 76 and 80 would come out lower and show that the floor holds. Keep the
  // cases in rising order, because a single run passes through all of them.
  const Case cases[] = {{1, 0.298f}, {2, 0.296f}, {50, 0.2f},
                        {75, 0.15f}, {76, 0.15f}, {80, 0.15f}};
  OpenGame();
  StartRun();
  for (const Case& c : cases) {
    // Hop k is under way once k - 1 landings have scored.
    ASSERT_EQ(SteerUntil(c.hop - 1), c.hop - 1) << "hop " << c.hop;
    EXPECT_NEAR(game().speedBounceInSeconds, c.half_hop, 1e-5) << "hop " << c.hop;
  }
  // At the floor a whole hop takes 0.3 s: the next landing comes that much later.
  ASSERT_EQ(SteerUntil(80), 80);
  // The clock starts at the 80th landing and stops at the 81st, so it spans one whole hop: 2 *
  // 0.15 = 0.3 s, or 18 frames. The tolerance is one frame plus a sliver for rounding.
  const double start = engine->time().time();
  ASSERT_EQ(SteerUntil(81), 81);
  EXPECT_NEAR(engine->time().time() - start, 0.3, 1.01 / 60);
}

TEST_F(GameRunTest, TheFirstLandingTestIsWhenTheFigureReachesZ5) {
  for (bool platform_under : {true, false}) {
    SCOPED_TRACE(platform_under ? "a platform under the figure" : "nothing under the figure");
    OpenGame();
    sculptora::Platform* first = PlatformAt(*engine, 5);
    ASSERT_TRUE(first);
    // X 0 is where a finger in the middle of the screen steers the figure, so the platform is
    // either right under the landing or 50 units away from it. Setting X here also takes the
    // random placement out of the test.
    first->transform().SetPosition({platform_under ? 0.0f : 50.0f, 0, 5});
    StartRun();  // the first hop starts at Z 0, where nothing lies: no test there
    ASSERT_TRUE(game().gameIsStarted);
    EXPECT_FALSE(game().isGameOver);
    // Waits for either outcome, a point or a game over, so the same wait serves both cases. The Z
    // check that follows then proves that the decision fell at 5 and not at an earlier or later
    // place.
    engine.StepUntil([&] { return game().point > 0 || game().isGameOver; }, 600);
    EXPECT_FLOAT_EQ(figureRoot().transform().position().z, 5);
    EXPECT_EQ(game().point, platform_under ? 1 : 0);
    EXPECT_EQ(game().isGameOver, !platform_under);
    Release();
  }
}

// The sample scans are written off their origin (the holder's offset brings
// them back over it): in the game the scan itself, its shadow and its landing
// test share one X, wherever the finger takes it.
TEST_F(GameRunTest, TheScannedFigureStandsOverItsShadowAndItsLandingPoint) {
  MakeFigureHolder(/*sample=*/true);
  OpenGame();
  auto* part = body().GetComponentInChildren<platform::MeshRenderer>();
  ASSERT_TRUE(part && part->mesh && !part->mesh->positions.empty());
  // Gives the world X half-way between the outermost vertices. Going through the part's transform
  // takes in the holder's offset, and using the extremes rather than an average keeps densely
  // meshed areas from pulling the result to one side.
  auto seen_x = [&] {
    float low = INFINITY, high = -INFINITY;
    for (const Vec3& p : part->mesh->positions) {
      const float x = part->transform().TransformPoint(p).x;
      low = std::min(low, x), high = std::max(high, x);
    }
    return (low + high) / 2;
  };
  auto expect_together = [&](const char* when) {
    SCOPED_TRACE(when);
    const float root_x = figureRoot().transform().position().x;
    EXPECT_NEAR(seen_x(), root_x, 0.1f) << "the scan stands over the root";
    EXPECT_NEAR(game().shadow->transform().position().x, root_x, 0.01f);
  };
  expect_together("before the run");
  StartRun();
  ASSERT_EQ(SteerUntil(6), 6);  // steered onto platforms left and right
  // Without this the second comparison could pass with everything still at X 0, where a shadow or
  // scan that fails to follow the root would go unnoticed.
  EXPECT_NE(figureRoot().transform().position().x, 0);
  expect_together("after six landings");
  Release();
}

TEST_F(GameRunTest, TheFingerSteersTheFigureAcrossTheLane) {
  OpenGame();
  const float w = static_cast<float>(engine->screen().width());
  struct Case {
    float finger_x;
    float target_x;
  };
  // The screen's width maps onto X -5 to 5 as (finger / width - 0.5) * 10, so a quarter of the
  // width gives -2.5. Fingers 300 pixels outside either edge are held at -5 and 5.
  const Case cases[] = {{0, -5}, {w / 2, 0}, {w, 5}, {-300, -5}, {w + 300, 5}, {w / 4, -2.5f}};
  for (const Case& c : cases) {
    Hold(c.finger_x);
    engine->Step();
    EXPECT_FLOAT_EQ(game().GetPositionTouchX(), c.target_x) << "finger at " << c.finger_x;
  }
  Release();
  // The loop above checks only the computed target; this one checks that the figure gets there.
  // Each case opens the level afresh, so the figure sets out from the start and has one hop to
  // cover the distance.
  for (const Case& c : {cases[0], cases[1], cases[2]}) {
    SCOPED_TRACE("finger at " + std::to_string(c.finger_x));
    OpenGame();
    Hold(c.finger_x);
    engine->Step();
    ASSERT_TRUE(game().gameIsStarted);
    // The whole first hop under the finger brings the figure to its target.
    engine.StepUntil([&] { return figureRoot().transform().position().z >= 4.99f; }, 600);
    EXPECT_NEAR(figureRoot().transform().position().x, c.target_x, 0.02f);
    Release();
    engine->Step();
  }
}

TEST_F(GameRunTest, ReleasingTheFingerFreezesTheSidewaysPlace) {
  OpenGame();
  Hold(static_cast<float>(engine->screen().width()));
  // The test takes 10 + 1 + 15 = 26 frames, while the first hop lasts about 36, so no landing
  // falls inside it. X must stay exactly the same after the release, while Z must go on growing.
  engine->RunFrames(10);
  Release();
  engine->Step();
  const float x = figureRoot().transform().position().x;
  EXPECT_GT(x, 2);
  engine->RunFrames(15);
  EXPECT_EQ(figureRoot().transform().position().x, x);
  EXPECT_GT(figureRoot().transform().position().z, 2);
}

TEST_F(GameRunTest, AFirstTouchOnAButtonStartsOnlyTheMusic) {
  OpenGame();
  sculptora::MusicAI* music = sculptora::MusicAI::instanse.get();
  ASSERT_TRUE(music && music->music);
  EXPECT_FALSE(music->music->isPlaying());
  Tap("GameCanvas/MenuBand/LeaderboardButton");
  EXPECT_TRUE(music->music->isPlaying());
  EXPECT_FALSE(game().gameIsStarted);
  EXPECT_EQ(engine->social().shownScreen(), platform::SocialScreen::kLeaderboard);
  Tap("GameServicesLeaderboard/Panel/Close");
  EXPECT_EQ(engine->social().shownScreen(), platform::SocialScreen::kNone);
  // The first touch has been spent: holding the screen no longer starts it.
  StartRun();
  engine->RunFrames(30);
  Release();
  EXPECT_FALSE(game().gameIsStarted);
  // With the first touch used up by the leaderboard button, the Play button is what still starts
  // the run.
  Tap("GameCanvas/tutoAtStart/PlayButton");
  EXPECT_TRUE(game().gameIsStarted);
  EXPECT_FALSE(Find("GameCanvas/tutoAtStart")->activeSelf());
  EXPECT_FALSE(Find("GameCanvas/MenuBand/MenuButton")->activeSelf());
}

TEST_F(GameRunTest, AFirstHoldInTheMiddleStartsTheRunAndTheMusic) {
  OpenGame();
  StartRun();
  EXPECT_TRUE(game().gameIsStarted);
  EXPECT_TRUE(sculptora::MusicAI::instanse->music->isPlaying());
  for (const char* hidden :
       {"GameCanvas/titleText", "GameCanvas/bestScoreText", "GameCanvas/tutoAtStart",
        "GameCanvas/MenuBand", "GameCanvas/MenuBand/AchievementsButton"})
    EXPECT_FALSE(Find(hidden)->activeSelf()) << hidden;
}

TEST_F(GameRunTest, TheGameServicesScreensTakeTapsThatWouldStartTheRun) {
  OpenGame();
  ASSERT_TRUE(sculptora::GooglePlayServices::Instance);
  // Opened through the service and not by a tap, so the level's first touch is still unspent. The
  // hold that follows would start the run if the list did not catch it.
  sculptora::GooglePlayServices::Instance->OpenAcheivementsUi();
  engine->Step();
  StartRun();  // in the middle of the screen, over the list
  EXPECT_TRUE(game().IsCanvasButtonPressed());
  EXPECT_FALSE(game().gameIsStarted);
  Release();
  engine->RunFrames(2);
  Tap("GameServicesAchievements/Panel/Close");
  EXPECT_EQ(engine->social().shownScreen(), platform::SocialScreen::kNone);
  EXPECT_FALSE(game().gameIsStarted);
}

TEST_F(GameRunTest, ClickStartAfterTheGameOverDoesNothing) {
  OpenGame();
  Hold(static_cast<float>(engine->screen().width()));  // far off the lane: the first landing misses
  engine->Step();
  RunToGameOverScreen();
  Release();
  ASSERT_TRUE(game().isGameOver);
  ASSERT_TRUE(Find("GameCanvas/gameOverObject")->activeSelf());
  EXPECT_FLOAT_EQ(body().transform().localPosition().y, -10) << "the body sank under the lane";
  // Taken before ClickStart to show that the root stays put. The 60 frames that follow outlast a
  // whole first hop of about 36, so a hop set going by mistake would show up as movement or as a
  // tween on the root.
  const Vec3 root = figureRoot().transform().position();
  game().ClickStart();
  engine->RunFrames(60);
  EXPECT_TRUE(game().gameIsStarted);
  EXPECT_TRUE(Find("GameCanvas/MenuBand/MenuButton")->activeSelf());
  EXPECT_EQ(engine->tweens().CountFor(&figureRoot()), 0);
  EXPECT_EQ(figureRoot().transform().position(), root);
}

TEST_F(GameRunTest, TheLandingRayLooksPastTheFiguresOwnColliders) {
  OpenGame();
  // A collider of the figure below its feet: taken for ground, it would
  // carry the figure over every gap.
  GameObject* foot = engine->CreateObject("Foot", &body());
  foot->transform().SetLocalPosition({0, -1, 0});
  foot->AddComponent<platform::SphereCollider>()->set_radius(0.4f);
  PlatformAt(*engine, 5)->transform().SetPosition({50, 0, 5});
  StartRun();
  engine.StepUntil([&] { return game().isGameOver; }, 600);
  EXPECT_TRUE(game().isGameOver);
  EXPECT_FLOAT_EQ(figureRoot().transform().position().z, 5);
}

// The parameter picks the missing piece: true makes a holder and clears its figure, false makes no
// holder at all. Both must end in the same way, with the logged error and the Menu scene.
class GameWithoutAFigureTest : public testing_support::GameTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(GameWithoutAFigureTest, GoesBackToTheMenuWithAnError) {
  const bool holder_without_figure = GetParam();
  if (holder_without_figure) MakeFigureHolder().forDiceGame.Reset();
  engine->scenes().LoadSceneNow("Game");
  engine.StepUntil([&] { return Active() == "Menu"; }, 10);
  EXPECT_EQ(Active(), "Menu");
  EXPECT_TRUE(
      engine.Logged(platform::LogType::Error, "Mini-game: there is no figure to play with"));
  // A level that opens properly stores its first second at once, so the absent key shows that the
  // time counter never began.
  EXPECT_FALSE(engine->preferences().HasKey("TotalGameTime"));
}

INSTANTIATE_TEST_SUITE_P(NoHolderOrFigureStillDownloading, GameWithoutAFigureTest,
                         ::testing::Bool());

TEST_F(GameRunTest, LeavingMidRunStopsTheHopsOnTheFigureAndPutsItsBodyBack) {
  OpenGame();
  const Vec3 body_before = sculptora::AvoCharacter::kRawModelPosition;
  StartRun();
  SteerUntil(3);
  // Five frames into the fourth hop the tweens are still running, which is the state this test
  // needs: leaving has to stop them and undo the lift of the body. The height check below guards
  // that condition.
  engine->RunFrames(5);  // in the air
  ASSERT_GT(body().transform().position().y, 0.1f);
  game().BackToMenu();
  engine->Step();
  ASSERT_EQ(Active(), "Menu");
  Release();
  EXPECT_EQ(engine->tweens().CountFor(&figureRoot()), 0);
  EXPECT_EQ(body().transform().localPosition(), body_before);
  const Vec3 root = figureRoot().transform().position();
  engine->RunFrames(120);  // the hop's callbacks would reach a destroyed controller here
  EXPECT_EQ(figureRoot().transform().position(), root);
  EXPECT_EQ(body().transform().localPosition(), body_before);
}

TEST_F(GameRunTest, LeavingDuringTheSinkCountsThatGameOverOnce) {
  struct Case {
    const char* name;
    double seconds_after_game_over;
  };
  for (const Case& c : {Case{"mid-sink", 0.5}, Case{"after the sink", 1.5}}) {
    SCOPED_TRACE(c.name);
    // The counter lives in the preferences and outlasts a reopened level. Left in place, it would
    // stand at 2 after the second case.
    engine->preferences().DeleteKey("GAMEOVER_COUNT");
    OpenGame();
    StartRun();
    SteerUntil(2);
    Release();
    game().GameOver();
    engine->RunFor(c.seconds_after_game_over);
    game().BackToMenu();
    engine->Step();
    ASSERT_EQ(Active(), "Menu");
    EXPECT_EQ(engine->preferences().GetInt("GAMEOVER_COUNT"), 1);
    // Runs past the one second of the sink, so a callback left over from it would have time to
    // count the same game over again.
    engine->RunFor(2);
    EXPECT_EQ(engine->preferences().GetInt("GAMEOVER_COUNT"), 1);
    EXPECT_EQ(body().transform().localPosition(), sculptora::AvoCharacter::kRawModelPosition);
  }
}

}  // namespace
