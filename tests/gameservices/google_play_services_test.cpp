// The game-services wrapper: one for the app's life, its sign-in line, the
// bands of each game over's reports, identifiers from the settings, and the
// driver's view of the platform.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "../minigame/game_fixture.h"
#include "gameservices/game_services_command.h"
#include "gameservices/google_play_services.h"
#include "platform/driver/ui_driver.h"
#include "platform/prefs/preference_store.h"
#include "platform/social/local_game_services.h"
#include "platform/social/social_platform.h"

using sculptora::GooglePlayServices;

namespace {

class GooglePlayServicesTest : public testing_support::GameTest {
 protected:
  // Settings() is static because it is called before the base class, and with it the object, has
  // been built.
  GooglePlayServicesTest() : GameTest(Settings()) {}
  static platform::Settings Settings() { return {}; }

  // Valid only after OpenGame(), which brings the wrapper into being.
  GooglePlayServices& wrapper() { return *GooglePlayServices::Instance; }
  // The ids with progress, from the platform.
  std::set<std::string> Unlocked() {
    // Also checks that progress is all or nothing: an achievement that was reported must stand at
    // 100, not somewhere between.
    std::set<std::string> out;
    for (const auto& a : engine->social().achievements())
      if (a.percent > 0) {
        EXPECT_EQ(a.percent, 100.0) << a.id;
        out.insert(a.id);
      }
    return out;
  }
};

TEST_F(GooglePlayServicesTest, OnlyTheBandHoldingEachValueIsReported) {
  OpenGame();
  engine->RunFrames(2);  // signed in
  ASSERT_TRUE(engine->social().localUserAuthenticated());
  struct Case {
    int points, crystals, seconds;
    std::set<std::string> reported;
  };
  // A band begins at its own value and lasts until the next begins: 49 points still earn points_40
  // and 50 earn points_50. Time is given in seconds, so 299 is minutes_1 and 300 is minutes_5,
  // while 37500 seconds are 625 minutes. The top band has no upper end, hence INT_MAX.
  const Case cases[] = {
      {9, 9, 59, {}},
      {10, 0, 0, {"sculptora.points_10"}},
      {25, 0, 0, {"sculptora.points_20"}},
      {49, 29, 299, {"sculptora.points_40", "sculptora.crystal_10", "sculptora.minutes_1"}},
      {50, 30, 300, {"sculptora.points_50", "sculptora.crystal_30", "sculptora.minutes_5"}},
      {INT_MAX,
       1000,
       1499,
       {"sculptora.points_50", "sculptora.crystal_1000", "sculptora.minutes_5"}},
      {0, 999, 1500, {"sculptora.crystal_810", "sculptora.minutes_25"}},
      {0, 270, 37499, {"sculptora.crystal_270", "sculptora.minutes_125"}},
      {0, 90, 37500, {"sculptora.crystal_90", "sculptora.minutes_625"}},
      {0, 809, 7500, {"sculptora.crystal_270", "sculptora.minutes_125"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.crystals) +
                 " diamonds, " + std::to_string(c.seconds) + " s");
    // Points, crystals and time are gathered into one set and compared as a whole, so an extra
    // lower band would fail the check as much as a missing one.
    std::set<std::string> bands;
    for (const auto& list :
         {wrapper().PointsAchievements(c.points), wrapper().CrystalAchievements(c.crystals),
          wrapper().TimeAchievements(c.seconds)})
      bands.insert(list.begin(), list.end());
    EXPECT_EQ(bands, c.reported);
  }
  // Through the platform: a first run of 25 points reports the 20-point
  // achievement, not the 10-point one.
  wrapper().UnlockAchievements(25, 10, 60);
  // The platform handles reports in a later frame, so nothing could be read before this step.
  engine->Step();
  EXPECT_EQ(Unlocked(), (std::set<std::string>{"sculptora.points_20", "sculptora.crystal_10",
                                               "sculptora.minutes_1"}));
}

TEST_F(GooglePlayServicesTest, TheGameOverReportsTheRunAndTheTotals) {
  // Stored before the game opens, which starts its totals from them. One more diamond reaches
  // crystal_30, and two more seconds reach the 60 of minutes_1. The 12 points come from this run
  // alone and fall in the band of points_10.
  engine->preferences().SetInt("_DIAMOND", 29);
  engine->preferences().SetInt("TotalGameTime", 58);
  OpenGame();
  StartRun();
  ASSERT_EQ(SteerUntil(12), 12);
  engine->RunFor(1.1);  // two more seconds counted
  while (game().diamond < 30) game().Add1Diamond();
  // The end of the run sends the reports, with the run's points and the stored totals of diamonds
  // and time.
  game().GameOver();
  engine->Step();
  EXPECT_EQ(Unlocked(), (std::set<std::string>{"sculptora.points_10", "sculptora.crystal_30",
                                               "sculptora.minutes_1"}));
}

TEST_F(GooglePlayServicesTest, SignInLogsItsLineInALaterFrame) {
  OpenGame();
  // Opening the game only asks for the sign-in. The answer comes in a later frame, so no line may
  // be there yet.
  EXPECT_FALSE(engine.Logged("Authenticate"));
  engine->RunFrames(2);
  EXPECT_TRUE(engine.Logged(platform::LogType::Log, "<color=gren> Authenticate succes </color>"));
}

TEST_F(GooglePlayServicesTest, ASecondWrapperRemovesItselfAndTheFirstKeepsItsSignIn) {
  OpenGame();
  engine->RunFrames(2);
  GooglePlayServices* first = GooglePlayServices::Instance.get();
  ASSERT_TRUE(first);
  game().reatartLevel();  // the level's start makes none: one is there
  engine->RunFrames(2);
  // The level makes no second wrapper, so one is placed by hand from the same prefab. The frames
  // that follow give it time to remove itself.
  engine->Instantiate(*game().GooglePlayServicesPref);
  engine->RunFrames(2);
  EXPECT_EQ(GooglePlayServices::Instance.get(), first);
  EXPECT_EQ(engine->scenes().FindAll<GooglePlayServices>().size(), 1u);
  EXPECT_TRUE(engine->social().localUserAuthenticated());
  int lines = 0;
  // The comparison adds 1 for a matching line and 0 for any other. A second sign-in would bring
  // the count to 2.
  for (const auto& l : engine.log()) lines += l.text.find("Authenticate") != std::string::npos;
  EXPECT_EQ(lines, 1) << "signed in once";
}

class SignInFailsTest : public testing_support::GameTest {
 protected:
  SignInFailsTest() : GameTest(Failing()) {}
  static platform::Settings Failing() {
    platform::Settings s;
    // Makes the local platform refuse the sign-in, which leads the wrapper down its error path.
    s.Set("gameservices.sign_in_fails", "true");
    return s;
  }
};

TEST_F(SignInFailsTest, AFailedSignInIsLoggedAndReportsAreDropped) {
  OpenGame();
  engine->RunFrames(2);
  EXPECT_TRUE(engine.Logged(platform::LogType::Log, "<color=red> Authenticate error </color>"));
  EXPECT_FALSE(engine->social().localUserAuthenticated());
  // These values reach the top band of points, crystals and time alike, so a report that slipped
  // through would be seen in the loop below.
  GooglePlayServices::Instance->UnlockAchievements(50, 1000, 40000);
  engine->RunFrames(2);
  for (const auto& a : engine->social().achievements()) EXPECT_EQ(a.percent, 0) << a.id;
  // The platform warns when it cannot take a report. No such warning means that the wrapper held
  // the reports back itself.
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "not reported")) << "nothing was sent";
  // No retry: a later start of the level does not sign in again.
  game().reatartLevel();
  engine->RunFrames(3);
  int lines = 0;
  for (const auto& l : engine.log())
    lines += l.text.find("Authenticate error") != std::string::npos;
  // Still one line after the level has started again, so the failed sign-in was not repeated.
  EXPECT_EQ(lines, 1);
}

