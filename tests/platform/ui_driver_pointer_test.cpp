// The UI driver's pointer command and what dump says of turned objects,
// sliders and sticks.
#include <gtest/gtest.h>

#include "platform/driver/ui_driver.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::RectTransform;
using platform::UiDriver;
using Json = UiDriver::Json;

namespace {

// Records the pointer as each frame sees it.
class PointerRecorder : public platform::ComponentBase<PointerRecorder> {
 public:
  platform::Vec2 at{0, 0};
  bool right = false, left = false;
  float mouse_x = 0;
  void Update() override {
    const platform::Input& input = engine().input();
    at = input.pointerPosition();
    right = input.GetMouseButton(1);
    left = input.GetMouseButton(0);
    // Adds up the axis over the frames, so a test has to zero it before the movement it wants to
    // measure.
    mouse_x += input.GetAxis("Mouse X");
  }
};

class DriverPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    // The size fixes both the range of coordinates the driver takes and the flip of y from the top
    // edge to the bottom one.
    engine->screen().SetSize(1080, 1920);
    recorder = engine->CreateObject("Recorder")->AddComponent<PointerRecorder>();
    driver = std::make_unique<UiDriver>(*engine);
  }
  // Handles one command line and parses its single answer.
  Json Send(const std::string& line) { return Json::parse(driver->Handle(line)); }

  testing_support::TestEngine engine;
  PointerRecorder* recorder = nullptr;
  std::unique_ptr<UiDriver> driver;
};

TEST_F(DriverPointerTest, PointerMovesTheMouseAndPressesAndReleasesItsButtons) {
  // Without a button the command just moves the pointer. The recorder sees nothing until a frames
  // command lets Update run.
  EXPECT_TRUE(Send(R"({"cmd":"pointer","x":100,"y":200})")["ok"]);
  EXPECT_TRUE(Send(R"({"cmd":"pointer","x":100,"y":200,"button":1,"action":"down"})")["ok"]);
  Send(R"({"cmd":"frames","count":1})");
  EXPECT_EQ(recorder->at,
            platform::Vec2(100, 1920 - 200));  // from the top-left, as screenshots count
  EXPECT_TRUE(recorder->right);
  // The first move from the origin may have added to the sum; clearing it leaves the 60 pixels
  // alone.
  recorder->mouse_x = 0;
  Send(R"({"cmd":"pointer","x":160,"y":200})");
  Send(R"({"cmd":"frames","count":1})");
  EXPECT_FLOAT_EQ(recorder->mouse_x, 6);  // 60 pixels, 0.1 per pixel
  // Button 1 goes up and button 0 goes down before the next frame, so both changes must be visible
  // together.
  Send(R"({"cmd":"pointer","x":160,"y":200,"button":1,"action":"up"})");
  Send(R"({"cmd":"pointer","x":10,"y":10,"button":0,"action":"down"})");
  Send(R"({"cmd":"frames","count":2})");
  EXPECT_FALSE(recorder->right);
  EXPECT_TRUE(recorder->left);
}

TEST_F(DriverPointerTest, APointerCommandOutOfItsRangeIsRefused) {
  // Each line breaks one rule: y missing, x negative, y beyond the screen, x not a number, an
  // unknown button, a button without an action, an unknown action, and an action without a button.
  for (const char* bad :
       {R"({"cmd":"pointer","x":100})", R"({"cmd":"pointer","x":-1,"y":5})",
        R"({"cmd":"pointer","x":5,"y":99999})", R"({"cmd":"pointer","x":"a","y":5})",
        R"({"cmd":"pointer","x":5,"y":5,"button":2,"action":"down"})",
        R"({"cmd":"pointer","x":5,"y":5,"button":1})",
        R"({"cmd":"pointer","x":5,"y":5,"button":1,"action":"click"})",
        R"({"cmd":"pointer","x":5,"y":5,"action":"down"})"}) {
    Json answer = Send(bad);
    EXPECT_FALSE(answer["ok"]) << bad;
    EXPECT_TRUE(answer.contains("error")) << bad;
  }
  // Runs a frame so that a command which was refused but still partly applied would show in the
  // recorder.
  Send(R"({"cmd":"frames","count":1})");
  EXPECT_EQ(recorder->at, platform::Vec2(0, 0));
  EXPECT_FALSE(recorder->right);
}

// Searches depth first and returns the first match, or null. The pointer leads into the JSON
// passed in, so that must outlive it.
const Json* NodeNamed(const Json& nodes, const std::string& name) {
  for (const Json& n : nodes) {
    if (n["name"] == name) return &n;
    if (n.contains("children"))
      if (const Json* found = NodeNamed(n["children"], name)) return found;
  }
  return nullptr;
}

TEST_F(DriverPointerTest, DumpGivesRotationsSliderValuesAndStickDirections) {
  GameObject* turned = engine->CreateObject("Turned");
  turned->transform().SetLocalEulerAngles({-20, 90, 0});
  GameObject* canvas = engine->CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  // Fills the 1080 x 1920 screen, so the children placed around its middle are centred on 540,
  // 960.
  canvas->AddComponent<RectTransform>()->Stretch();
  GameObject* slider_object = engine->CreateObject("Volume", canvas);
  slider_object->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {600, 80});
  slider_object->AddComponent<platform::Slider>()->set_value(0.375f);
  GameObject* stick_object = engine->CreateObject("Stick", canvas);
  // The stick is 400 wide and centred at 540, 460, counted from the bottom left. A touch 100 to
  // the right is half of its 200 radius, hence the direction 0.5, 0.
  stick_object->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, -500}, {400, 400});
  stick_object->AddComponent<platform::Image>();
  stick_object->AddComponent<platform::Joystick>();
  // A finger holding the stick half-way right.
  engine->input().TouchDown(0, {540 + 100, 960 - 500});
  // The stick needs a frame to take in the touch before the dump reads its direction.
  engine->Step();
  Json dump = Send(R"({"cmd":"dump"})");
  const Json* t = NodeNamed(dump["objects"], "Turned");
  ASSERT_NE(t, nullptr);
  // The tilt is reported as -20, the way it was set, and not as 340.
  EXPECT_NEAR((*t)["rotation"][0].get<double>(), -20, 1e-3);
  EXPECT_NEAR((*t)["rotation"][1].get<double>(), 90, 1e-3);
  EXPECT_EQ((*t)["rotation"][2].get<double>(), 0);
  const Json* s = NodeNamed(dump["objects"], "Volume");
  ASSERT_NE(s, nullptr);
  // 0.375 has an exact binary form, so it passes from float to JSON unchanged and can be compared
  // without a tolerance.
  EXPECT_EQ((*s)["value"], 0.375);
  const Json* j = NodeNamed(dump["objects"], "Stick");
  ASSERT_NE(j, nullptr);
  EXPECT_NEAR((*j)["direction"][0].get<double>(), 0.5, 1e-5);
  EXPECT_NEAR((*j)["direction"][1].get<double>(), 0, 1e-5);
  EXPECT_EQ((*NodeNamed(dump["objects"], "Canvas"))["rotation"], Json::array({0, 0, 0}));
}

}  // namespace
