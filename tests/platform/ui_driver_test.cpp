// The UI driver's protocol, as transcripts of JSON lines in and out.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/driver/ui_driver.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::RectTransform;
using platform::UiDriver;
using platform::Vec2;
using Json = UiDriver::Json;

namespace {

// Records the touches each frame sees.
class TouchRecorder : public platform::ComponentBase<TouchRecorder> {
 public:
  // One entry per frame, empty when no finger is down, so the index is the number of the frame
  // since the scene was built.
  std::vector<std::vector<platform::Touch>> frames;
  void Update() override { frames.push_back(engine().input().touches()); }
};

class UiDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The builder fills the fixture's counters and `recorder` through `this`. The order of
    // creation matters: Over comes after Under and so lies on top of it, and the dump test finds
    // the canvas's children by this order.
    engine->scenes().Register("Screen", [this](platform::Engine& e) {
      GameObject* canvas = e.CreateObject("Canvas");
      canvas->AddComponent<platform::Canvas>();
      canvas->AddComponent<RectTransform>()->Stretch();
      AddButton(e, canvas, "Under", {0, 0}, &under);
      AddButton(e, canvas, "Over", {150, 0}, &over);  // covers Under's right half
      AddButton(e, canvas, "Free", {0, -600}, &free);
      GameObject* name = e.CreateObject("Name", canvas);
      name->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 600}, {600, 120});
      name->AddComponent<platform::InputField>();
      recorder = e.CreateObject("Recorder")->AddComponent<TouchRecorder>();
    });
    engine->scenes().LoadSceneNow("Screen");
    driver = std::make_unique<UiDriver>(*engine);
  }

  // `pos` is the offset from the middle of the screen with y upwards. `count` is kept by the
  // listener and must stay valid as long as the button can be clicked.
  void AddButton(platform::Engine& e, GameObject* canvas, const char* name, Vec2 pos, int* count) {
    GameObject* o = e.CreateObject(name, canvas);
    o->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, pos, {400, 300});
    // The sprite's name is what the dump reports as the picture.
    o->AddComponent<platform::Image>()->sprite = name;
    o->AddComponent<platform::Button>()->onClick.AddListener([count] { ++*count; });
    GameObject* label = e.CreateObject("Label", o);
    // The label covers the whole button, yet a tap there must name the button and not its label.
    label->AddComponent<RectTransform>()->Stretch();
    label->AddComponent<platform::Text>()->text = std::string(name) + " button";
  }

  // Runs a transcript; returns the answers.
  std::vector<Json> Run(const std::string& transcript) {
    // Feeds the transcript to the driver's own read loop and parses each line it writes, so
    // answers can be matched to commands by index.
    std::istringstream in(transcript);
    std::ostringstream out;
    driver->Run(in, out);
    std::vector<Json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
    return answers;
  }

  GameObject* Find(const std::string& path) { return driver->FindByPath(path); }

  testing_support::TestEngine engine;
  std::unique_ptr<UiDriver> driver;
  int under = 0, over = 0, free = 0;
  TouchRecorder* recorder = nullptr;
};

TEST_F(UiDriverTest, ATapReachesTheButtonsListenerThroughTheRayCast) {
  // The same button is tapped twice, once by path and once by the text on its label, so its
  // counter ends at 2.
  auto answers = Run(R"({"cmd":"tap","path":"Canvas/Free"}
{"cmd":"tap","text":"Free button"}
)");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["ok"], true);
  EXPECT_EQ(answers[0]["hit"], "Canvas/Free");
  // The centre of the button, counted from the top-left of the 1080 x 1920 screen.
  EXPECT_EQ(answers[0]["x"], 540);
  // The button lies 600 below the middle: 960 + 600.
  EXPECT_EQ(answers[0]["y"], 1560);
  EXPECT_EQ(free, 2);
}

