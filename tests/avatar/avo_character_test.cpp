// The figure holder: one per run, its raw model and colliders, the avatar
// it carries, recipes by race name, and the sign-out clean-up steps that
// reach it and the content loaders.
#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.h"
#include "avatar/avo_character.h"
#include "avatar/figure_holder_menu.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "platform/core/template.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/resource/mesh.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"
#include "webpages/web_view_controller.h"

using platform::GameObject;
using sculptora::AvoCharacter;

namespace {

// A menu that only counts its refresh calls, so a test can set the count against the number of
// CreateCharacter calls.
class RawButton : public platform::ComponentBase<RawButton>, public sculptora::FigureHolderMenu {
 public:
  int refreshed = 0;
  void UpdadeIsRawButtonImage() override { ++refreshed; }
};

class HolderTest : public testing_support::AppTest {
 protected:
  // The robot package must be in the data folder before StartToMenu runs, because the tests expect
  // the avatar to carry the race "robot" as soon as the menu is up.
  void SetUp() override {
    std::filesystem::create_directories(engine.dataDir() / "streaming" / "avatars");
    std::filesystem::copy_file(std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "avatars" / "robot.glb",
                               engine.dataDir() / "streaming" / "avatars" / "robot.glb");
    StartToMenu();
  }
  // Looks the instance up on each call and dereferences it unchecked, so it may only be used once
  // StartToMenu has brought a holder.
  AvoCharacter& holder() { return *AvoCharacter::Instance; }
  // A scanned figure as the OBJ reader makes one: a root with one part.
  GameObject* MakeFigure(const std::string& name) {
    // The root is made under the holder at once, and its first child is the part with the mesh.
    // Capsules() relies on that order.
    GameObject* root = engine->CreateObject(name, &holder().gameObject());
    GameObject* part = engine->CreateObject("scan", root);
    auto* r = part->AddComponent<platform::MeshRenderer>();
    r->mesh = std::make_shared<platform::Mesh>();
    // One triangle is enough, but its corners span 0.4 by 1.7 by 0.2, so the mesh has a real
    // extent on each axis.
    r->mesh->positions = {{-0.2f, 0, -0.1f}, {0.2f, 0, 0.1f}, {0, 1.7f, 0}};
    r->mesh->submeshes = {{0, 1, 2}};
    r->materials.push_back(std::make_shared<platform::Material>());
    return root;
  }
  // Counts the colliders on the part, not on the root. With no raw model the answer is 0.
  size_t Capsules() {
    GameObject* raw = holder().RawModel.get();
    return raw ? raw->child(0)->GetComponents<platform::CapsuleCollider>().size() : 0;
  }
};

TEST_F(HolderTest, ASecondHolderDestroysItselfAndTheFirstKeepsItsState) {
  GameObject* first = &holder().gameObject();
  first->transform().SetPosition({1, 2, 3});
  holder().startPoint = {1, 2, 3};
  GameObject* figure = MakeFigure("Anna");
  holder().CreateCharacter(figure, "Anna", "10571");

  engine->scenes().LoadSceneNow("Menu");  // brings a holder of its own
  // The frame lets the second holder's destruction go through before the holders are counted.
  engine->Step();
  ASSERT_TRUE(AvoCharacter::Instance);
  EXPECT_EQ(&holder().gameObject(), first);
  EXPECT_EQ(engine->scenes().FindAll<AvoCharacter>(true).size(), 1u);
  EXPECT_EQ(holder().RawModel.get(), figure);
  EXPECT_EQ(holder().startPoint, platform::Vec3(1, 2, 3));
  EXPECT_EQ(first->transform().position(), platform::Vec3(1, 2, 3));
}

TEST_F(HolderTest, EachPhysicsSwitchWithARawModelAddsOneCapsuleAndTheGameRemovesOne) {
  int adds = 0, finds = 0;
  // A Rigidbody doubles as the walking component here: one hook adds it and the other finds it,
  // and adds shows how often the holder had to ask for a new one.
  holder().addWalkingComponent = [&adds](GameObject& o) {
    ++adds;
    o.AddComponent<platform::Rigidbody>();
  };
  holder().findWalkingComponent = [&finds](GameObject& o) -> platform::Component* {
    ++finds;
    return o.GetComponent<platform::Rigidbody>();
  };
  holder().CreateCharacter(MakeFigure("Anna"), "Anna", "10571");
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(Capsules(), 2u);  // one for the figure, one from the switch that follows
  auto* body = holder().gameObject().GetComponent<platform::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isKinematic());

  // The body starts kinematic, so false, true, false changes its state on each pass. With one
  // capsule more each time, the count goes from 2 to 5.
  for (bool flag : {false, true, false}) {
    size_t before = Capsules();
    // Moved away on purpose: without this the position check below would pass even if the switch
    // never put the model back.
    holder().RawModel->transform().SetLocalPosition({5, 5, 5});
    holder().RigidBodyKinematicStatus(flag);
    EXPECT_EQ(Capsules(), before + 1);
    EXPECT_EQ(body->isKinematic(), flag);
    EXPECT_EQ(holder().RawModel->transform().localPosition(), AvoCharacter::kRawModelPosition);
  }

