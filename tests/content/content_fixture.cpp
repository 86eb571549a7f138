#include "content_fixture.h"

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "content/btn_get_asset_bundle.h"
#include "platform/core/text.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"

namespace testing_support {

namespace fs = std::filesystem;

PrivateShop::PrivateShop(bool devices) {
  fs::copy(SCULPTORA_CONTENT_DIR, content_dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  sculptora::shop::ShopOptions options;
  options.port = 0;
  options.devices_port = devices ? 0 : -1;
  options.data_dir = shop_dir.path() / "shop";
  options.content_dir = content_dir.path();
  options.fast_hashing = true;
  shop = std::make_unique<sculptora::shop::ShopServer>(options);
  std::string error;
  EXPECT_TRUE(shop->Start(error)) << error;
}

PrivateShop::~PrivateShop() { shop->Stop(); }

platform::Settings PrivateShop::ShopSettings() const {
  platform::Settings settings;
  const auto values = shop->AppSettings();
  // Strings are stored as they are, while other values go in as their JSON text, so a boolean true
  // becomes the four letters true. Dumping a string as well would leave quotation marks around it.
  for (const auto& [name, value] : values.items())
    settings.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
  return settings;
}

std::string PrivateShop::ContentUrl(const std::string& relative) const {
  return shop->baseUrl() + "/content/" + relative;
}

void TestMenu::CreateAvatarButtons(const std::vector<sculptora::ModelItem>& models) {
  for (const auto& item : models) {
    // Raw figures get no button here; only entries whose isRaw is 0 are avatar models.
    if (item.isRaw != 0) continue;
    platform::GameObject* button = engine().CreateObject("Avatar " + item.name, profile.get());
    button->AddComponent<platform::Button>();
    engine().CreateObject("Label", button)->AddComponent<platform::Text>();
    engine().CreateObject("Preview", button)->AddComponent<platform::RawImage>();
    button->AddComponent<sculptora::BtnGetAssetBundle>()->Init(item.kivo_asset_url, platform::ToLowerAscii(item.name),
                                                             item.title, item.isRaw);
  }
}

platform::GameObject* TestMenu::AvatarButton(const std::string& lower_name) const {
  if (!profile) return nullptr;
  // Passing true also searches inactive objects, so a button is found while the profile panel is
  // hidden. The name must be given in lower case, as the buttons were initialised with lower-cased
  // names.
  for (auto* b : profile->GetComponentsInChildren<sculptora::BtnGetAssetBundle>(true))
    if (b->_itemName == lower_name) return &b->gameObject();
  return nullptr;
}

// PrivateShop is the first base class, so its server is already running when ShopSettings() is
// evaluated for AppTest. Swapping the bases would read the settings from a shop that does not
// exist yet.
ContentTest::ContentTest() : AppTest(ShopSettings()) {
  // The app carries its first avatar's race itself.
  fs::create_directories(engine.dataDir() / "streaming" / "avatars");
  fs::copy_file(fs::path(SCULPTORA_STREAMING_ASSETS) / "avatars" / "robot.glb",
                engine.dataDir() / "streaming" / "avatars" / "robot.glb");
}

void ContentTest::StartToMenuWithTestMenu() {
  UseBareMenuScene();
  StartToMenu();
  platform::GameObject* object = engine->CreateObject("TestMenu");
  menu = object->AddComponent<TestMenu>();
  menu->environmentList = engine->CreateObject("ScrollViewEnviroment", object);
  menu->profile = engine->CreateObject("ProfilePanel", object);
  sculptora::ContentMenu::Instance = menu;
  sculptora::FigureHolderMenu::Instance = menu;
}

void ContentTest::SignIn(const std::string& token) {
  shop_client = engine->CreateObject("APIController")->AddComponent<sculptora::APIController>();
  bool done = false;
  // Success and failure both end the wait, so a refused sign-in fails at the IsLoginned check
  // below instead of running into the time limit.
  shop_client->StartTask(shop_client->Login([&done] { done = true; }, [&done](std::string) { done = true; }, "", "", token));
  ASSERT_TRUE(RunUntil([&] { return done; }));
  ASSERT_TRUE(shop_client->IsLoginned);
  if (menu) menu->CreateAvatarButtons(shop_client->ModelsDatabase);
  // The shop client put the overlay up for the first content load; tests
  // that do not restore anything take it down as that load would.
  sculptora::LoadingCanvas::Instance->DeActivateLoadResources();
}

bool ContentTest::OverlayShown() const {
  return sculptora::LoadingCanvas::Instance->LoadingImageResources->activeSelf();
}

bool ContentTest::PopupShown() const { return sculptora::LoadingCanvas::Instance->_errorPopup->activeSelf(); }

platform::GameObject* ContentTest::Holder() const {
  return sculptora::AvoCharacter::Instance ? &sculptora::AvoCharacter::Instance->gameObject() : nullptr;
}

bool ContentTest::RunUntilSettled(double seconds) {
  return RunUntil([&] {
    auto* loader = sculptora::AssetBundleLoader::Instance.get();
    auto* avatars = sculptora::AvoAssetBundleLoader::Instance.get();
    // A loader that does not exist counts as idle. The overlay is checked as well because it stays
    // up for a while after a figure has loaded.
    return (!loader || (!loader->LoadingObj && loader->taskCount() == 0)) && (!avatars || !avatars->bundleLoading) &&
           !OverlayShown();
  }, seconds);
}

int PrivateShop::ContentRequests(const std::string& relative) const {
  return shop->RequestCount("/content/" + relative);
}

}  // namespace testing_support