class MissingIdentifierTest : public testing_support::GameTest {
 protected:
  MissingIdentifierTest() : GameTest(WithoutOne()) {}
  static platform::Settings WithoutOne() {
    platform::Settings s = GameSettings({});
    platform::Settings out;
    for (const auto& [name, value] : s.values())
      if (name != "gameservices.achievement_10_points_platforms") out.Set(name, value);
    // An empty value counts as no identifier: the wrapper warns with the constant's name and goes
    // on with the others, as the 20-point one below shows.
    out.Set("gameservices.achievement_10_points_platforms", "");
    return out;
  }
};

TEST_F(MissingIdentifierTest, AConstantWithoutASettingIsNamedAndItsReportFails) {
  OpenGame();
  engine->RunFrames(2);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning,
                            "no identifier for achievement_10_points_platforms"));
  EXPECT_TRUE(GooglePlayServices::Instance->ids().achievement_10_points_platforms.empty());
  EXPECT_EQ(GooglePlayServices::Instance->ids().achievement_20_points_platforms,
            "sculptora.points_20");
  // 12 points fall in the band whose identifier is empty. The report is still sent, and it is the
  // platform that turns it down, so no achievement moves.
  GooglePlayServices::Instance->UnlockAchievements(12, 0, 0);
  engine->RunFrames(2);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "the catalogue has no such achievement"));
  for (const auto& a : engine->social().achievements()) EXPECT_EQ(a.percent, 0) << a.id;
}