  // Takes the count from 5 to 4, and the body goes with it, so the pointer held in body must not
  // be used after the next step.
  holder().DeleteRbAndMover();
  engine->Step();
  EXPECT_EQ(Capsules(), 4u);
  EXPECT_EQ(holder().gameObject().GetComponent<platform::Rigidbody>(), nullptr);
  // With the walking component there already, a new figure adds none.
  holder().addWalkingComponent = [&adds](GameObject& o) {
    ++adds;
    o.AddComponent<platform::Rigidbody>();
  };
  holder().gameObject().AddComponent<platform::Rigidbody>();
  holder().CreateCharacter(MakeFigure("Ben"), "Ben", "10572");
  // Both versions of the hook share one counter, so it would read 2 had the second figure asked
  // for a walking component.
  EXPECT_EQ(adds, 1);
  // Anna ended up with two capsules at this point. Ben has only the figure's own, as no switch
  // followed.
  EXPECT_EQ(Capsules(), 1u);
}

TEST_F(HolderTest, CreateCharacterReplacesTheCarriedFigureAndHidesTheAvatar) {
  auto* menu = engine->CreateObject("Menu")->AddComponent<RawButton>();
  // Set before the first figure is created, so that both creations are counted and the total comes
  // to 2.
  sculptora::FigureHolderMenu::Instance = menu;
  // Held weakly because the second CreateCharacter destroys this figure; the reference turns false
  // once that has happened.
  platform::WeakRef<GameObject> anna = MakeFigure("Anna");
  holder().CreateCharacter(anna.get(), "Anna", "10571");
  GameObject* ben = MakeFigure("Ben");
  // An odd place and a quarter turn, so the checks below can tell that CreateCharacter resets
  // both. The expected Quat(1, 0, 0, 0) is no rotation.
  ben->transform().SetLocalPosition({3, 0, 3});
  ben->transform().SetLocalEulerAngles({0, 90, 0});
  holder().CreateCharacter(ben, "Ben", "10572");
  engine->Step();
  EXPECT_FALSE(anna);
  EXPECT_EQ(holder().RawModel.get(), ben);
  EXPECT_EQ(ben->parent(), &holder().gameObject());
  EXPECT_EQ(ben->transform().localPosition(), AvoCharacter::kRawModelPosition);
  EXPECT_EQ(ben->transform().localRotation(), platform::Quat(1, 0, 0, 0));
  EXPECT_EQ(ben->GetComponentInChildren<platform::MeshRenderer>()->material()->shader, "Unlit/Texture");
  EXPECT_EQ(holder().modelName, "Ben");
  EXPECT_EQ(holder().scan_id, "10572");
  EXPECT_TRUE(holder().IsCurrentModelAreRaw);
  EXPECT_FALSE(holder()._avatar->gameObject().activeSelf());
  EXPECT_EQ(menu->refreshed, 2);

  // The way back: the raw model is destroyed and the hidden avatar becomes active again.
  holder().EnableAvo();
  engine->Step();
  EXPECT_FALSE(holder().RawModel);
  EXPECT_TRUE(holder()._avatar->gameObject().activeSelf());
}

