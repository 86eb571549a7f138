// The app from its cold start against the real local shop (on a private copy
// of the sample content), driven through the UI driver as a person at the
// screen would: taps, the web view's commands, and the menus' own reports.
// Every command and answer is kept as the test's transcript; with
// SCULPTORA_TRANSCRIPT_DIR set it is written there (passwords masked), and
// with SCULPTORA_SCREENSHOT_DIR set the tests that take pictures save them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "platform/driver/ui_driver.h"

namespace sculptora {
class MainMenuUI;
class UIManager;
}  // namespace sculptora

namespace testing_support {

class MenuTest : public PrivateShop, public AppTest {
 public:
  using Json = platform::UiDriver::Json;

 protected:
  MenuTest();
  ~MenuTest() override;

  // One driver command; its answer, kept in the transcript.
  Json Ask(const Json& command);
  // Asks, and fails the test unless the answer is ok.
  Json Do(const Json& command);
  // A tap on the element at `path`, which must be what the finger reaches.
  void Tap(const std::string& path);
  void TapText(const std::string& text);
  // Until nothing of the menus or the content loaders is on its way.
  void Settle(double seconds = 30);
  // From a cold start to the signed-in menu (or `scene`), settled.
  void ColdStart(const std::string& scene = "Menu");
  // The credentials as the sign-in page stores them after a web sign-in.
  void StoreSignIn(const sculptora::shop::DemoAccount& account);
  const sculptora::shop::DemoAccount& Account(const std::string& preset) const;
  std::vector<sculptora::shop::SeenRequest> SignIns() const;
  sculptora::MainMenuUI& menu();
  sculptora::UIManager& viewer();
  // A picture of the screen as it stands, drawn off-screen, written to the
  // screenshot folder when one is set.
  void Picture(const std::string& name);

  std::unique_ptr<platform::UiDriver> driver;
  std::vector<std::string> transcript;
};

}  // namespace testing_support
