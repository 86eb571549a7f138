// The local shop on a private copy of the sample content (so that a test
// may change or break files), and an app engine pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "account/api_controller.h"
#include "app_fixture.h"
#include "avatar/figure_holder_menu.h"
#include "content/content_menu.h"
#include "platform/net/web_client.h"
#include "server/shop_server.h"
#include "test_support.h"

namespace testing_support {

class PrivateShop {
 protected:
  // With `devices`, the supported-devices server runs too.
  explicit PrivateShop(bool devices = false);
  ~PrivateShop();
  platform::Settings ShopSettings() const;
  // The address of a file below the content folder.
  std::string ContentUrl(const std::string& relative) const;
  std::filesystem::path ContentFile(const std::string& relative) const {
    return content_dir.path() / relative;
  }
  // Requests the server saw for a path below /content.
  int ContentRequests(const std::string& relative) const;

  TempDir shop_dir;
  TempDir content_dir;
  std::unique_ptr<sculptora::shop::ShopServer> shop;
};

// The main menu as the content loaders see it: two panels and a count of
// each call, with one avatar-model button per avatar figure of the
// catalogue under the profile panel.
class TestMenu : public platform::ComponentBase<TestMenu>,
                 public sculptora::ContentMenu,
                 public sculptora::FigureHolderMenu {
 public:
  platform::WeakRef<platform::GameObject> environmentList, profile;
  std::map<std::string, int> calls;

  platform::GameObject* environmentListPanel() override { return environmentList.get(); }
  platform::GameObject* profilePanel() override { return profile.get(); }
  void ActivateBlackGround(bool active) override { ++calls[active ? "ActivateBlackGround(true)" : "ActivateBlackGround(false)"]; }
  void ActivateCharacteUI() override { ++calls["ActivateCharacteUI"]; }
  void ActivateCharacteListUI() override { ++calls["ActivateCharacteListUI"]; }
  void SwapProfileSprite() override { ++calls["SwapProfileSprite"]; }
  void UpdadeIsRawButtonImage() override { ++calls["UpdadeIsRawButtonImage"]; }

  // Buttons as the main menu makes them from its catalogue.
  void CreateAvatarButtons(const std::vector<sculptora::ModelItem>& models);
  platform::GameObject* AvatarButton(const std::string& lower_name) const;
};

class ContentTest : public PrivateShop, public AppTest {
 protected:
  ContentTest();

  // From a cold start to "Menu", with the test menu live.
  void StartToMenuWithTestMenu();
  // An anonymous sign-in for the catalogue (the shop client in "Menu").
  void SignIn(const std::string& token = "");
  bool OverlayShown() const;
  bool PopupShown() const;
  platform::GameObject* Holder() const;
  // Steps frames until no figure or package is on its way and the
  // overlay is down (or `seconds` of real time).
  bool RunUntilSettled(double seconds = 20);

  TestMenu* menu = nullptr;
  sculptora::APIController* shop_client = nullptr;

  // Steps frames (waiting on the network between them) until `done`.
  template <class F>
  bool RunUntil(F done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      engine->Step();
      engine->web().Poll(2);
    }
    return done();
  }
};

}  // namespace testing_support
