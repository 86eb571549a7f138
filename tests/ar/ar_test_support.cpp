/*
 * Brings a test engine from built assets to a running AR scene with a figure in the holder. The
 * constructor sets the device model, the feed and the album folder before the engine exists, then
 * links the assets and gives the driver its commands. StartToMenuWith must come next, since it
 * signs in, loads the figure and waits for the loaders; PressAr or EnterAr then leaves the menu.
 * The app's own singletons carry the state between these steps, so the helpers look them up anew
 * instead of keeping pointers.
 */
#include "ar/ar_test_support.h"

#include <gtest/gtest.h>

#include "account/api_controller.h"
#include "ar/ar_figure.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/asset_bundle_loader_item.h"
#include "content/avo_asset_bundle_loader.h"
#include "platform/ar/ar_driver.h"
#include "platform/driver/media_commands.h"
#include "platform/net/web_client.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"

namespace ar_testing {

namespace fs = std::filesystem;

// The .xml list and the .dat data share one path stem and are only parsed as a pair. If either
// cannot be read, the test is marked as failed and the caller gets an empty database.
platform::ar::TargetDatabase SampleTargets() {
  fs::path stem = fs::path(SCULPTORA_STREAMING_ASSETS) / "Quormel" / "Velcastrum";
  auto xml = platform::ReadFileBytes(stem.string() + ".xml");
  auto dat = platform::ReadFileBytes(stem.string() + ".dat");
  platform::ar::TargetDatabase db;
  EXPECT_TRUE(xml && dat) << "the build makes " << stem;
  if (!xml || !dat) return db;
  auto error = platform::ar::ReadTargetDatabase(std::string(xml->begin(), xml->end()), *dat, db);
  EXPECT_FALSE(error) << *error;
  return db;
}

void LinkBuiltAssets(const fs::path& streaming, bool ui) {
  fs::create_directories(streaming);
  std::vector<const char*> folders = {"Quormel", "ar", "avatars"};
  if (ui) folders.insert(folders.end(), {"sprites", "fonts"});
  for (const char* folder : folders) {
    std::error_code ec;
    // The error code keeps a failed link, such as one that already exists, from throwing.
    fs::create_directory_symlink(fs::path(SCULPTORA_STREAMING_ASSETS) / folder, streaming / folder,
                                 ec);
  }
}

namespace {

platform::Settings WithAr(platform::Settings s, const std::string& model, const std::string& feed,
                          const fs::path& pictures) {
  s.Set("device.model", model);
  s.Set("ar.feed", feed);
  // The album of captures, never the user's own pictures folder.
  s.Set("gallery.pictures_dir", pictures.string());
  return s;
}

}  // namespace

// The settings pass through WithAr in the base initializer because AppTest takes them when it is
// constructed; the driver follows, as it needs the engine.
ArAppTest::ArAppTest(const std::string& model, const std::string& feed, bool ui_assets)
    : AppTest(WithAr(ShopSettings(), model, feed, shop_dir.path() / "Pictures")), driver(*engine) {
  LinkBuiltAssets(engine.dataDir() / "streaming", ui_assets);
  platform::ar::AddArCommands(driver, *engine);
  platform::AddMediaCommands(driver, *engine);
}

fs::path ArAppTest::Album() const { return shop_dir.path() / "Pictures" / "Sculptora"; }

void ArAppTest::StepWithNetwork() {
  engine->Step();
  engine->web().Poll(2);
}

void ArAppTest::SignIn() {
  auto* shop_client =
      engine->CreateObject("APIController")->AddComponent<sculptora::APIController>();
  bool done = false;
  // Both callbacks end the wait, so a refused login stops it at once instead of using up the
  // timeout; IsLoginned then tells success from failure.
  shop_client->StartTask(shop_client->Login([&done] { done = true; },
                                            [&done](std::string) { done = true; }, "", "", ""));
  ASSERT_TRUE(RunUntil([&] { return done; }));
  ASSERT_TRUE(shop_client->IsLoginned);
}

bool ArAppTest::LoadsSettled() {
  auto* loader = sculptora::AssetBundleLoader::Instance.get();
  auto* avatars = sculptora::AvoAssetBundleLoader::Instance.get();
  // A loader that has no instance counts as settled. The loading canvas is read without such a
  // check, so it must exist before this is called.
  return (!loader || (!loader->LoadingObj && loader->taskCount() == 0)) &&
         (!avatars || !avatars->bundleLoading) &&
         !sculptora::LoadingCanvas::Instance->LoadingImageResources->activeSelf();
}

void ArAppTest::StartToMenuWith(SampleFigure figure) {
  UseBareMenuScene();  // the test signs in and picks the figure itself
  StartToMenu();
  SignIn();
  const auto& catalogue = sculptora::APIController::Instance->ModelsDatabase;
  if (figure == SampleFigure::kScan) {
    // The scan is looked up by name, so its place in the catalogue does not matter, while the
    // robot below must be the first entry.
    auto anna = std::find_if(catalogue.begin(), catalogue.end(),
                             [](const sculptora::ModelItem& m) { return m.name == "anna"; });
    ASSERT_NE(anna, catalogue.end());
    // The figure's button, as the menu makes it from the catalogue.
    platform::GameObject* button = engine->CreateObject("anna");
    button->AddComponent<platform::Button>();
    auto* item = button->AddComponent<sculptora::AssetBundleLoaderItem>();
    item->Init(anna->kivo_asset_url, anna->title, false, anna->scan_id);
    item->OnClick();
  } else {
    ASSERT_EQ(catalogue.front().name, "Robot");
    sculptora::AssetBundleLoader::Instance->CheckLastRememberedModel();
  }
  ASSERT_TRUE(RunUntil([&] { return LoadsSettled(); }));
  // The raw flag tells the two kinds of figure apart: a scan must have its raw model, the robot an
  // animator.
  ASSERT_EQ(holder().IsCurrentModelAreRaw, figure == SampleFigure::kScan);
  if (figure == SampleFigure::kScan)
    ASSERT_TRUE(holder().RawModel);
  else
    ASSERT_NE(AvatarAnimator(), nullptr);
}

void ArAppTest::PressAr() {
  holder().RigidBodyKinematicStatus(true);
  sculptora::LoadingCanvas::Instance->LoadScene("QuormelSceneWraper", false);
}

void ArAppTest::EnterAr(const std::string& scene) {
  PressAr();
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == scene; }, 120));
}

sculptora::AvoCharacter& ArAppTest::holder() { return *sculptora::AvoCharacter::Instance; }

platform::GameObject* ArAppTest::Holder() { return sculptora::FigureHolderObject(); }

platform::Animator* ArAppTest::AvatarAnimator() { return sculptora::AvatarAnimatorOf(holder()); }

}  // namespace ar_testing
