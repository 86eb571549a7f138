// Pictures of the two AR scenes as a user sees them, drawn off-screen with
// the app's figure holder carrying a sample figure: the robot avatar on the
// test room's floor with the whole overlay and a photo of it in the share
// panel, the scan "anna" there at its ordered height, and the scan on the
// printed card of the bundled video.
// The pictures go to the build folder (ar-screens/); docs/ holds copies.
#include <gtest/gtest.h>

#include <fstream>

#include "account/supported_devices.h"
#include "ar/ar_figure.h"
#include "ar/ar_test_support.h"
#include "avatar/avo_character.h"
#include "platform/formats/image_codec.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"

namespace {

using ar_testing::SampleFigure;
using platform::GameObject;

class ArScreens : public ar_testing::ArAppTest {
 protected:
  explicit ArScreens(const std::string& feed) : ArAppTest("Desktop PC", feed, true) {}

  void AttachRenderer() {
    std::string error;
    auto context = platform::HeadlessGlContext::Create(error);
    ASSERT_TRUE(context) << error;
    auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error, false);
    ASSERT_TRUE(renderer) << error;
    engine->SetRenderer(std::move(renderer));
  }

  void Enter(bool plane, SampleFigure figure) {
    sculptora::QuormelSupportedDevices::SetDevices(
        *engine, plane ? R"({"list":["Desktop PC"]})" : R"({"list":[]})");
    StartToMenuWith(figure);
    EnterAr(plane ? "ARScene_plane" : "ARScene");
  }

  void TapTheFloorAt(int x, int y) {
    driver.Handle(R"({"cmd":"touch","finger":0,"phase":"down","x":)" + std::to_string(x) +
                  ",\"y\":" + std::to_string(y) + "}");
    driver.Handle(R"({"cmd":"touch","finger":0,"phase":"up","x":)" + std::to_string(x) +
                  ",\"y\":" + std::to_string(y) + "}");
    engine->RunFrames(3);
  }

  // Where a point of the holder's frame is seen in the 540 x 960 window,
  // in pixels from the top left.
  platform::Vec2 SeenAt(platform::Vec3 local) {
    auto* camera = platform::Camera::Main(*engine);
    platform::Vec3 v =
        camera->WorldToViewportPoint(Holder()->transform().TransformPoint(local), 540.0f / 960.0f);
    EXPECT_GT(v.z, 0) << "in front of the camera";
    return {v.x * 540, (1 - v.y) * 960};
  }

  // Both sizes: the phone's screen and the desktop window.
  void Shoot(const std::string& name) {
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}}) {
      auto picture = engine->renderer().Capture(*engine, {w, h, true});
      ASSERT_NE(picture, nullptr);
      std::filesystem::create_directories("ar-screens");
      std::string file = "ar-screens/" + name + (w == 540 ? "-540x960" : "") + ".png";
      auto png = platform::EncodePng(picture->pixels().data(), w, h, 6);
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
      // The copies in docs/ are JPG: a camera picture compresses badly as PNG.
      auto jpg = platform::EncodeJpeg(picture->pixels().data(), w, h, 88);
      std::ofstream(file.substr(0, file.size() - 4) + ".jpg", std::ios::binary)
          .write(reinterpret_cast<const char*>(jpg.data()),
                 static_cast<std::streamsize>(jpg.size()));
    }
  }

  // The figure's height in metres as it stands (mesh bounds times scale).
  float StandingHeight() {
    auto bounds = sculptora::FigureBounds(*Holder());
    EXPECT_TRUE(bounds);
    return bounds ? (bounds->max.y - bounds->min.y) * Holder()->transform().lossyScale().y : 0;
  }
};

class PlaneScreen : public ArScreens {
 protected:
  PlaneScreen() : ArScreens("test-room") {}
};

class CardScreen : public ArScreens {
 protected:
  CardScreen() : ArScreens("video:ar/printed-card.mp4") {}
};

TEST_F(PlaneScreen, TheRobotDancesOnTheTestRoomsFloorWithTheWholeOverlay) {
  AttachRenderer();
  Enter(true, SampleFigure::kRobot);
  engine->RunFor(1.0);
  TapTheFloorAt(540, 1100);
  ASSERT_TRUE(Holder()->activeSelf());
  // The robot stands where the tap was: its feet under the finger (the
  // phone sways on, so the picture is taken of a moving view).
  EXPECT_NEAR(SeenAt({0, 0, 0}).x, 540 / 2.0, 10);
  EXPECT_NEAR(SeenAt({0, 0, 0}).y, 1100 / 2.0, 10);
  // Life size it would stand taller than the phone is held: as after a pinch.
  Holder()->transform().SetLocalScale({0.4f, 0.4f, 0.4f});
  driver.Handle(R"({"cmd":"tap","path":"Canvas/BottomUiGameObjct/DanceButton"})");
  engine->RunFor(0.8);
  Shoot("ar-plane");
  // A photo of it: the share panel previews the picture, without the overlay.
  driver.Handle(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  ASSERT_TRUE(engine.StepUntil(
      [&] { return driver.FindByPath("Canvas/SharePanel")->activeInHierarchy(); }, 60));
  engine->RunFrames(2);
  Shoot("ar-plane-photo");
}

TEST_F(PlaneScreen, TheScanStandsAtItsOrderedHeight) {
  AttachRenderer();
  Enter(true, SampleFigure::kScan);
  engine->RunFor(1.0);
  TapTheFloorAt(760, 1300);
  ASSERT_TRUE(Holder()->activeSelf());
  EXPECT_NEAR(SeenAt({0, 0, 0}).x, 760 / 2.0, 10);
  EXPECT_NEAR(SeenAt({0, 0, 0}).y, 1300 / 2.0, 10);
  driver.Handle(R"({"cmd":"tap","path":"Canvas/ActualSize"})");
  engine->RunFor(0.6);
  EXPECT_NEAR(StandingHeight(), 0.20, 0.002);
  Shoot("ar-plane-actual-size");
}

TEST_F(CardScreen, TheScanStandsOnThePrintedCard) {
  AttachRenderer();
  Enter(false, SampleFigure::kScan);
  ASSERT_TRUE(engine.StepUntil([&] { return Holder()->activeSelf(); }, 300)) << "the card is found";
  Holder()->transform().SetLocalScale({0.09f, 0.09f, 0.09f});  // as after a pinch
  engine->RunFor(1.5);
  ASSERT_TRUE(Holder()->activeSelf());
  Shoot("ar-card");
}

}  // namespace
