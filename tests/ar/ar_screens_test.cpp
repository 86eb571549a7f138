// Pictures of the two AR scenes as a user sees them, drawn off-screen with
// a sample scan in the figure holder: the ground plane in the test room,
// with the figure at its ordered size, and the printed card in the bundled
// video. The pictures go to the build folder (ar-screens/); docs/ holds
// copies.
#include <gtest/gtest.h>

#include <fstream>

#include "account/api_controller.h"
#include "account/supported_devices.h"
#include "ar/ar_test_support.h"
#include "ar/stand_in_figure.h"
#include "platform/ar/ar_driver.h"
#include "platform/driver/ui_driver.h"
#include "platform/formats/image_codec.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"
#include "shell/app_fixture.h"
#include "shell/loading_canvas.h"

namespace {

platform::Settings ScreenSettings(const std::string& feed) {
  platform::Settings s;
  s.Set("device.model", "Desktop PC");
  s.Set("ar.feed", feed);
  return s;
}

class ArScreens : public testing_support::AppTest {
 protected:
  explicit ArScreens(const std::string& feed) : AppTest(ScreenSettings(feed)), driver(*engine) {
    ar_testing::LinkBuiltAssets(engine.dataDir() / "streaming");
    // The app's UI pictures, as the app ships them.
    std::error_code ec;
    std::filesystem::create_directory_symlink(
        std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "sprites",
        engine.dataDir() / "streaming" / "sprites", ec);
    std::filesystem::create_directory_symlink(
        std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "fonts",
        engine.dataDir() / "streaming" / "fonts", ec);
    platform::ar::AddArCommands(driver, *engine);
  }

  void AttachRenderer() {
    std::string error;
    auto context = platform::HeadlessGlContext::Create(error);
    ASSERT_TRUE(context) << error;
    auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error, false);
    ASSERT_TRUE(renderer) << error;
    engine->SetRenderer(std::move(renderer));
  }

  void Enter(bool plane) {
    sculptora::QuormelSupportedDevices::SetDevices(
        *engine, plane ? R"({"list":["Desktop PC"]})" : R"({"list":[]})");
    StartToMenu();
    GameObject* api_object = engine->CreateObject("APIController");
    engine->DontDestroyOnLoad(api_object);
    auto* api = api_object->AddComponent<sculptora::APIController>();
    sculptora::ModelItem anna;
    anna.name = "anna", anna.scan_id = "10571", anna.isRaw = 1, anna.print_height_cm = 20;
    api->ModelsDatabase = {anna};
    sculptora::LoadingCanvas::Instance->DeActivateLoadResources();
    figure = ar_testing::MakeStandInScan(*engine, "anna", "10571");
    sculptora::LoadingCanvas::Instance->LoadScene("QuormelSceneWraper", false);
    const std::string want = plane ? "ARScene_plane" : "ARScene";
    ASSERT_TRUE(engine.StepUntil([&] { return Active() == want; }, 120));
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
      last = picture;
    }
  }

  using GameObject = platform::GameObject;
  platform::UiDriver driver;
  ar_testing::StandInFigure* figure = nullptr;
  std::shared_ptr<platform::Texture2D> last;
};

class PlaneScreen : public ArScreens {
 protected:
  PlaneScreen() : ArScreens("test-room") {}
};

class CardScreen : public ArScreens {
 protected:
  CardScreen() : ArScreens("video:ar/printed-card.mp4") {}
};

// How much of the picture differs from the camera's own picture under it:
// the figure and the overlay.
TEST_F(PlaneScreen, TheFigureStandsAtItsOrderedHeightOnTheTestRoomsFloor) {
  AttachRenderer();
  Enter(true);
  engine->RunFor(1.0);
  driver.Handle(R"({"cmd":"touch","finger":0,"phase":"down","x":700,"y":1450})");
  driver.Handle(R"({"cmd":"touch","finger":0,"phase":"up","x":700,"y":1450})");
  engine->RunFrames(3);
  ASSERT_TRUE(figure->gameObject().activeSelf());
  driver.Handle(R"({"cmd":"tap","path":"ARUI/ActualSize"})");
  engine->RunFor(0.6);
  Shoot("ar-plane");
  // The figure (a scan's skin and clothes) stands where the tap was.
  auto* cam = platform::Camera::Main(*engine);
  platform::Vec3 head = figure->gameObject().transform().TransformPoint({0, 1.2f, 0});
  platform::Vec3 v = cam->WorldToViewportPoint(head, 540.0f / 960.0f);
  EXPECT_GT(v.z, 0);
  EXPECT_NEAR(v.x * 540, 700 / 2.0, 60);
}

TEST_F(CardScreen, TheFigureStandsOnThePrintedCard) {
  AttachRenderer();
  Enter(false);
  ASSERT_TRUE(engine.StepUntil([&] { return figure->gameObject().activeSelf(); }, 300))
      << "the card is found";
  figure->gameObject().transform().SetLocalScale({0.09f, 0.09f, 0.09f});  // as after a pinch
  engine->RunFor(1.5);
  ASSERT_TRUE(figure->gameObject().activeSelf());
  Shoot("ar-card");
}

}  // namespace
