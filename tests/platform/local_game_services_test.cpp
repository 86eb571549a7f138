// The local game services: sign-in answered in a later frame, progress
// checked and kept, the catalogue and state files read as outside input,
// and the achievements and leaderboard screens.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "platform/core/game_object.h"
#include "platform/social/game_services_catalogue.h"
#include "platform/social/game_services_screens.h"
#include "platform/social/local_game_services.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::LocalGameServices;
using platform::SocialScreen;

namespace {

namespace fs = std::filesystem;

// Runs LocalGameServices inside a test engine and checks its answers, its log lines, the progress
// it keeps and the screens it builds. A test queues a request, then calls Frame, which steps the
// engine and delivers completions, and only afterwards looks at the answer. Start builds the
// engine and the services anew, while Relaunch replaces the services alone, so kept progress can
// be read back. The catalogue and the state are read while the services object is constructed, so
// tests that feed it bad files write them first and rebuild it afterwards.
const char* kCatalogue = R"({
  "achievements": [
    {"id": "a.ten", "title": "Ten hops", "description": "Land on 10 platforms"},
    {"id": "a.twenty", "title": "Twenty hops", "description": "Land on 20 platforms"},
    {"id": "a.minute", "title": "First minute", "description": "A minute in the game"}
  ],
  "leaderboards": [{"id": "l.main", "title": "Best runs"}]
})";

// Holds one engine and one services object built on it. The catalogue lies in the fixture's own
// folder, the state file under the engine's data root, so a test can spoil either one by itself.
class LocalGameServicesTest : public ::testing::Test {
 protected:
  LocalGameServicesTest() { Start(); }

