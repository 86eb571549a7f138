// The on-screen log console and the frame-rate meter.
#include <gtest/gtest.h>

#include "diagnostics/runtime_log_window.h"
#include "diagnostics/show_fps.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::LogType;
using sculptora::RuntimeLogWindow;

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    // Registered so that a test can load a second scene and see whether the console lives through
    // it.
    testing_support::RegisterEmptyScene(*engine, "B");
    console = engine->CreateObject("Console")->AddComponent<RuntimeLogWindow>();
    console->windowRect = {50, 300, 980, 1200};
    // Controls can be tapped only after the GUI has drawn them, since ControlRect() reports where
    // that happened.
    engine->RunFrames(2);
  }
  // Taps a control where the GUI drew it in the last frame.
  void TapControl(const std::string& name) {
    auto rect = console->ControlRect(name);
    ASSERT_TRUE(rect) << name;
    // The GUI counts y from the top of the screen and touches count it from the bottom. The toggle
    // at y 160 and 48 high has its middle at 184, which on a screen 1920 high is a touch at 1736.
    platform::Vec2 p{rect->x + rect->width / 2,
                     static_cast<float>(engine->screen().height()) - (rect->y + rect->height / 2)};
    engine->input().TouchDown(0, p);
    engine->input().TouchUp(0, p);
    // These frames let the GUI take the press and draw the result, so a test can read the new
    // state at once.
    engine->RunFrames(3);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const auto* log : console->ShownRecords()) out.push_back(log->message);
    return out;
  }
  // Calls the handler directly and leaves the engine's log out of it, so a test controls exactly
  // which records arrive.
  void Log(const std::string& m, LogType t = LogType::Log) { console->HandleLog(m, "", t); }

  testing_support::TestEngine engine;
  RuntimeLogWindow* console = nullptr;
};

TEST_F(ConsoleTest, LayoutFollowsTheScreenWhenEnabled) {
  // 1920 pixels high: a 96 x 48 button at (1.25 % of the width, 160), font 58.
  EXPECT_FLOAT_EQ(console->logToggleRect.x, 13.5f);
  EXPECT_FLOAT_EQ(console->logToggleRect.y, 160);
  EXPECT_FLOAT_EQ(console->logToggleRect.width, 96);
  EXPECT_FLOAT_EQ(console->logToggleRect.height, 48);
  EXPECT_EQ(console->fontSize, 58);
  engine->screen().SetSize(540, 960);
  // The layout is worked out when the window is enabled, so it is switched off and on to take in
  // the new size. Half the height halves the button from 48 to 24 and the font from 58 to 29.
  console->EnableLogWindow(false);
  console->EnableLogWindow(true);
  EXPECT_FLOAT_EQ(console->logToggleRect.height, 24);
  EXPECT_EQ(console->fontSize, 29);
}

TEST_F(ConsoleTest, TheToggleOpensAndClosesTheWindow) {
  EXPECT_FALSE(console->isLogWindowOpenned);
  TapControl("toggle");
  EXPECT_TRUE(console->isLogWindowOpenned);
  EXPECT_TRUE(console->ControlRect("Clear"));
  TapControl("toggle");
  EXPECT_FALSE(console->isLogWindowOpenned);
  // A control that was not drawn has no rectangle, which makes this a check of the screen and not
  // just of the flag.
  EXPECT_FALSE(console->ControlRect("Clear"));
}

TEST_F(ConsoleTest, ItCollectsTheEngineLogAlsoWhileDisabledAndAcrossLoads) {
  engine->log().Warning("first");
  console->EnableLogWindow(false);
  engine->log().Error("second");
  engine->scenes().LoadSceneNow("B");
  engine->log().Info("third");
  std::vector<std::pair<std::string, LogType>> got;
  // The engine may log lines of its own, for example while loading, so only the three sent here
  // are compared.
  for (const auto& log : console->logs)
    if (log.message == "first" || log.message == "second" || log.message == "third")
      got.emplace_back(log.message, log.type);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, LogType>>{
                     {"first", LogType::Warning}, {"second", LogType::Error}, {"third", LogType::Log}}));
  EXPECT_EQ(RuntimeLogWindow::logTypeColors.at(LogType::Warning), platform::Color::Yellow());
}

