/*
 * Turns each step of a menu test into a JSON command for the UI driver and keeps the exchange.
 * Tap, TapText, Settle and ColdStart go through Do, which checks the answer that Ask obtains and
 * records. The transcript grows over the whole test and is written out, if at all, when the
 * fixture is destroyed. The remaining helpers go round the driver and work directly on the engine,
 * the local shop or the menu instances.
 */
#include "menu_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/menu_commands.h"
#include "app/wait_commands.h"
#include "menus/main_menu_ui.h"
#include "menus/ui_manager.h"
#include "platform/driver/web_view_commands.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/renderer.h"
#include "platform/render/screenshot.h"

namespace testing_support {

namespace fs = std::filesystem;

// PrivateShop is the first base of the class, so it is fully built before ShopSettings() is
// evaluated for AppTest, and it outlives AppTest on the way down.
MenuTest::MenuTest() : PrivateShop(true), AppTest(ShopSettings()) {
  // The app's pictures, font and first avatar, as it ships them.
  fs::copy(SCULPTORA_STREAMING_ASSETS, engine->streamingAssets().root(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The gallery's album inside the test's folder, never the user's pictures.
  engine->settings().Set("gallery.pictures_dir", (shop_dir.path() / "Pictures").string());
  driver = std::make_unique<platform::UiDriver>(*engine);
  sculptora::AddWaitCommands(*driver, *engine);
  sculptora::AddMenuCommands(*driver, *engine);
  platform::AddWebViewCommands(*driver, *engine);
}

MenuTest::~MenuTest() {
  const char* dir = std::getenv("SCULPTORA_TRANSCRIPT_DIR");
  if (!dir) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::ofstream out(fs::path(dir) / (std::string(info->name()) + ".txt"));
  // Each line is a copy, so the masking leaves the transcript itself as it was.
  for (std::string line : transcript) {
    // The search starts again after each replacement until the secret no longer occurs in the
    // line. An empty secret is skipped, because find would match it every time and the loop would
    // not end.
    for (const auto& account : shop->demoAccounts())
      for (const std::string* secret : {&account.password, &account.token})
        for (size_t at; !secret->empty() && (at = line.find(*secret)) != std::string::npos;)
          line.replace(at, secret->size(), "********");
    out << line << "\n";
  }
}

MenuTest::Json MenuTest::Ask(const Json& command) {
  std::string line = command.dump();
  Json answer = Json::parse(driver->Handle(line));
  // Recorded before Do looks at the answer, so a refused command is in the transcript too.
  transcript.push_back(line + "\n  -> " + answer.dump());
  return answer;
}

MenuTest::Json MenuTest::Do(const Json& command) {
  Json answer = Ask(command);
  EXPECT_EQ(answer["ok"], true) << command.dump() << " -> " << answer.dump();
  return answer;
}

void MenuTest::Tap(const std::string& path) {
  Json answer = Do({{"cmd", "tap"}, {"path", path}});
  ASSERT_TRUE(answer["hit"].is_string()) << path << ": nothing there";
  std::string hit = answer["hit"];
  // A prefix match: a hit on a child such as "Panel/Button/Icon" counts for "Panel/Button".
  EXPECT_EQ(hit.rfind(path, 0), 0u) << path << " is covered by " << hit;
}

void MenuTest::TapText(const std::string& text) { Do({{"cmd", "tap"}, {"text", text}}); }

void MenuTest::Settle(double seconds) { Do({{"cmd", "until_idle"}, {"seconds", seconds}}); }

void MenuTest::ColdStart(const std::string& scene) {
  engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kStartScene));
  Json waited = Do({{"cmd", "wait"}, {"seconds", 2}});
  EXPECT_EQ(waited["scene"], scene);
  Settle();
}

void MenuTest::StoreSignIn(const sculptora::shop::DemoAccount& account) {
  engine->preferences().SetString("login", account.login);
  engine->preferences().SetString("password", account.password);
  engine->preferences().SetString("token", account.token);
}

const sculptora::shop::DemoAccount& MenuTest::Account(const std::string& preset) const {
  for (const auto& account : shop->demoAccounts())
    if (account.preset == preset) return account;
  // An unknown preset gives the first account. The list must not be empty, since front() would
  // then be undefined.
  return shop->demoAccounts().front();
}

std::vector<sculptora::shop::SeenRequest> MenuTest::SignIns() const {
  std::vector<sculptora::shop::SeenRequest> out;
  for (const auto& r : shop->SeenRequests())
    if (r.path == "/wp-admin/admin-ajax.php") out.push_back(r);
  return out;
}

sculptora::MainMenuUI& MenuTest::menu() {
  // A failed EXPECT does not stop the dereference below, so call this only while the menu exists.
  EXPECT_TRUE(sculptora::MainMenuUI::Instance);
  return *sculptora::MainMenuUI::Instance;
}

sculptora::UIManager& MenuTest::viewer() {
  EXPECT_TRUE(sculptora::UIManager::Instance);
  return *sculptora::UIManager::Instance;
}

void MenuTest::Picture(const std::string& name) {
  const char* dir = std::getenv("SCULPTORA_SCREENSHOT_DIR");
  if (!dir) return;
  sculptora::AppOptions options;
  options.headless = true;
  options.screenshot = name;
  std::string error;
  ASSERT_TRUE(sculptora::AttachDisplay(*engine, options, error)) << error;
  // The result tests false when the picture was written.
  EXPECT_FALSE(platform::WriteScreenshotPng(*engine, (fs::path(dir) / name).string()));
}

}  // namespace testing_support
