// Points, colours, day and night, placement, scores, counters and the time
// in the game, with the stored preferences they keep; and Util's numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "game_fixture.h"
#include "minigame/game_day_night_controller.h"
#include "minigame/platform.h"
#include "minigame/util.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/widgets.h"

using sculptora::Util;

namespace {

using GameScoresTest = testing_support::GameTest;

TEST_F(GameScoresTest, EveryThirdPointRecoloursThePlatformsAndEveryFortiethTurnsTheSky) {
  OpenGame();
  // The opening colour is itself a tween on the game object. While it ran, CountFor would be above
  // zero and point 1 would look like a recolour.
  engine->RunFor(1.1);  // the first colour has been tweened in
  auto* sky = game().skyboxChanger.get();
  ASSERT_TRUE(sky);
  for (int point = 1; point <= 120; ++point) {
    game().Add1Point();
    const bool recoloured = engine->tweens().CountFor(&game()) > 0;
    EXPECT_EQ(recoloured, point % 3 == 0) << "point " << point;
    // Finishes the recolour at once, so the next point starts with no tween on the game and the
    // count tells about that point alone.
    engine->tweens().KillTarget(&game(), true);
    // Integer division numbers the blocks of forty, and odd blocks are night: 39 / 40 = 0 is day,
    // 40 and 79 give 1 for night, 80 gives 2 for day again, and 120 gives 3 for night.
    const bool night = (point / 40) % 2 == 1;
    EXPECT_EQ(engine->renderSettings().skybox, night ? sky->nightSkybox : sky->daySkybox)
        << "point " << point;
  }
  // A recolour ends on the first colour of the shuffled list, on the shared material.
  game().point = 2;
  game().Add1Point();
  engine->RunFor(1.1);
  EXPECT_EQ(game().plateformMaterial->color, game().colors.front());
}

TEST_F(GameScoresTest, NightAndDayBringTheirFogAndAmbientLight) {
  OpenGame();
  struct Case {
    int point;
    bool night;
  };
  // The points rise from case to case because the loop below can only add them; the same run goes
  // on from 40 to 80 to 120.
  for (const Case& c : {Case{40, true}, Case{80, false}, Case{120, true}}) {
    while (game().currentPoint < c.point) game().Add1Point();
    const platform::RenderSettings& s = engine->renderSettings();
    const platform::Color fog =
        c.night ? platform::Color{0, 0, 0, 1} : platform::Color{0.67f, 0.55f, 0, 1};
    EXPECT_EQ(s.fogColor, fog) << c.point;
    EXPECT_EQ(s.ambientSkyColor, c.night ? platform::Color::Black() : platform::Color::White())
        << c.point;
    EXPECT_EQ(game().skyboxChanger->day, !c.night) << c.point;
  }
}

TEST_F(GameScoresTest, TenThousandSeededPlacementsKeepToTheLaneAndItsSides) {
  OpenGame();
  platform::GameObject* t = engine->CreateObject("Probe");
  constexpr int kPlacements = 10000;
  Util::Seed(77);
  // A copy of the generator's state before the first placement. Stepping it forward later until it
  // equals the live generator counts the numbers that the placements drew.
  const std::mt19937_64 before = Util::random();
  int left = 0, right = 0, centre = 0;
  for (int i = 0; i < kPlacements; ++i) {
    // Read before the call, since SpawnPlatform moves the count on. The platform lands at Z = slot
    // * 5, so with a count of 6 the next one goes to 35.
    const int slot = game().spawnPlatformCount + 1;
    game().SpawnPlatform(t);
    const platform::Vec3 p = t->transform().position();
    ASSERT_GE(p.x, -3.0f);
    ASSERT_LT(p.x, 3.0f);
    ASSERT_EQ(p.y, 0.0f);
    ASSERT_EQ(p.z, slot * 5.0f);
    (p.x < -1 ? left : p.x >= 1 ? right : centre) += 1;
  }
  // A placement off the centre line takes four numbers, one anywhere in the
  // lane two: the numbers drawn tell how many went off the centre line.
  std::mt19937_64 replay = before;
  // At most four numbers go into one placement, so a limit of five for each ends the search if the
  // two generators never meet.
  long drawn = 0;
  while (!(replay == Util::random()) && drawn < 5 * kPlacements) replay(), ++drawn;
  // Every placement takes two numbers and an off-centre one takes two more. If 34000 were drawn,
  // (34000 - 20000) / 2 = 7000 placements were off centre, a share of 0.70.
  const double off_centre = (drawn - 2.0 * kPlacements) / 2.0 / kPlacements;
  EXPECT_NEAR(off_centre, 0.70, 0.015);
  // The rest land anywhere in [-3, 3): a third of them in the middle.
  EXPECT_NEAR(centre / double(kPlacements), 0.30 / 3, 0.01);
  // Half of the 0.70 off-centre placements, 0.35, plus a third of the 0.30 that land anywhere,
  // 0.10, makes 0.45 for each side.
  EXPECT_NEAR(left / double(kPlacements), 0.45, 0.015);
  EXPECT_NEAR(right / double(kPlacements), 0.45, 0.015);
}

TEST_F(GameScoresTest, TheSameSeedPlacesTheSamePlatforms) {
  std::vector<float> first, second;
  for (auto* out : {&first, &second}) {
    // The seed must be set before the level opens, because opening it already places the six
    // platforms compared here.
    Util::Seed(99);
    OpenGame();
    for (auto* p : engine->scenes().FindAll<sculptora::Platform>())
      out->push_back(p->transform().position().x);
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 6u);
}

TEST_F(GameScoresTest, AGameOverKeepsTheBestScoreAndTheLastOne) {
  struct Case {
    std::optional<int> stored_best;
    int run;
    std::optional<int> best_after;
    int shown_best;
  };
  // A best score is written only when beaten. A first run of 0 therefore leaves the key absent
  // while the card shows 0, an equal 10 changes nothing, and 11 replaces 10.
  const Case cases[] = {
      {std::nullopt, 0, std::nullopt, 0}, {10, 10, 10, 10}, {10, 11, 11, 11}, {10, 9, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("best " +
                 (c.stored_best ? std::to_string(*c.stored_best) : std::string("absent")) +
                 ", run " + std::to_string(c.run));
    engine->preferences().DeleteAll();
    if (c.stored_best) engine->preferences().SetInt("_BESTSCORE", *c.stored_best);
    OpenGame();
    game().point = game().currentPoint = c.run;
    game().GameOver();
    EXPECT_EQ(engine->preferences().FindInt("_BESTSCORE"), c.best_after);
    // The default of -1 tells a stored 0 from a missing key: the last score is written even when
    // the run made no points.
    EXPECT_EQ(engine->preferences().GetInt("_LASTSCORE", -1), c.run);
    EXPECT_EQ(game().GameOverBestScore->text, std::to_string(c.shown_best));
    EXPECT_EQ(game().GameCurrentScore->text, std::to_string(c.run));
  }
}

TEST_F(GameScoresTest, TheGameOverCounterRunsUpToFiveThenStartsAgain) {
  // The sixth game over puts the counter back to 0, not to 1, so the full cycle is six long. The
  // value carries over between the reopened levels through the preferences.
  const int expected[] = {1, 2, 3, 4, 5, 0, 1};
  for (int i = 0; i < 7; ++i) {
    OpenGame();
    const int before = engine->preferences().GetInt("GAMEOVER_COUNT");
    game().GameOver();
    EXPECT_EQ(engine->preferences().GetInt("GAMEOVER_COUNT"), before)
        << "counted once the sinking has ended";
    engine->RunFor(1.05);  // the sinking
    ASSERT_TRUE(game().sinkEnded());
    EXPECT_EQ(engine->preferences().GetInt("GAMEOVER_COUNT"), expected[i]) << "game over " << i + 1;
    EXPECT_TRUE(game().gameOverObject->activeSelf());
  }
}

TEST_F(GameScoresTest, TheFirstStartSetsTheTenFlagsOnce) {
  OpenGame();
  platform::PreferenceStore& prefs = engine->preferences();
  EXPECT_EQ(prefs.GetInt("c1"), 1);
  for (int i = 2; i <= 10; ++i) {
    EXPECT_TRUE(prefs.HasKey("c" + std::to_string(i))) << i;
    // Reading with -1 as the default shows that the zero was really stored.
    EXPECT_EQ(prefs.GetInt("c" + std::to_string(i), -1), 0) << i;
  }
  prefs.SetInt("c2", 7);
  OpenGame();
  EXPECT_EQ(prefs.GetInt("c2"), 7) << "c1 set: nothing is written again";
  // A wipe of every key (sign-in rejected, reset button) starts them over.
  prefs.SetInt("_BESTSCORE", 30);
  prefs.DeleteAll();
  OpenGame();
  EXPECT_EQ(prefs.GetInt("c1"), 1);
  EXPECT_EQ(prefs.GetInt("c2", -1), 0);
  EXPECT_EQ(game().bestScoreText->text, "best score: 0");
  EXPECT_EQ(game().diamondText->text, "0");
}

TEST_F(GameScoresTest, TheTimeInTheGameCountsAtOnceEverySecondAndAcrossARestart) {
  OpenGame();
  EXPECT_EQ(game().TimeInGame, 1);
  // Stored with every second: an app killed here keeps the visit.
  EXPECT_EQ(engine->preferences().GetInt("TotalGameTime"), 1);
  // One second was counted on opening, and three more pass in 3.5 s, which makes 4. The extra half
  // second keeps the check away from the moment of a tick.
  engine->RunFor(3.5);
  EXPECT_EQ(game().TimeInGame, 4);
  EXPECT_EQ(engine->preferences().GetInt("TotalGameTime"), 4);
  game().reatartLevel();
  engine->Step();
  ASSERT_EQ(Active(), "game");
  engine->Step();
  // The restarted level counts one at once, as a fresh one does, so the stored 4 becomes 5; the
  // unfinished half second is not carried over.
  EXPECT_EQ(game().TimeInGame, 5);
  engine->RunFor(2.0);
  EXPECT_EQ(game().TimeInGame, 7);
  EXPECT_EQ(engine->preferences().GetInt("TotalGameTime"), 7);
}

TEST_F(GameScoresTest, AStoredPlayerColourOutsideTheTenGivesColourZero) {
  struct Case {
    int stored;
    int used;
  };
  // Indexes 0 to 9 are valid. Anything outside falls back to 0 with a warning, while a stored 0
  // gives the same colour without one.
  for (const Case& c :
       {Case{3, 3}, Case{9, 9}, Case{0, 0}, Case{-1, 0}, Case{10, 0}, Case{INT_MAX, 0}}) {
    SCOPED_TRACE(c.stored);
    engine->preferences().SetInt("_PLAYERCOLOR", c.stored);
    OpenGame();
    EXPECT_EQ(game().playerMaterial->color, game().playerColors.at(static_cast<size_t>(c.used)));
    EXPECT_EQ(engine.Logged(platform::LogType::Warning,
                            "stored player colour " + std::to_string(c.stored)),
              c.stored != c.used);
  }
}

TEST_F(GameScoresTest, CountersStopAtTheLimitOfTheirNumbers) {
  // Each stored number already sits at the largest int, where one more would overflow. The totals
  // must stay there, while the run's own diamond count still goes from 0 to 1.
  engine->preferences().SetInt("_DIAMOND", INT_MAX);
  engine->preferences().SetInt("TotalGameTime", INT_MAX);
  engine->preferences().SetInt("GAMEOVER_COUNT", INT_MAX);
  OpenGame();
  EXPECT_EQ(game().TimeInGame, INT_MAX);
  game().Add1Diamond();
  EXPECT_EQ(game().diamond, INT_MAX);
  EXPECT_EQ(game().currentDiamont, 1);
  game().GameOver();
  EXPECT_EQ(engine->preferences().GetInt("_DIAMOND"), INT_MAX);
  engine->RunFor(1.05);
  EXPECT_EQ(engine->preferences().GetInt("GAMEOVER_COUNT"), 0) << "past the limit of 5";
}

TEST_F(GameScoresTest, DiamondsReachTheStoredTotalOnlyAtTheGameOver) {
  engine->preferences().SetInt("_DIAMOND", 4);
  OpenGame();
  EXPECT_EQ(game().diamondText->text, "4");
  game().Add1Diamond();
  game().Add1Diamond();
  EXPECT_EQ(game().diamondText->text, "6");
  EXPECT_EQ(engine->preferences().GetInt("_DIAMOND"), 4);
  game().reatartLevel();  // an abandoned run's diamonds are lost
  engine->RunFrames(2);
  EXPECT_EQ(game().diamondText->text, "4");
  game().Add1Diamond();
  game().GameOver();
  EXPECT_EQ(engine->preferences().GetInt("_DIAMOND"), 5);
  // The card shows what this run earned, not the total: 4 were stored, one was collected, and the
  // two from the abandoned run are in neither number.
  EXPECT_EQ(game().GameNewDiaamonds->text, "+1");
}

// ---- Util ---------------------------------------------------------------------------

TEST(UtilTest, RandomNumbersStayBelowTheirMaximumEvenWhereUIsRoundedToOne) {
  // The largest double below 1 turns into exactly 1.0f as a float. Scaling with that value would
  // return the maximum itself, which the half-open range must not contain.
  const double just_below_one = std::nextafter(1.0, 0.0);
  ASSERT_EQ(static_cast<float>(just_below_one), 1.0f);
  struct Range {
    float min, max;
  };
  for (const Range& r :
       {Range{-3, -1}, Range{-3, 3}, Range{1, 3}, Range{0, 100}, Range{-1e6f, 1e6f}}) {
    SCOPED_TRACE(std::to_string(r.min) + " .. " + std::to_string(r.max));
    for (double u : {0.0, 0.5, 0.999999, just_below_one}) {
      const float v = Util::ScaleUnit(u, r.min, r.max);
      EXPECT_GE(v, r.min) << u;
      EXPECT_LT(v, r.max) << u;
    }
    EXPECT_EQ(Util::ScaleUnit(0.0, r.min, r.max), r.min);
    EXPECT_LT(
        Util::ScaleUnit(just_below_one, static_cast<double>(r.min), static_cast<double>(r.max)),
        static_cast<double>(r.max));
  }
  Util::Seed(5);
  for (int i = 0; i < 100000; ++i) {
    float v = Util::GetRandomNumber(-3.0f, -1.0f);
    ASSERT_GE(v, -3.0f);
    ASSERT_LT(v, -1.0f);
  }
}

TEST(UtilTest, TheUnitNumbersAreTheTop53BitsOfTheGenerator) {
  // Shifting a 64-bit number right by 11 leaves 53 bits, as many as a double holds exactly.
  // Dividing by 2^53 then gives a value from 0 up to, but not including, 1.
  Util::Seed(2024);
  std::mt19937_64 same(2024);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Util::NextUnit(), static_cast<double>(same() >> 11) / 9007199254740992.0);
}

TEST(UtilTest, ShuffleCanGiveEveryOrderAndLeavesAOneEntryListAlone) {
  Util::Seed(3);
  std::vector<int> one = {42};
  Util::Shuffle(one);
  EXPECT_EQ(one, std::vector<int>{42});
  std::vector<int> none;
  Util::Shuffle(none);
  EXPECT_TRUE(none.empty());
  std::map<std::vector<int>, int> seen;
  // Three entries have 3! = 6 orders, so 6000 shuffles should give about 1000 of each. The fixed
  // seed makes the counts the same on every run.
  for (int i = 0; i < 6000; ++i) {
    std::vector<int> v = {1, 2, 3};
    Util::Shuffle(v);
    ++seen[v];
  }
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, count] : seen) EXPECT_NEAR(count, 1000, 120);
}

