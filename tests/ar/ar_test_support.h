// Shared pieces of the AR tests: the built sample targets and video linked
// into a test engine's streaming assets, and the app on the virtual clock
// with the local shop, its figure holder carrying a sample figure, the UI
// driver and its AR commands.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "content_fixture.h"
#include "platform/ar/target_database.h"
#include "platform/driver/ui_driver.h"
#include "test_support.h"

namespace platform {
class Animator;
}  // namespace platform

namespace sculptora {
class AvoCharacter;
}  // namespace sculptora

namespace ar_testing {

// The sample target database as the build made it.
platform::ar::TargetDatabase SampleTargets();
// Links the built "Quormel", "ar" and "avatars" folders into `streaming`
// (with `ui` also the app's pictures and fonts).
void LinkBuiltAssets(const std::filesystem::path& streaming, bool ui = false);

// The figure the holder carries into AR.
enum class SampleFigure {
  kRobot,  // the avatar of a fresh install: the catalogue's first entry, the robot
  kScan,   // the scan "anna" (a print of 20 cm ordered), picked from the catalogue
};

// The app with the local shop (its settings: shop address, the card page),
// the device model and the AR feed set, captures saved into an album of its
// own; the driver has the AR and media commands.
class ArAppTest : public testing_support::PrivateShop, public testing_support::AppTest {
 protected:
  ArAppTest(const std::string& model, const std::string& feed, bool ui_assets = false);

  // From a cold start to the menu, signed in anonymously, with `figure` in
  // the holder: the scan fetched from the shop by a tap on its loader item,
  // or the first figure of a fresh install as the loaders restore it.
  void StartToMenuWith(SampleFigure figure);
  // What the menu's AR button does: the holder's physics kinematic, then
  // the wrapper scene.
  void PressAr();
  // PressAr, then frames until `scene` is active.
  void EnterAr(const std::string& scene);

  sculptora::AvoCharacter& holder();
  platform::GameObject* Holder();
  platform::Animator* AvatarAnimator();

  // Steps frames, letting real time pass for the network, until `done`.
  template <class F>
  bool RunUntil(F done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) StepWithNetwork();
    return done();
  }

  // The gallery album that captures are saved into.
  std::filesystem::path Album() const;
  // No figure or package on its way, and the download overlay down.
  bool LoadsSettled();

  platform::UiDriver driver;

 private:
  void StepWithNetwork();
  void SignIn();
};

}  // namespace ar_testing
