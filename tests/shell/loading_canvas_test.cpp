// The scene loader: overlays, the Back key per scene, the sign-out clean-up
// and the single-instance rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "avatar/avo_character.h"
#include "platform/avatar/avatar.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"
#include "webpages/web_view_controller.h"

using sculptora::BackAction;
using sculptora::LoadingCanvas;
using testing_support::AppTest;

namespace {

// loader() looks the loader up through Instance on each call instead of keeping a reference, so
// the tests first call StartToMenu(), which passes through the start scene, and only then use the
// helpers here.
class LoadingCanvasTest : public AppTest {
 protected:
  LoadingCanvas& loader() { return *LoadingCanvas::Instance; }
  bool SceneOverlayShown() { return loader().LoadingImage->activeSelf(); }
  // The game level plays with the current figure, as the avatar loader
  // leaves it once the first figure is there.
  void GiveTheHolderItsFigure() {
    sculptora::AvoCharacter* holder = sculptora::AvoCharacter::Instance.get();
    // ASSERT_TRUE returns from the function it stands in, here this helper and not the test that
    // called it. Both checks come first because the next line reads through holder and _avatar.
    ASSERT_TRUE(holder && holder->_avatar);
    holder->forDiceGame = &holder->_avatar->gameObject();
  }
};

TEST_F(LoadingCanvasTest, TheBackKeyActsByTheActiveScenesEntry) {
  struct Case {
    const char* scene;
    BackAction expected;
  };
  const Case cases[] = {
      {"StartScene", BackAction::kNothing},
      {"QuormelSceneWraper", BackAction::kNothing},
      {"WebblyDemo", BackAction::kNothing},
      {"game", BackAction::kNothing},
      {"Viewer", BackAction::kNothing},
      {"ARScene", BackAction::kMenuDirect},
      {"ARScene_plane", BackAction::kMenuDirect},
      {"CharacterEditor", BackAction::kMenuDirect},
      {"Game", BackAction::kMenuDirect},
      {"02_gallery_sample_offline", BackAction::kMenuWithOverlay},
      {"Menu", BackAction::kQuit},  // last: the app has quit after it
  };
  // One engine goes through all the cases, so each case starts in the state the one before it
  // left. The loader and the figure holder are set up once, ahead of the loop.
  StartToMenu();
  GiveTheHolderItsFigure();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    engine->RunFrames(2);  // let the previous case's key release through
    EXPECT_EQ(sculptora::BackActionFor(c.scene), c.expected);
    engine->scenes().LoadSceneNow(c.scene);
    // Counted after the case's own scene has loaded and before the key goes down, so that a later
    // difference comes only from loads that began after this point.
    size_t loads_before = engine->scenes().loadsCompleted();
    PressBack();
    // Sampled straight after the frame that handles the key. The wait below ends only once the
    // overlay is off, so by then there would be no trace of whether it had been shown.
    bool overlay_seen = SceneOverlayShown();
    // The result is ignored on purpose: a scene that ignores Back never meets the condition, so
    // the loop runs all 120 frames, two seconds at 60 frames per second, and gives a wrong load
    // time to show up. The expectations in the switch decide the case.
    engine.StepUntil([&] { return Active() == "Menu" && !SceneOverlayShown(); }, 120);
    switch (c.expected) {
      case BackAction::kQuit:
        EXPECT_TRUE(engine->quitRequested());
        break;
      case BackAction::kNothing:
        if (std::string(c.scene) == "QuormelSceneWraper") {
          // The wrapper leaves by itself on its first frame, for the AR
          // scene it picks; Back adds nothing to that.
          EXPECT_EQ(Active(), "ARScene");
          // Exactly one load more than before the key, the wrapper's own. If Back had also started
          // a load, the count would be higher even if the same scene ended up active.
          EXPECT_EQ(engine->scenes().loadsCompleted(), loads_before + 1);
        } else {
          EXPECT_EQ(Active(), c.scene);
          EXPECT_EQ(engine->scenes().loadsCompleted(), loads_before);
        }
        EXPECT_FALSE(engine->quitRequested());
        break;
      case BackAction::kMenuDirect:
        EXPECT_EQ(Active(), "Menu");
        EXPECT_FALSE(overlay_seen);
        break;
      case BackAction::kMenuWithOverlay:
        EXPECT_EQ(Active(), "Menu");
        EXPECT_TRUE(overlay_seen);
        EXPECT_FALSE(SceneOverlayShown());
        break;
    }
  }
}