TEST_F(UiDriverTest, ATapOnACoveredButtonReachesTheOneOnTop) {
  // The tap goes to Under's centre at x = 540. Over spans 490 to 890, so it covers that point and
  // takes the tap.
  auto answers = Run(R"({"cmd":"tap","path":"Canvas/Under"})");
  EXPECT_EQ(answers[0]["hit"], "Canvas/Over");
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
}

TEST_F(UiDriverTest, ATapThatLoadsAnotherSceneStillNamesWhatItHit) {
  testing_support::RegisterEmptyScene(*engine, "Next");
  // The tap itself makes the button's scene go away, so the answer has to name the hit object even
  // though the active scene has changed by then.
  Find("Canvas/Free")->GetComponent<platform::Button>()->onClick.AddListener([this] {
    engine->scenes().LoadScene("Next");
  });
  auto answers = Run(R"({"cmd":"tap","path":"Canvas/Free"})");
  EXPECT_EQ(answers[0]["ok"], true);
  EXPECT_EQ(answers[0]["hit"], "Canvas/Free");
  EXPECT_EQ(engine->scenes().activeSceneName(), "Next");
}

TEST_F(UiDriverTest, ADragArrivesAsTouchMovementsFrameByFrame) {
  // A frames command after each touch gives every phase a frame of its own. The last one runs two
  // frames: one shows the finger lifting, the other that it is gone.
  Run(R"({"cmd":"touch","finger":0,"phase":"down","x":100,"y":1800}
{"cmd":"frames","count":1}
{"cmd":"touch","finger":0,"phase":"move","x":160,"y":1780}
{"cmd":"frames","count":1}
{"cmd":"touch","finger":0,"phase":"up","x":160,"y":1780}
{"cmd":"frames","count":2}
)");
  ASSERT_GE(recorder->frames.size(), 3u);
  ASSERT_EQ(recorder->frames[0].size(), 1u);
  EXPECT_EQ(recorder->frames[0][0].phase, platform::TouchPhase::kBegan);
  EXPECT_EQ(recorder->frames[0][0].position, Vec2(100, 1920 - 1800));
  ASSERT_EQ(recorder->frames[1].size(), 1u);
  EXPECT_EQ(recorder->frames[1][0].phase, platform::TouchPhase::kMoved);
  // On the way in y counts downwards, so going from 1800 to 1780 is a move of 20 up.
  EXPECT_EQ(recorder->frames[1][0].deltaPosition, Vec2(60, 20));  // y grows upwards
  EXPECT_EQ(recorder->frames[2][0].phase, platform::TouchPhase::kEnded);
  EXPECT_TRUE(recorder->frames.back().empty());
}

TEST_F(UiDriverTest, APinchMovesBothFingersInTheSameFrame) {
  // Both moves are sent before the next frames command, so a single frame must carry the two of
  // them.
  Run(R"({"cmd":"touch","finger":0,"phase":"down","x":400,"y":900}
{"cmd":"touch","finger":1,"phase":"down","x":700,"y":900}
{"cmd":"frames","count":1}
{"cmd":"touch","finger":0,"phase":"move","x":350,"y":900}
{"cmd":"touch","finger":1,"phase":"move","x":750,"y":900}
{"cmd":"frames","count":1}
{"cmd":"touch","finger":0,"phase":"up","x":350,"y":900}
{"cmd":"touch","finger":1,"phase":"up","x":750,"y":900}
{"cmd":"frames","count":2}
)");
  ASSERT_GE(recorder->frames.size(), 2u);
  ASSERT_EQ(recorder->frames[1].size(), 2u);
  EXPECT_EQ(recorder->frames[1][0].deltaPosition, Vec2(-50, 0));
  EXPECT_EQ(recorder->frames[1][1].deltaPosition, Vec2(50, 0));
  EXPECT_EQ(recorder->frames[1][0].phase, platform::TouchPhase::kMoved);
}

