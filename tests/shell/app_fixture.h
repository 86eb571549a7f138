// An engine with the app's scenes and preference set-up, for tests of the
// app's own components.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "scenes/scenes.h"
#include "shell/scene_names.h"
#include "test_support.h"

namespace testing_support {

class AppTest : public ::testing::Test {
 protected:
  AppTest() : AppTest(platform::Settings()) {}
  explicit AppTest(platform::Settings settings) : engine(AppSettings(std::move(settings))) {
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
  }

  static platform::Settings AppSettings(platform::Settings s) {
    if (!s.Has("device.model")) s.Set("device.model", "Test Device");
    return s;
  }

  std::string Active() { return engine->scenes().activeSceneName(); }

  // For tests of the layers below the menus, which make the shop client
  // and the menu's stand-ins themselves: "Menu" then holds only the
  // persistent content objects, without its shop client and main menu
  // (whose sign-in and first figure would run beside the test's own).
  void UseBareMenuScene() {
    engine->scenes().Register(std::string(sculptora::scene_names::kMenu),
                              [](platform::Engine& e) { sculptora::scenes::BuildContentObjects(e); });
  }

  // From a cold start to the main menu.
  void StartToMenu() {
    engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kStartScene));
    ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 600));
    engine->RunFrames(2);
  }

  void PressBack() {
    engine->input().PressKey(platform::kBackKey);
    engine->Step();
  }

  TestEngine engine;
};

}  // namespace testing_support