  void Start(platform::Settings settings = {}) {
    // The services were built on a reference to the engine, so they must go first. Resetting the
    // engine before them would leave that reference dangling.
    services.reset();
    engine.reset();
    // A path set by the test wins, which lets one test point at a file that does not exist.
    if (!settings.Has("gameservices.catalogue"))
      settings.Set("gameservices.catalogue", CataloguePath().string());
    engine = std::make_unique<testing_support::TestEngine>(std::move(settings));
    Relaunch();
  }
  // A new platform object over the same data folder, as after a restart.
  void Relaunch() {
    // Writes the default text only when no file is there, so a catalogue that a test wrote before
    // calling Start is kept.
    if (!fs::exists(CataloguePath())) std::ofstream(CataloguePath()) << kCatalogue;
    testing_support::LoadEmptyScene(**engine);
    // The new object is constructed before the assignment destroys the old one. Progress must
    // therefore be on disk already when Relaunch is called; a save made in the old object's
    // destructor would come too late to be read.
    services = std::make_unique<LocalGameServices>(**engine);
  }
  fs::path CataloguePath() { return dir.path() / "catalogue.json"; }
  fs::path StatePath() { return (*engine)->data().root() / LocalGameServices::kStateFile; }
  // The frame points the engine would run.
  void Frame() {
    (*engine)->Step();
    // Delivery comes after Step because an answer is due only in a later frame than its request.
    // Without the step the completion would stay queued.
    services->DeliverCompletions();
  }
  void SignIn() {
    // Signs in without a completion, so the outcome is read from localUserAuthenticated. A failed
    // ASSERT here returns from this helper, not from the test that called it.
    services->Authenticate(nullptr);
    Frame();
    ASSERT_TRUE(services->localUserAuthenticated());
  }
  // Reports and returns the completion's answer after the next frame.
  std::optional<bool> Report(const std::string& id, double percent) {
    // Stays empty if no answer comes, which equals neither true nor false, so a lost completion
    // fails the caller's check. The lambda writes to this local by reference, so the frame has to
    // run before the function returns.
    std::optional<bool> answer;
    services->ReportProgress(id, percent, [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    Frame();
    return answer;
  }
  double Progress(const std::string& id) {
    for (const auto& a : services->achievements())
      if (a.id == id) return a.percent;
    // An unknown id gives -1, which cannot be mistaken for an achievement with no progress.
    return -1;
  }

  testing_support::TempDir dir;
  std::unique_ptr<testing_support::TestEngine> engine;
  std::unique_ptr<LocalGameServices> services;
};

TEST_F(LocalGameServicesTest, SignInIsAnsweredInALaterFrameOnTheMainThread) {
  std::optional<bool> answer;
  services->Authenticate([&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer.has_value());
  EXPECT_FALSE(services->localUserAuthenticated());
  services->DeliverCompletions();  // the same frame: not yet
  EXPECT_FALSE(answer.has_value());
  Frame();
  EXPECT_EQ(answer, true);
  EXPECT_TRUE(services->localUserAuthenticated());
}

TEST_F(LocalGameServicesTest, ASettingMakesEverySignInFail) {
  platform::Settings s;
  s.Set("gameservices.sign_in_fails", "true");
  Start(s);
  std::optional<bool> answer;
  services->Authenticate([&](bool ok) { answer = ok; });
  // A refused sign-in still answers, with false, and leaves the player signed out, so the report
  // that follows is refused as well.
  Frame();
  EXPECT_EQ(answer, false);
  EXPECT_FALSE(services->localUserAuthenticated());
  EXPECT_EQ(Report("a.ten", 100), false);
  EXPECT_TRUE(engine->Logged(platform::LogType::Warning, "not signed in"));
}

TEST_F(LocalGameServicesTest, ProgressOnlyRisesAndOutlivesARelaunch) {
  SignIn();
  struct Step {
    double reported;
    double kept;
  };
  // Kept progress is the highest report so far, held to 100: 10 after 30 leaves 30, 50 after 100
  // leaves 100, and 250 counts as 100. Lower reports are still answered true, since they are valid
  // and merely change nothing.
  for (const Step& s :
       {Step{30, 30}, Step{10, 30}, Step{100, 100}, Step{50, 100}, Step{250, 100}}) {
    EXPECT_EQ(Report("a.twenty", s.reported), true) << s.reported;
    EXPECT_EQ(Progress("a.twenty"), s.kept) << s.reported;
  }
  EXPECT_EQ(Report("a.minute", 100), true);
  EXPECT_EQ(Progress("a.ten"), 0);
  Relaunch();
  EXPECT_FALSE(services->localUserAuthenticated()) << "each launch signs in again";
  EXPECT_EQ(Progress("a.twenty"), 100);
  EXPECT_EQ(Progress("a.minute"), 100);
  EXPECT_EQ(Progress("a.ten"), 0);
}

TEST_F(LocalGameServicesTest, ReportsThatCannotCountFailWithAWarning) {
  struct Case {
    const char* name;
    bool signed_in;
    std::string id;
    double percent;
    const char* warning;
  };
  // A leaderboard's id exists in the catalogue but is no achievement, so it is refused like an
  // unknown one. Infinity is refused too, although a finite 250 is accepted and held to 100.
  const Case cases[] = {
      {"signed out", false, "a.ten", 100, "the player is not signed in"},
      {"no such achievement", true, "a.unknown", 100, "the catalogue has no such achievement"},
      {"an empty id", true, "", 100, "the catalogue has no such achievement"},
      {"a leaderboard's id", true, "l.main", 100, "the catalogue has no such achievement"},
      {"not a number", true, "a.ten", std::nan(""), "the percentage is no number"},
      {"infinite", true, "a.ten", std::numeric_limits<double>::infinity(),
       "the percentage is no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new engine for each case, so the warning looked for below is asked of an engine
    // that has run this case alone.
    Start();
    if (c.signed_in) SignIn();
    EXPECT_EQ(Report(c.id, c.percent), false);
    EXPECT_TRUE(engine->Logged(platform::LogType::Warning, c.warning));
    EXPECT_EQ(Progress("a.ten"), 0);
  }
}

TEST_F(LocalGameServicesTest, ADamagedStateFileIsMovedAsideAndAFreshOneUsed) {
  // Either broken JSON, the wrong shape, another format number or a percentage that is out of
  // range or no number. A stored 150 counts as damage, while a reported 250 is merely held to 100.
  const char* damaged[] = {
      "{not json",
      "[1, 2, 3]",
      R"({"format": 2, "achievements": {}})",
      R"({"format": 1, "achievements": []})",
      R"({"format": 1, "achievements": {"a.ten": 150}})",
      R"({"format": 1, "achievements": {"a.ten": -1}})",
      R"({"format": 1, "achievements": {"a.ten": "100"}})",
      "",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    Start();
    fs::create_directories(StatePath().parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Relaunch reads it.
    std::ofstream(StatePath()) << text;
    Relaunch();
    EXPECT_TRUE(engine->Logged(platform::LogType::Error, "is damaged"));
    EXPECT_FALSE(fs::exists(StatePath())) << "moved aside";
    int aside = 0;
    // rfind with position 0 tests for a prefix, and the comparison adds 1 for each file name that
    // has it.
    for (const auto& e : fs::directory_iterator(StatePath().parent_path()))
      aside += e.path().filename().string().rfind("state.json.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(Progress("a.ten"), 0);
    SignIn();
    EXPECT_EQ(Report("a.ten", 100), true);
    EXPECT_TRUE(fs::exists(StatePath())) << "a fresh state is written";
  }
}

TEST_F(LocalGameServicesTest, TheCatalogueIsReadAsOutsideInput) {
  struct Case {
    const char* name;
    std::string text;
    size_t achievements;
    const char* logged;
  };
  // Bad entries cost only themselves: of the four without proper ids just "ok" stays, since 7 is
  // not a string. The last text is valid JSON around 2,097,152 spaces, so its size alone is what
  // gets it refused.
  const Case cases[] = {
      {"not JSON", "{", 0, "is not usable"},
      {"not an object", "[]", 0, "is not usable"},
      {"a list that is not", R"({"achievements": {}})", 0, "is not usable"},
      {"entries without ids", R"({"achievements": [{"title": "x"}, 5, {"id": 7}, {"id": "ok"}]})",
       1, "skipped"},
      {"a repeated id", R"({"achievements": [{"id": "a"}, {"id": "a"}]})", 1, "repeats the id"},
      {"too large", "{\"achievements\": [" + std::string(2 << 20, ' ') + "]}", 0, "is not usable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(CataloguePath(), std::ios::trunc) << c.text;
    Start();
    EXPECT_EQ(services->catalogue().achievements.size(), c.achievements);
    EXPECT_TRUE(engine->Logged(c.logged));
  }
  // Start writes the default catalogue here again, but the setting names another path, which stays
  // missing.
  fs::remove(CataloguePath());
  platform::Settings s;
  s.Set("gameservices.catalogue", (dir.path() / "missing.json").string());
  Start(s);
  EXPECT_TRUE(engine->Logged(platform::LogType::Error, "cannot read the catalogue"));
  EXPECT_TRUE(services->catalogue().achievements.empty());
}

TEST_F(LocalGameServicesTest, CatalogueTextsAreHeldToASaneLength) {
  // The title is 5000 bytes and the description 702, as é takes two bytes in UTF-8. The limits
  // below count bytes, not characters.
  std::string long_title(5000, 'x');
  auto reading = platform::ReadGameServicesCatalogue(R"({"achievements": [{"id": "a", "title": ")" +
                                                     long_title + R"(", "description": "é)" +
                                                     std::string(700, 'y') + "\"}]}");
  ASSERT_TRUE(reading.catalogue);
  const auto& entry = reading.catalogue->achievements.at(0);
  EXPECT_LE(entry.title.size(), 204u);
  EXPECT_LE(entry.description.size(), 604u);
  EXPECT_EQ(platform::ReadGameServicesCatalogue(R"({"achievements": [{"id": "b"}]})")
                .catalogue->achievements.at(0)
                .title,
            "b")
      << "an entry without a title shows its id";
}

TEST_F(LocalGameServicesTest, TheAchievementsScreenListsEachWithItsState) {
  SignIn();
  Report("a.ten", 100);
  Report("a.twenty", 45.7);
  services->ShowAchievementsUI();
  EXPECT_EQ(services->shownScreen(), SocialScreen::kAchievements);
  Frame();
  platform::GameObject* screen =
      (*engine)->scenes().activeScene().FindRoot("GameServicesAchievements");
  ASSERT_TRUE(screen);
  struct Row {
    const char* id;
    const char* title;
    const char* description;
    const char* state;
  };
  // The three rows cover full, partial and no progress. 45.7 is shown as 45, cut down rather than
  // rounded to 46.
  for (const Row& r : {Row{"a.ten", "Ten hops", "Land on 10 platforms", "Unlocked"},
                       Row{"a.twenty", "Twenty hops", "Land on 20 platforms", "45 %"},
                       Row{"a.minute", "First minute", "A minute in the game", "Locked"}}) {
    platform::GameObject* row = screen->Find(std::string("Panel/List/Content/Achievement ") + r.id);
    ASSERT_TRUE(row) << r.id;
    EXPECT_EQ(row->Find("Title")->GetComponent<platform::Text>()->text, r.title);
    EXPECT_EQ(row->Find("Description")->GetComponent<platform::Text>()->text, r.description);
    EXPECT_EQ(row->Find("State")->GetComponent<platform::Text>()->text, r.state);
  }
  EXPECT_EQ(screen->Find("Panel/Subtitle")->GetComponent<platform::Text>()->text,
            "1 of 3 unlocked");
  // Modal: a control lies under the whole screen.
  EXPECT_TRUE(screen->Find("Backdrop")->GetComponent<platform::Button>());
  EXPECT_GE(screen->GetComponent<platform::Canvas>()->sortingOrder,
            platform::kGameServicesScreenOrder);
  // The click changes shownScreen at once, but the screen's objects are looked for only after the
  // next frame.
  screen->Find("Panel/Close")->GetComponent<platform::Button>()->Click();
  EXPECT_EQ(services->shownScreen(), SocialScreen::kNone);
  Frame();
  EXPECT_FALSE((*engine)->scenes().activeScene().FindRoot("GameServicesAchievements"));
}

TEST_F(LocalGameServicesTest, TheLeaderboardSaysNoScoresYetAndAnySceneLoadClosesIt) {
  // Opens without a sign-in, unlike a progress report, which needs one.
  services->ShowLeaderboardUI();
  Frame();
  EXPECT_EQ(services->shownScreen(), SocialScreen::kLeaderboard);
  platform::GameObject* screen =
      (*engine)->scenes().activeScene().FindRoot("GameServicesLeaderboard");
  ASSERT_TRUE(screen);
  platform::GameObject* board = screen->Find("Panel/Leaderboard l.main");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->Find("Title")->GetComponent<platform::Text>()->text, "Best runs");
  EXPECT_EQ(board->Find("Empty")->GetComponent<platform::Text>()->text, "No scores yet");
  testing_support::RegisterEmptyScene(**engine, "B");
  (*engine)->scenes().LoadScene("B");
  Frame();
  EXPECT_EQ(services->shownScreen(), SocialScreen::kNone);
  // One screen at a time: the other replaces it.
  services->ShowLeaderboardUI();
  // Both calls fall in one frame, so the leaderboard has to give way before it was ever stepped.
  services->ShowAchievementsUI();
  Frame();
  EXPECT_EQ(services->shownScreen(), SocialScreen::kAchievements);
  EXPECT_FALSE((*engine)->scenes().activeScene().FindRoot("GameServicesLeaderboard"));
}

TEST(AchievementStateTextTest, SaysUnlockedLockedOrTheShareDone) {
  struct Case {
    double percent;
    const char* text;
  };
  // Started but tiny progress reads "0 %", not "Locked", and 99.99 stays at 99 so that nothing
  // short of 100 looks finished.
  for (const Case& c : {Case{0, "Locked"}, Case{-3, "Locked"}, Case{0.4, "0 %"}, Case{45.7, "45 %"},
                        Case{99.99, "99 %"}, Case{100, "Unlocked"}})
    EXPECT_EQ(platform::AchievementStateText(c.percent), c.text) << c.percent;
}

}  // namespace