// Scene names are told apart by case. Both spellings load a scene with a GameManager root, and the
// active name stays as it was asked for, also after two more frames; a third spelling, "GAME", is
// not registered at all.
TEST_F(LoadingCanvasTest, GameAndgameAreOneSceneUnderTwoNames) {
  StartToMenu();
  GiveTheHolderItsFigure();
  for (const char* name : {"Game", "game"}) {
    engine->scenes().LoadSceneNow(name);
    EXPECT_EQ(Active(), name);
    EXPECT_NE(engine->scenes().activeScene().FindRoot("GameManager"), nullptr);
    engine->RunFrames(2);
    EXPECT_EQ(Active(), name);
  }
  EXPECT_FALSE(engine->scenes().Has("GAME"));
}

// Follows one load frame by frame: the overlay is on as soon as LoadScene returns, the first frame
// still belongs to the old scene, and the second one both switches the scene and hides the
// overlay.
TEST_F(LoadingCanvasTest, LoadSceneShowsTheOverlayUntilTheLoadCompletes) {
  StartToMenu();
  loader().LoadScene("CharacterEditor", false);
  EXPECT_TRUE(SceneOverlayShown());
  engine->Step();  // the load begins at the end of this frame
  EXPECT_EQ(Active(), "Menu");
  EXPECT_TRUE(SceneOverlayShown());
  engine->Step();
  EXPECT_EQ(Active(), "CharacterEditor");
  EXPECT_FALSE(SceneOverlayShown());
}

TEST_F(LoadingCanvasTest, ASignOutLoadRunsTheCleanUpInOrderAfterTheLoad) {
  StartToMenu();
  std::vector<std::string> steps;
  // Makes a step that notes its name together with the scene active when it runs, such as
  // "shop@StartScene". One list then proves both the order of the steps and that the load was
  // already complete. The steps vector is captured by reference, so it must outlive the engine
  // runs below.
  auto record = [&](const char* name) {
    return [&steps, name, this] { steps.push_back(std::string(name) + "@" + Active()); };
  };
  // Replaced after StartToMenu(), because the start scene installs steps of its own, which would
  // overwrite recorders set any earlier.
  auto& cleanup = loader().signOutCleanUp;
  cleanup.destroy_shop_client = record("shop");
  cleanup.destroy_avatar_package_loader = record("avatar");
  cleanup.clear_asset_loader = record("assets");
  cleanup.destroy_raw_model = record("raw");
  cleanup.open_web_sign_in = record("web");

  // First the counter-check: with false as the second argument a load must leave all five steps
  // alone, even after a full second of engine time.
  loader().LoadScene("Menu", false);
  engine->RunFor(1.0);
  EXPECT_TRUE(steps.empty());

  loader().LoadScene("StartScene", true);
  engine->RunFor(1.0);
  // Comparing the whole list catches a missing, repeated or reordered step alike.
  EXPECT_EQ(steps, (std::vector<std::string>{"shop@StartScene", "avatar@StartScene",
                                             "assets@StartScene", "raw@StartScene",
                                             "web@StartScene"}));
}

// An empty step must not stop the sign-out load or pass without a trace: each one leaves a warning
// that says what was not done.
TEST_F(LoadingCanvasTest, AMissingCleanUpStepIsReportedNotSkippedSilently) {
  StartToMenu();
  // The start scene provides the shop client's and the web sign-in's
  // steps; take them away again.
  loader().signOutCleanUp.destroy_shop_client = nullptr;
  loader().signOutCleanUp.open_web_sign_in = nullptr;
  loader().LoadScene("StartScene", true);
  engine->RunFor(1.0);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "destroy the shop client"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "open the web sign-in page"));
}