TEST_F(UiDriverTest, BadCommandsAnswerAnErrorAndTheDriverGoesOn) {
  // Nine lines fail, each for its own reason: not JSON, an unknown command, no command, an unknown
  // path, an unknown text, a word for a number, a move of a finger that is not down, an unknown
  // key, and typing into a button. The last line is valid and shows that the driver carried on.
  auto answers = Run(R"(not json
{"cmd":"fly"}
{"seconds":1}
{"cmd":"tap","path":"Canvas/Missing"}
{"cmd":"tap","text":"Nobody"}
{"cmd":"wait","seconds":"soon"}
{"cmd":"touch","finger":3,"phase":"move","x":1,"y":1}
{"cmd":"key","key":"hyper"}
{"cmd":"type","path":"Canvas/Free","text":"x"}
{"cmd":"frames","count":1}
)");
  ASSERT_EQ(answers.size(), 10u);
  // Stops one short of the end, because the last answer is the successful one.
  for (size_t i = 0; i + 1 < answers.size(); ++i) {
    EXPECT_EQ(answers[i]["ok"], false) << i;
    EXPECT_TRUE(answers[i]["error"].is_string()) << i;
  }
  EXPECT_EQ(answers[1]["error"], "unknown command \"fly\"");
  EXPECT_EQ(answers.back()["ok"], true);
}

TEST_F(UiDriverTest, NumbersTheDriverCannotHonourAreRefusedInsteadOfMisread) {
  struct Case {
    std::string line;
    std::string error;  // empty: accepted
  };
  // The cases sit on and beyond the limits. 3.0 passes as a whole number while 2.5 does not, and
  // 18446744073709551615 would turn into -1 if forced into a signed 64-bit integer. Finger 9 at
  // 1080, 1920 is accepted, so the upper limits are inclusive.
  const Case cases[] = {
      {R"({"cmd":"frames","count":1e10})", "\"count\" must be a whole number from 0 to 100000"},
      {R"({"cmd":"frames","count":-1})", "\"count\" must be a whole number from 0 to 100000"},
      {R"({"cmd":"frames","count":2.5})", "\"count\" must be a whole number from 0 to 100000"},
      {R"({"cmd":"frames","count":18446744073709551615})", "\"count\" must be a whole number from 0 to 100000"},
      {R"({"cmd":"frames","count":3.0})", ""},
      {R"({"cmd":"wait","seconds":1e308})", "\"seconds\" must be a number from 0 to 3600"},
      {R"({"cmd":"wait","seconds":-0.5})", "\"seconds\" must be a number from 0 to 3600"},
      {R"({"cmd":"wait","seconds":0.25})", ""},
      {R"({"cmd":"touch","finger":1e20,"phase":"down","x":10,"y":10})",
       "\"finger\" must be a whole number from 0 to 9"},
      {R"({"cmd":"touch","finger":0,"phase":"down","x":1e30,"y":10})", "\"x\" must be a number from 0 to 1080"},
      {R"({"cmd":"touch","finger":0,"phase":"down","x":10,"y":-3})", "\"y\" must be a number from 0 to 1920"},
      {R"({"cmd":"touch","finger":9,"phase":"down","x":1080,"y":1920})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Taken before the command, so that a refused one can be shown not to have advanced the engine
    // at all.
    const int64_t frame = engine->time().frameCount();
    auto answers = Run(c.line + "\n");
    ASSERT_EQ(answers.size(), 1u);
    if (c.error.empty()) {
      EXPECT_EQ(answers[0]["ok"], true) << answers[0].dump();
    } else {
      EXPECT_EQ(answers[0]["ok"], false);
      EXPECT_EQ(answers[0]["error"], c.error);
      EXPECT_EQ(engine->time().frameCount(), frame);  // nothing ran
    }
  }
}

TEST_F(UiDriverTest, AnOverlongCommandLineIsRefusedAndTheDriverReadsOn) {
  // This line is well-formed JSON and fails by its length alone; the second is just 10 bytes over
  // the limit. The rest of a long line has to be skipped, or its remainder would be answered as
  // further commands and there would be more than three answers.
  const std::string endless = R"({"cmd":"frames","count":1,"pad":")" + std::string(200000, 'x') + "\"}";
  auto answers = Run(endless + "\n" + std::string(UiDriver::kMaxLineBytes + 10, '[') + "\n" +
                     R"({"cmd":"frames","count":1})" + "\n");
  ASSERT_EQ(answers.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(answers[i]["ok"], false);
    EXPECT_EQ(answers[i]["error"], "a command line is at most 65536 bytes");
  }
  EXPECT_EQ(answers[2]["ok"], true);
  // Deep nesting within the length is refused as JSON, not built.
  auto deep = Run(std::string(60000, '[') + "\n");
  // 60000 brackets are below the 65536-byte limit, so this line gets past the length check and is
  // stopped by the nesting limit instead.
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0]["error"], "a command is one JSON object per line (nested deeper than 64 levels)");
}