TEST(UtilTest, IntegersBelowNAreEven) {
  Util::Seed(11);
  int counts[3] = {};
  for (int i = 0; i < 30000; ++i) ++counts[Util::NextBelow(3)];
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
  EXPECT_EQ(Util::NextBelow(1), 0u);
  // An upper limit of 0 leaves no valid number, and the call answers 0 instead of failing.
  EXPECT_EQ(Util::NextBelow(0), 0u);
}

TEST(UtilTest, TheSeedComesFromTheSettingWhenItIsANumber) {
  struct Case {
    const char* value;  // null: no setting
    bool fixed;
  };
  // The second value is 2^64 - 1, the largest seed that fits in 64 bits. A sign or trailing
  // letters make the setting unusable.
  for (const Case& c : {Case{"12345", true}, Case{"18446744073709551615", true}, Case{"-1", false},
                        Case{"12x", false}, Case{"", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    testing_support::TestEngine engine;
    if (c.value) engine->settings().Set("minigame.seed", c.value);
    Util::SeedFromSettings(engine->settings(), engine->log());
    // Seeding twice and comparing the first number drawn tells the two kinds apart: a fixed seed
    // repeats it, a fresh random one does not. The warning is due only when a setting is present
    // but cannot be used.
    const uint64_t first = Util::random()();
    Util::SeedFromSettings(engine->settings(), engine->log());
    EXPECT_EQ(Util::random()() == first, c.fixed);
    EXPECT_EQ(engine.Logged(platform::LogType::Warning, "minigame.seed"),
              c.value != nullptr && !c.fixed);
  }
}

TEST(UtilTest, ScoresKeepTheBestOnlyWhenBeaten) {
  testing_support::TestEngine engine;
  platform::PreferenceStore& prefs = engine->preferences();
  // A score of 0 does not beat the missing best, which reads as 0, so only the last score is
  // stored.
  Util::SetLastScore(prefs, 0);
  EXPECT_EQ(prefs.GetInt("_LASTSCORE", -1), 0);
  EXPECT_FALSE(prefs.HasKey("_BESTSCORE"));
  Util::SetLastScore(prefs, 8);
  Util::SetLastScore(prefs, 8);
  Util::SetLastScore(prefs, 3);
  EXPECT_EQ(Util::GetBestScore(prefs), 8);
  EXPECT_EQ(Util::GetLastScore(prefs), 3);
  EXPECT_FALSE(prefs.dirty()) << "written through at once";
  Util::SetPlayerColor(prefs, 4);
  Util::SetDiamond(prefs, 12);
  EXPECT_EQ(Util::GetPlayerColor(prefs), 4);
  EXPECT_EQ(Util::GetDiamond(prefs), 12);
  EXPECT_FALSE(prefs.dirty());
}

}  // namespace