TEST_F(LoadingCanvasTest, ASecondLoaderArrivingWithAScenesIsDestroyedAndTheFirstKeepsItsState) {
  StartToMenu();
  // Kept as plain pointers so that identity can be compared after the second load; equal values
  // alone would not show that the same object survived.
  LoadingCanvas* first = LoadingCanvas::Instance.get();
  first->ActivateLoadResources();
  // The progress value, the resources overlay and the error pop-up are all changed by hand here,
  // so that the checks at the end can tell the first loader's state from a newly built one's.
  first->UpdateProgressValue(0.4f);
  first->ErrorPopupStatus(true);
  auto* first_controller = sculptora::WebViewController::Instance.get();

  loader().LoadScene("StartScene", false);
  engine->RunFor(3.0);  // longer than the start delay
  EXPECT_EQ(Active(), "StartScene");  // the copy of the controller did not open the menu
  EXPECT_EQ(LoadingCanvas::Instance.get(), first);
  EXPECT_EQ(sculptora::WebViewController::Instance.get(), first_controller);
  EXPECT_EQ(engine->scenes().FindAll<LoadingCanvas>(true).size(), 1u);
  EXPECT_EQ(engine->scenes().FindAll<sculptora::WebViewController>(true).size(), 1u);
  EXPECT_TRUE(first->LoadingImageResources->activeSelf());
  EXPECT_FLOAT_EQ(first->ProgressIndicator->fillAmount(), 0.4f);
  EXPECT_TRUE(first->_errorPopup->activeSelf());
}

TEST_F(LoadingCanvasTest, OverlaysProgressAndErrorPopUpSwitchAsAsked) {
  StartToMenu();
  loader().ActivateLoadResources();
  EXPECT_TRUE(loader().LoadingImageResources->activeSelf());
  loader().UpdateProgressValue(0.25f);
  EXPECT_FLOAT_EQ(loader().ProgressIndicator->fillAmount(), 0.25f);
  // Progress above the full range is held at 1, while 0.25 above went through unchanged.
  loader().UpdateProgressValue(1.5f);
  EXPECT_FLOAT_EQ(loader().ProgressIndicator->fillAmount(), 1.0f);
  loader().DeActivateLoadResources();
  EXPECT_FALSE(loader().LoadingImageResources->activeSelf());
  loader().ErrorPopupStatus(true);
  EXPECT_TRUE(loader()._errorPopup->activeSelf());
  loader().ErrorPopupStatus(false);
  EXPECT_FALSE(loader()._errorPopup->activeSelf());
}

TEST_F(LoadingCanvasTest, WithoutASceneLoadOverlayTheLoadStillHappens) {
  StartToMenu();
  // The overlay object is removed while the loader lives on. Both Activate() and LoadScene() then
  // have to work without it, and the scene must still arrive within ten frames.
  engine->Destroy(loader().LoadingImage.get());
  engine->Step();
  loader().Activate();
  loader().LoadScene("CharacterEditor", false);
  EXPECT_TRUE(engine.StepUntil([&] { return Active() == "CharacterEditor"; }, 10));
}

TEST_F(LoadingCanvasTest, TheErrorPopUpRetryButtonAsksForTheLastItemAgain) {
  StartToMenu();
  int retries = 0;
  // Stands in for the real retry hook and counts its calls. One click must call it exactly once
  // and also close the pop-up, with no ErrorPopupStatus(false) from the test.
  loader().retryLastAssetItem = [&] { ++retries; };
  loader().ErrorPopupStatus(true);
  auto* retry = loader()._errorPopup->Find("Retry")->GetComponent<platform::Button>();
  ASSERT_TRUE(retry->Click());
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(loader()._errorPopup->activeSelf());
}

TEST_F(LoadingCanvasTest, MenuBackReturnsToTheMenuThroughTheLoader) {
  StartToMenu();
  // A titled screen with a way back, as scenes are before their subsystem.
  const std::string placeholder = "Placeholder";
  // The lambda captures nothing, so it spells the name out again. It has to match the registered
  // name, because the root object is looked up by that same name below.
  engine->scenes().Register(placeholder, [](platform::Engine& e) {
    sculptora::scenes::BuildPlaceholderScene(e, "Placeholder");
  });
  engine->scenes().LoadSceneNow(placeholder);
  auto* root = engine->scenes().activeScene().FindRoot(placeholder);
  ASSERT_NE(root, nullptr);
  auto* back = root->Find("BackToMenu")->GetComponent<platform::Button>();
  ASSERT_TRUE(back->Click());
  // Checked before any frame runs: LoadScene() turns the overlay on at once, so this shows that
  // the button goes through the loader and does not switch the scene directly.
  EXPECT_TRUE(SceneOverlayShown());
  EXPECT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 10));
}

}  // namespace