TEST_F(HolderTest, TheAvatarsTriggersMoveItsJointsThroughTheHoldersController) {
  platform::Avatar* avatar = holder()._avatar.get();
  ASSERT_EQ(avatar->activeRace(), "robot");  // the race the app carries
  // Has to run before avoAnimationController is used below.
  holder().FindAnimationController();
  ASSERT_TRUE(holder().avoAnimationController);
  GameObject* shoulder = avatar->gameObject().Find("robot/Hips/Spine/Chest/ShoulderL");
  ASSERT_NE(shoulder, nullptr);
  struct Case {
    const char* trigger;
    const char* joint;
    float min_turn;
    const char* after;  // the state two seconds on
  };
  // The order counts, since each trigger starts from the state the last one left. Dance and Die
  // hold, Jump falls back to Idle by itself, and the last row leads out of Die.
  const Case cases[] = {{"Dance", "robot/Hips/Spine/Chest/ShoulderL", 80, "Dance"},
                        {"Jump", "robot/Hips/HipL/KneeL", 40, "Idle"},
                        {"Die", "robot/Hips", 80, "Die"},
                        {"Idle", "robot/Hips/Spine/Chest/ShoulderL", 0, "Idle"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    holder().avoAnimationController->SetTrigger(c.trigger);
    // The largest turn away from the unrotated joint, in degrees. The final angle would not do:
    // Jump is back in Idle by the time the loop ends.
    float most = 0;
    for (int i = 0; i < 120; ++i) {
      engine->Step();
      GameObject* joint = avatar->gameObject().Find(c.joint);
      most = std::max(most, platform::math::Angle(joint->transform().localRotation(), platform::Quat(1, 0, 0, 0)));
    }
    EXPECT_EQ(holder().avoAnimationController->currentStateName(), c.after);
    EXPECT_GE(most, c.min_turn);
  }
  // Idle's minimum of 0 proves nothing by itself, so this shows that the shoulder, which Dance
  // turned by at least 80 degrees, has come down again.
  EXPECT_LT(platform::math::Angle(shoulder->transform().localRotation(), platform::Quat(1, 0, 0, 0)), 15.0f);
}

TEST_F(HolderTest, LoadIfExistReadsTheRacesRecipeAndRefusesNamesThatAreNotPlain) {
  platform::Avatar* avatar = holder()._avatar.get();
  avatar->SetColour("top", {0.9f, 0.1f, 0.1f, 1});
  const auto folder = engine.dataDir() / "data" / "CharacterRecipes";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(avatar->SaveRecipeToPath((folder / "robot.txt").string()));
  // Picking the race again drops the colour set above. Otherwise the last check would pass without
  // the recipe being read.
  avatar->ChangeRace("robot");
  ASSERT_NE(avatar->recipe().colours.at("top"), (platform::Color{0.9f, 0.1f, 0.1f, 1}));

  // A recipe beside the folder, where "../" would lead.
  std::ofstream(engine.dataDir() / "data" / "outside.txt")
      << "sculptora-avatar 1\nrace robot\ncolour top 0 1 0 1\n";
  // Serves as a marker: a plain name clears it even when there is no recipe, so it stays true only
  // if the name was refused.
  holder().IsCurrentModelAreRaw = true;
  // Empty, dots only, both kinds of slash, a line break and leading dots. Were "../outside"
  // followed, the top would turn green.
  for (const char* bad : {"", ".", "..", "../outside", "a/b", "a\\b", "robot\n", "..robot"}) {
    SCOPED_TRACE(bad);
    holder().LoadIfExist(bad);
    EXPECT_TRUE(holder().IsCurrentModelAreRaw);
    EXPECT_NE(avatar->recipe().colours.at("top"), (platform::Color{0, 1, 0, 1}));
  }
  // Made of plain letters, so only its length can count against it.
  holder().LoadIfExist(std::string(300, 'r'));
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "is not a race name"));

  holder().LoadIfExist("humanmale");  // no recipe: nothing changes but the switch
  EXPECT_FALSE(holder().IsCurrentModelAreRaw);
  EXPECT_EQ(avatar->activeRace(), "robot");
  holder().LoadIfExist("robot");
  EXPECT_EQ(avatar->recipe().colours.at("top"), (platform::Color{0.9f, 0.1f, 0.1f, 1}));
}

TEST_F(HolderTest, TheSignOutCleanUpReachesTheContentLoadersAndTheRawModel) {
  ASSERT_TRUE(sculptora::AvoAssetBundleLoader::Instance);
  auto& loader = *sculptora::AssetBundleLoader::Instance;
  // Each thing the clean-up should undo is filled in first, so the checks below can't pass on
  // state that was empty from the start.
  loader.AlreadyLoaded = true;
  loader.LoadedItems["studio"] = platform::Template::Build(*engine, "Model", [](GameObject&) {});
  loader.Environment = engine->CreateObject("Environment");
  platform::WeakRef<GameObject> figure = MakeFigure("Anna");
  holder().CreateCharacter(figure.get(), "Anna", "10571");

  sculptora::LoadingCanvas::Instance->LoadScene("StartScene", true);
  // Waits for the scene and for the canvas's tasks as well, for at most 600 steps.
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == "StartScene" && sculptora::LoadingCanvas::Instance->taskCount() == 0; }, 600));
  engine->Step();
  EXPECT_FALSE(sculptora::AvoAssetBundleLoader::Instance);
  // The asset loader is emptied but stays alive, which is why the reference taken before the
  // sign-out can still be read. The avatar-package loader is destroyed.
  EXPECT_FALSE(loader.AlreadyLoaded);
  EXPECT_TRUE(loader.LoadedItems.empty());
  EXPECT_FALSE(loader.Environment);
  EXPECT_FALSE(figure);
  // A step that nobody provides shows up only as a log line, so the names here must match the
  // clean-up's own wording exactly.
  for (const char* step : {"destroy the avatar-package loader", "clear the asset loader", "destroy the raw model"})
    EXPECT_FALSE(engine.Logged(std::string("nothing provides the step \"") + step)) << step;
  // The next "Menu" brings a fresh avatar-package loader.
  engine->scenes().LoadSceneNow("Menu");
  engine->Step();
  EXPECT_TRUE(sculptora::AvoAssetBundleLoader::Instance);
}

}  // namespace