TEST_F(GooglePlayServicesTest,
       TheShippedSettingsNameAnAchievementOfTheShippedCatalogueForEachConstant) {
  OpenGame();
  std::set<std::string> listed;
  for (const auto& a : engine->social().achievements()) listed.insert(a.id);
  const sculptora::GPGSIds& ids = GooglePlayServices::Instance->ids();
  // Each constant pairs its name with a pointer to the member that holds its identifier, so a
  // constant added to the list is checked here without a change to the test.
  for (const auto& c : sculptora::GPGSIds::Constants()) {
    // The leaderboard is not an achievement and is checked against its own list below.
    if (c.name == "leaderboard_main_rating") continue;
    EXPECT_TRUE(listed.count(ids.*c.value)) << c.name;
  }
  // The loop shows that each constant has its achievement. Equal counts show the other direction,
  // that the catalogue lists none without a constant.
  EXPECT_EQ(listed.size(), sculptora::GPGSIds::Constants().size() - 1);
  // The leaderboards are read from the catalogue of the local platform, which the general
  // interface does not offer here.
  auto* local = dynamic_cast<platform::LocalGameServices*>(&engine->social());
  ASSERT_TRUE(local);
  ASSERT_EQ(local->catalogue().leaderboards.size(), 1u);
  EXPECT_EQ(local->catalogue().leaderboards[0].id, ids.leaderboard_main_rating);
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "no identifier"));
}

TEST_F(GooglePlayServicesTest, TheDriverTellsWhatThePlatformHoldsAndShows) {
  OpenGame();
  platform::UiDriver driver(*engine);
  sculptora::AddGameServicesCommand(driver, *engine);
  // Asks afresh on each call and parses the answer, so each check sees the state at that moment.
  auto ask = [&] {
    return platform::UiDriver::Json::parse(driver.Handle(R"({"cmd": "gameservices"})"));
  };
  auto answer = ask();
  EXPECT_EQ(answer["ok"], true);
  // No frame has run since the game opened, so the sign-in is still pending. The achievements are
  // listed all the same, each with its progress.
  EXPECT_EQ(answer["signedIn"], false);
  EXPECT_TRUE(answer["screen"].is_null());
  EXPECT_EQ(answer["achievements"]["sculptora.points_10"], 0.0);
  EXPECT_EQ(answer["achievements"].size(), 21u);
  engine->RunFrames(2);
  GooglePlayServices::Instance->UnlockAchievements(10, 0, 0);
  GooglePlayServices::Instance->OpenAcheivementsUi();
  // The report needs a frame to reach the platform before the driver can tell of it.
  engine->Step();
  answer = ask();
  EXPECT_EQ(answer["signedIn"], true);
  EXPECT_EQ(answer["achievements"]["sculptora.points_10"], 100.0);
  EXPECT_EQ(answer["screen"], "achievements");
  GooglePlayServices::Instance->OpenLeaderboardUi();
  // Opening the leaderboard replaces the achievements screen at once, without a frame between.
  EXPECT_EQ(ask()["screen"], "leaderboard");
}

}  // namespace