TEST_F(UiDriverTest, DumpTypePrefsAndLogReportTheAppsState) {
  // Marking the key makes the prefs command report that a value is set without giving the value
  // itself.
  engine->preferences().MarkSecret("token");
  engine->preferences().SetString("token", "c2VjcmV0");
  engine->preferences().SetInt("LastModelIsAvo", 1);
  engine->log().Warning("something to read");
  // The log is asked for twice, because the second answer must hold just what came after the
  // first.
  auto answers = Run(R"({"cmd":"type","path":"Canvas/Name","text":"Anna"}
{"cmd":"dump"}
{"cmd":"prefs"}
{"cmd":"log"}
{"cmd":"log"}
{"cmd":"quit"}
{"cmd":"dump"}
)");
  ASSERT_EQ(answers.size(), 6u);  // nothing is read after quit
  const Json& dump = answers[1];
  EXPECT_EQ(dump["scene"], "Screen");
  const Json& canvas = dump["objects"][0];
  EXPECT_EQ(canvas["name"], "Canvas");
  // Index 1 is Over and index 3 is Name, in the order in which the scene created them.
  const Json& over_button = canvas["children"][1];
  EXPECT_EQ(over_button["name"], "Over");
  EXPECT_EQ(over_button["picture"], "Over");
  EXPECT_EQ(over_button["interactable"], true);
  EXPECT_EQ(over_button["components"], Json::parse(R"(["RectTransform","Image","Button"])"));
  EXPECT_EQ(over_button["children"][0]["text"], "Over button");
  // Left, top, width and height from the top-left corner. The centre is at 690, 960, so left is
  // 690 - 200 and top is 960 - 150.
  EXPECT_EQ(over_button["rect"], Json::parse("[490, 810, 400, 300]"));
  EXPECT_EQ(canvas["children"][3]["value"], "Anna");

  EXPECT_EQ(answers[2]["values"]["token"], "<set>");
  EXPECT_EQ(answers[2]["values"]["LastModelIsAvo"], 1);
  // Searches the whole answer, so the value must not appear under some other key either.
  EXPECT_EQ(answers[2].dump().find("c2VjcmV0"), std::string::npos);

  bool found = false;
  // The log may hold other lines as well, so the warning is looked for and not expected at a fixed
  // place.
  for (const Json& line : answers[3]["lines"])
    found |= line["level"] == "warning" && line["text"] == "something to read";
  EXPECT_TRUE(found);
  EXPECT_TRUE(answers[4]["lines"].empty());
  EXPECT_TRUE(driver->done());
}

TEST_F(UiDriverTest, KeysAndWaitsRunOnTheVirtualClock) {
  // The key is pressed and not released, so it must still be held after the wait.
  auto answers = Run(R"({"cmd":"key","key":"escape","action":"down"}
{"cmd":"wait","seconds":0.5}
)");
  // Exactly 0.5, so neither loading the scene nor the key command moved the virtual clock.
  EXPECT_EQ(answers[1]["time"], 0.5);
  EXPECT_TRUE(engine->input().GetKey(platform::Key::kEscape));
}

}  // namespace