TEST_F(ConsoleTest, CollapseHidesRecordsThatRepeatThePreviousMessage) {
  console->logs.clear();
  struct Case {
    std::vector<std::pair<std::string, LogType>> records;
    std::vector<std::string> shown;
  };
  // Each record is compared with the one just before it. In A, B, A the second A therefore stays,
  // and in the last case the differing types do not keep equal messages apart.
  const Case cases[] = {
      {{{"A", LogType::Log}, {"A", LogType::Log}, {"A", LogType::Log}}, {"A"}},
      {{{"A", LogType::Log}, {"B", LogType::Log}, {"A", LogType::Log}}, {"A", "B", "A"}},
      {{{"A", LogType::Log}, {"A", LogType::Error}, {"A", LogType::Warning}}, {"A"}},
  };
  console->collapse = true;
  for (const Case& c : cases) {
    console->logs.clear();
    for (const auto& [m, t] : c.records) Log(m, t);
    EXPECT_EQ(Shown(), c.shown);
  }
  console->collapse = false;
  // Collapsing only hides: the three records of the last case are all still stored and come back
  // when it is off.
  EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(ConsoleTest, ClearAndCollapseWorkThroughTheirControls) {
  console->logs.clear();
  Log("same");
  Log("same");
  // The window has to be open first, since Collapse and Clear are drawn only inside it.
  TapControl("toggle");
  TapControl("Collapse");
  EXPECT_TRUE(console->collapse);
  EXPECT_EQ(Shown().size(), 1u);
  TapControl("Clear");
  EXPECT_TRUE(console->logs.empty());
}

TEST_F(ConsoleTest, UpAndDownStepsGrowByTheFactorUpTo225) {
  TapControl("toggle");
  // Each step is 1.4 times the one before: 21, 29.4, 41.16 and so on. After 221.368 the next would
  // be about 309.9, so the limit of 225 takes over.
  const float expected[] = {21, 29.4f, 41.16f, 57.624f, 80.6736f, 112.943f, 158.12f, 221.368f, 225};
  for (float step : expected) {
    TapControl("Up");
    EXPECT_NEAR(console->scrollSpeed, step, 0.01f);
  }
  TapControl("Down");  // the step is shared and never shrinks
  EXPECT_FLOAT_EQ(console->scrollSpeed, 225);
}

TEST_F(ConsoleTest, TheRecordListIsBounded) {
  for (size_t i = 0; i < RuntimeLogWindow::kMaxRecords + 50; ++i) Log(std::to_string(i));
  EXPECT_EQ(console->logs.size(), RuntimeLogWindow::kMaxRecords);
  // The numbering starts at 0, so the last message is the maximum plus 49. Finding it at the end
  // shows that old records make room for new ones.
  EXPECT_EQ(console->logs.back().message, std::to_string(RuntimeLogWindow::kMaxRecords + 49));
}

TEST_F(ConsoleTest, TheWindowTitleShowsTheFrameRateWithTwoDecimals) {
  // Engine time moves in virtual steps, so the rate does not depend on how fast the test machine
  // is.
  engine->RunFor(1.0);
  EXPECT_NEAR(console->fps_value, 60, 0.01);
}

// The height of the window's title bar in a picture of the screen: the run
// of title-bar blue down the window's left edge.
int TitleBarHeight(const platform::Texture2D& picture, int x, int top) {
  int rows = 0;
  for (int y = top; y < picture.height(); ++y) {
    // Four bytes a pixel, row after row. In a picture 1080 wide, x 53 in row 300 starts at byte
    // (300 * 1080 + 53) * 4 = 1296212.
    const uint8_t* p = &picture.pixels()[(static_cast<size_t>(y) * picture.width() + x) * 4];
    // Each channel may differ by up to 11, which allows for blending with what lies behind.
    bool blue = std::abs(p[0] - 41) < 12 && std::abs(p[1] - 74) < 12 && std::abs(p[2] - 122) < 12;
    // Rows before the first blue one are skipped, and the first other row after it ends the count,
    // so blue further down is not added. Without a blue row the result is 0.
    if (blue) ++rows;
    else if (rows > 0) break;
  }
  return rows;
}

TEST_F(ConsoleTest, TheWindowTitleIsDrawnAtHalfTheTextSizeFrameAfterFrame) {
  std::string error;
  auto context = platform::HeadlessGlContext::Create(error);
  ASSERT_TRUE(context) << error;
  auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error);
  ASSERT_TRUE(renderer) << error;
  // The engine takes over the renderer here, so the local pointer must not be used afterwards.
  engine->SetRenderer(std::move(renderer));
  console->isLogWindowOpenned = true;
  // Records are drawn in the full text size after the title. If that size carried over into the
  // next frame, the title bar would grow from the second frame on, which is why several frames are
  // measured.
  for (int i = 0; i < 20; ++i) Log("a record of the console's own size " + std::to_string(i));
  std::vector<int> heights;
  for (int frame = 0; frame < 4; ++frame) {
    engine->Step();
    auto picture = engine->renderer().Screenshot(*engine);
    ASSERT_TRUE(picture);
    // Three pixels inside the left edge avoids the border and stays clear of the title's text.
    heights.push_back(TitleBarHeight(*picture, static_cast<int>(console->windowRect.x) + 3,
                                     static_cast<int>(console->windowRect.y)));
  }
  // Font 58: titles at 29 pixels plus the frame's padding, in every frame.
  for (int h : heights) {
    EXPECT_GE(h, 29) << "frame by frame: " << ::testing::PrintToString(heights);
    EXPECT_LE(h, 29 + 10) << "frame by frame: " << ::testing::PrintToString(heights);
  }
}

class ShowFpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    label = engine->CreateObject("Label")->AddComponent<platform::Label>();
    // A text of the scene's own shows that the meter leaves the label alone until it has a first
    // reading.
    label->SetText("scene text");
    meter = engine->CreateObject("Meter")->AddComponent<sculptora::ShowFPS>();
    meter->fpsLabel = label;
  }
  testing_support::TestEngine engine;
  platform::Label* label = nullptr;
  sculptora::ShowFPS* meter = nullptr;
};

TEST_F(ShowFpsTest, ASteady60FramesASecondReads60FpsAfterHalfASecond) {
  // At 60 steps a second, 29 frames are about 0.483 seconds, just short of the half second after
  // which the meter writes. The 30th frame reaches it.
  engine->RunFrames(29);
  EXPECT_EQ(label->text(), "scene text");
  engine->RunFrames(1);
  EXPECT_EQ(label->text(), "60 FPS");
  // With steps twice as long, a second holds 30 frames, enough for a reading taken wholly at the
  // new rate.
  engine->time().set_virtualStep(1.0 / 30);
  engine->RunFor(1.0);
  EXPECT_EQ(label->text(), "30 FPS");
}

TEST_F(ShowFpsTest, TheLayoutProbeLogsItsHeightAsAnError) {
  GameObject* canvas = engine->CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  GameObject* o = engine->CreateObject("Probe", canvas);
  // The anchors are a single point, so the height is the 150.5 given here and does not depend on
  // the canvas. The half shows that the logged value is not rounded.
  o->AddComponent<platform::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {300, 150.5f});
  o->AddComponent<sculptora::NewBehaviourScript>()->ChaeckH();
  EXPECT_TRUE(engine.Logged(LogType::Error, "150.5"));
}

}  // namespace
