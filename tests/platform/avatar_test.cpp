// The avatar component: recipes as text, races from their packages, an
// animator whose triggers turn the joints, save and load, and the package
// loader against the real shop server (index, dependencies, progress,
// cache, failures).
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "content_fixture.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/avatar_race.h"
#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/package_index.h"
#include "platform/avatar/race_library.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_client.h"
#include "platform/resource/mesh.h"

using platform::Avatar;
using platform::AvatarRecipe;
using platform::DynamicPackageLoader;
using platform::RaceLibrary;
using platform::Vec3;

namespace {

// Checks the avatar code in three layers: the text parsers on plain strings, avatars in a running
// test engine, and package loading over HTTP from a private shop server. In the middle layer the
// fixture puts parsed sample packages straight into the loader's package manager; the race library
// turns them into races, and an avatar can then change to those races. The last layer runs the
// full path from the package list through download and digest check to the cache. Nothing advances
// by itself: a test steps the engine, and for downloads polls the web client too, before it looks
// at a result.
std::shared_ptr<platform::AssetPackage> SamplePackage(const std::string& race) {
  auto bytes = platform::ReadFileBytes(std::filesystem::path(SCULPTORA_CONTENT_DIR) / "avatars" / (race + ".glb"));
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
  // functions. A missing or damaged sample is recorded as a failure and null is returned.
  EXPECT_TRUE(bytes) << race;
  std::string error;
  auto package = bytes ? platform::AssetPackage::Parse(*bytes, error) : nullptr;
  EXPECT_TRUE(package) << error;
  return package;
}

// ---- recipes ------------------------------------------------------------------

TEST(AvatarRecipe, TextRoundTripKeepsEveryFieldAndTheOnesItDoesNotKnow) {
  // The outfit line stands between known fields, so the parser has to keep it aside and still read
  // the colour and shape that follow.
  const std::string text =
      "sculptora-avatar 1\n"
      "race humanfemale\n"
      "shape height 0.25\n"
      "outfit summer dress\n"
      "colour hair 0.5 0.25 0 1\n"
      "shape waist 1\n";
  std::string error;
  auto recipe = AvatarRecipe::Parse(text, error);
  ASSERT_TRUE(recipe) << error;
  EXPECT_EQ(recipe->race, "humanfemale");
  EXPECT_FLOAT_EQ(recipe->shapes.at("height"), 0.25f);
  EXPECT_EQ(recipe->colours.at("hair"), (platform::Color{0.5f, 0.25f, 0, 1}));
  ASSERT_EQ(recipe->unknownLines.size(), 1u);
  EXPECT_EQ(recipe->unknownLines[0], "outfit summer dress");

  // Compares the parsed recipes and not the texts, so ToText may order or format its lines
  // differently from the input.
  auto again = AvatarRecipe::Parse(recipe->ToText(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, *recipe);
}

TEST(AvatarRecipe, NumbersReadBackExactly) {
  // Found by fuzzing: six digits did not bring 0.5333333333 back.
  std::string error;
  auto recipe = AvatarRecipe::Parse("sculptora-avatar 1\nrace robot\nshape height 0.5333333333\n"
                                    "colour plate 0.1 0.2 0.30000001 0.123456789\n", error);
  ASSERT_TRUE(recipe) << error;
  auto again = AvatarRecipe::Parse(recipe->ToText(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, *recipe);
  // EXPECT_EQ asks for the identical float, where EXPECT_FLOAT_EQ would let a few units in the
  // last place go by. Written with six digits the value would be 0.533333, which reads back as a
  // different float; nine significant digits are enough for any float.
  EXPECT_EQ(again->shapes.at("height"), 0.5333333333f);
}

TEST(AvatarRecipe, ValuesOutOfRangeAreClampedAndLaterFieldsWin) {
  std::string error;
  // Covers several rules at once: Windows line ends are accepted, and so is version 3. The arms
  // value 4 is clamped to 1, then the later -2 is clamped to 0 and replaces it. The colour 2 -1
  // 0.5 becomes 1 0 0.5, and the missing fourth number becomes an alpha of 1.
  auto recipe = AvatarRecipe::Parse(
      "sculptora-avatar 3\r\nrace robot\r\nshape arms 4\r\nshape arms -2\r\ncolour plate 2 -1 0.5\r\n", error);
  ASSERT_TRUE(recipe) << error;
  EXPECT_EQ(recipe->version, 3);
  EXPECT_EQ(recipe->shapes.at("arms"), 0.0f);
  EXPECT_EQ(recipe->colours.at("plate"), (platform::Color{1, 0, 0.5f, 1}));
}

TEST(AvatarRecipe, ADamagedRecipeIsRefusedAsAWhole) {
  // The header and the race are in order here; 70,000 filler characters take the text past the
  // limit of 65,536 bytes.
  const std::string big = "sculptora-avatar 1\nrace robot\n" + std::string(70000, '#') + "\n";
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no header", "race robot\n"},
      {"a foreign file", "{\"race\": \"robot\"}\n"},
      {"a version that is not a number", "sculptora-avatar one\nrace robot\n"},
      {"no race", "sculptora-avatar 1\nshape height 0.5\n"},
      {"two races", "sculptora-avatar 1\nrace robot\nrace humanfemale\n"},
      {"a race with a path", "sculptora-avatar 1\nrace ../robot\n"},
      {"a race with a separator", "sculptora-avatar 1\nrace a/b\n"},
      {"a race with a backslash", "sculptora-avatar 1\nrace a\\b\n"},
      {"a shape that is not finite", "sculptora-avatar 1\nrace robot\nshape height nan\n"},
      {"a shape without a value", "sculptora-avatar 1\nrace robot\nshape height\n"},
      {"a colour of two numbers", "sculptora-avatar 1\nrace robot\ncolour skin 1 1\n"},
      {"a colour that is infinite", "sculptora-avatar 1\nrace robot\ncolour skin 1 inf 1\n"},
      {"a control character", std::string("sculptora-avatar 1\nrace robot\x01\n")},
      {"a truncated header", "sculptora-av"},
      {"more than 64 KB", big},
  };
  // Each refusal must come with an error text, but its wording is left open; the label in `why`
  // tells which case failed.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AvatarRecipe::Parse(c.text, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

TEST(AvatarRecipe, PlainNamesAreFileNamesThatStayInTheirFolder) {
  for (const char* good : {"robot", "humanfemale", "Robot_2", "a.b"}) EXPECT_TRUE(platform::IsPlainName(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\n", "a b", "a..b"})
    EXPECT_FALSE(platform::IsPlainName(bad)) << bad;
  // Length counts too: 300 harmless letters are still refused.
  EXPECT_FALSE(platform::IsPlainName(std::string(300, 'a')));
  // A package name may have folders, which a plain name may not. An empty part is refused, whether
  // it comes from a doubled slash or from one at the start.
  EXPECT_TRUE(platform::IsPackageName("Bundles/Android/robot"));
  EXPECT_FALSE(platform::IsPackageName("Bundles//robot"));
  EXPECT_FALSE(platform::IsPackageName("/robot"));
}

TEST(AvatarPackageIndex, AListThatIsNotOneIsRefusedWithAReason) {
  // A valid entry, used both for the duplicate case and for the good list at the end. The digest
  // is 64 characters long, the length of a SHA-256 in hex, and is put in between two raw strings.
  const std::string entry =
      R"({"name": "robot", "file": "robot.glb", "version": 1, "bytes": 10, "sha256": ")" + std::string(64, 'a') + R"("})";
  struct Case {
    const char* why;
    std::string text;
  };
  // The entry cases spoil one field each and keep the others well formed, so that field is what
  // gets the list refused. The last case is balanced JSON, 100 arrays deep, so bad syntax is not
  // the reason there.
  const Case cases[] = {
      {"not JSON", "robot.glb"},
      {"a format of another kind (found by fuzzing)", R"({"format": 7777, "packages": []})"},
      {"another format", R"({"format": "other", "packages": []})"},
      {"packages that are no list", R"({"format": "sculptora-avatar-packages", "packages": {}})"},
      {"a name with a path", R"({"format": "sculptora-avatar-packages", "packages": [{"name": "../x", "file": "x.glb", "version": 1, "bytes": 1, "sha256": ")" + std::string(64, 'a') + R"("}]})"},
      {"a size of zero", R"({"format": "sculptora-avatar-packages", "packages": [{"name": "x", "file": "x.glb", "version": 1, "bytes": 0, "sha256": ")" + std::string(64, 'a') + R"("}]})"},
      {"a digest that is not one", R"({"format": "sculptora-avatar-packages", "packages": [{"name": "x", "file": "x.glb", "version": 1, "bytes": 5, "sha256": "abc"}]})"},
      {"a version of another kind", R"({"format": "sculptora-avatar-packages", "packages": [{"name": "x", "file": "x.glb", "version": "1", "bytes": 5, "sha256": ")" + std::string(64, 'a') + R"("}]})"},
      {"a name twice", R"({"format": "sculptora-avatar-packages", "packages": [)" + entry + "," + entry + "]}"},
      {"nested too deep", std::string(100, '[') + std::string(100, ']')},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::AvatarPackageIndex::Parse(c.text, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
  std::string error;
  // The same entry on its own is accepted, which shows that the duplicate case above fails because
  // of the repetition and not because of the entry.
  auto good = platform::AvatarPackageIndex::Parse(R"({"format": "sculptora-avatar-packages", "packages": [)" + entry + "]}", error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->Find("robot")->bytes, 10u);
}

// ---- races and avatars ------------------------------------------------------------

class AvatarTest : public ::testing::Test {
 protected:
  // Adds both packages by hand, so these tests need no server. The library is not updated for a
  // race here; each test does that itself before ChangeRace. The closing Step gives the new
  // components one frame before a test uses them.
  void SetUp() override {
    engine->scenes().Register("A", [](platform::Engine&) {});
    engine->scenes().LoadSceneNow("A");
    platform::GameObject* system = engine->CreateObject("AvatarSystem");
    loader = system->AddComponent<DynamicPackageLoader>();
    library = system->AddComponent<RaceLibrary>();
    for (const char* race : {"robot", "humanfemale"}) loader->packageManager().Add(race, SamplePackage(race));
    avatar_object = engine->CreateObject("Avatar");
    avatar = avatar_object->AddComponent<Avatar>();
    engine->Step();
  }
  // The body hangs below the avatar's object under the name of its race, so with humanfemale
  // active "Hips" is looked up as "humanfemale/Hips". The result is null when no such joint
  // exists.
  platform::GameObject* Joint(const std::string& path) {
    return avatar_object->Find(avatar->activeRace() + "/" + path);
  }
  // The angle in degrees between the joint's local rotation and no rotation at all (the quaternion
  // has w first). Being local, it leaves out the turns of the parent joints. The path must name an
  // existing joint, as the result of Joint is used unchecked.
  float TurnOf(const std::string& path) {
    return platform::math::Angle(Joint(path)->transform().localRotation(), platform::Quat(1, 0, 0, 0));
  }

  testing_support::TestEngine engine;
  // These point to objects that live in the engine; the fixture does not delete them.
  DynamicPackageLoader* loader = nullptr;
  RaceLibrary* library = nullptr;
  platform::GameObject* avatar_object = nullptr;
  Avatar* avatar = nullptr;
};

TEST_F(AvatarTest, ARaceIsAJointedBodyWithItsClipsAndColourSlots) {
  for (const char* name : {"robot", "humanfemale"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto race = platform::AvatarRace::FromPackage(*engine, *SamplePackage(name), name, error);
    ASSERT_TRUE(race) << error;
    const platform::GameObject& body = race->body()->root();
    // Animations and the other tests reach joints by these paths, so both races must have the same
    // skeleton names.
    for (const char* joint : {"Hips/Spine/Chest/Neck/Head", "Hips/Spine/Chest/ShoulderL/ElbowL/HandL",
                              "Hips/Spine/Chest/ShoulderR/ElbowR/HandR", "Hips/HipL/KneeL/AnkleL", "Hips/HipR/KneeR/AnkleR"})
      EXPECT_NE(body.Find(joint), nullptr) << joint;
    EXPECT_GT(body.GetComponentsInChildren<platform::MeshRenderer>(true).size(), 20u);
    std::vector<std::string> clips = race->clipNames();
    // Sorted first, so the test does not depend on the order in which the package lists its clips.
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(clips, (std::vector<std::string>{"Dance", "Die", "Idle", "Jump", "Walk"}));
    EXPECT_GE(race->colourSlots().size(), 3u);
    // Standing: the head well above the ankles, as tall as a person.
    platform::GameObject* probe = engine->Instantiate(*race->body());
    float head = probe->Find("Hips/Spine/Chest/Neck/Head")->transform().position().y;
    float ankle = probe->Find("Hips/HipL/KneeL/AnkleL")->transform().position().y;
    EXPECT_GT(head - ankle, 1.0f);
    engine->Destroy(probe);
  }
}

TEST_F(AvatarTest, ARaceChangeBuildsTheBodyAndItsAnimator) {
  // The order matters: ChangeRace accepts only races the library has been updated for, even when
  // the package is already loaded.
  ASSERT_TRUE(library->UpdateForRace("humanfemale"));
  ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
  EXPECT_EQ(avatar->activeRace(), "humanfemale");
  ASSERT_NE(avatar->body(), nullptr);
  EXPECT_EQ(avatar->body()->name(), "humanfemale");
  ASSERT_NE(avatar->animator(), nullptr);
  EXPECT_EQ(avatar->recipe().colours.count("hair"), 1u);
  avatar->SetColour("cape", {1, 0, 0, 1});  // a slot neither race has

  ASSERT_TRUE(library->UpdateForRace("robot"));
  ASSERT_TRUE(avatar->ChangeRace("robot"));
  // The bodies are counted after a further frame, so the check is about what remains then and not
  // about the moment right after ChangeRace.
  engine->Step();
  // One body at a time.
  size_t bodies = 0;
  // Each comparison adds 0 or 1. Both names count, so a humanfemale body left behind would give 2.
  for (const auto& child : avatar_object->children()) bodies += child->name() == "robot" || child->name() == "humanfemale";
  EXPECT_EQ(bodies, 1u);
  EXPECT_EQ(avatar->recipe().colours.count("cape"), 0u);  // the robot has no cape
}

TEST_F(AvatarTest, ARaceThatIsNotInTheLibraryLeavesTheAvatarAsItWas) {
  ASSERT_TRUE(library->UpdateForRace("robot"));
  ASSERT_TRUE(avatar->ChangeRace("robot"));
  EXPECT_FALSE(avatar->ChangeRace("humanfemale"));  // its package is loaded, the library not updated
  EXPECT_FALSE(library->UpdateForRace("dragon"));
  EXPECT_FALSE(avatar->ChangeRace("dragon"));
  // Three refused calls later the robot is still active: a failed change does not take the old
  // body away first.
  EXPECT_EQ(avatar->activeRace(), "robot");
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "\"dragon\""));
}

TEST_F(AvatarTest, TheTriggersAndWalkPlayTheirClipsOnTheJoints) {
  ASSERT_TRUE(library->UpdateForRace("humanfemale"));
  ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
  platform::Animator* animator = avatar->animator();
  engine->RunFor(0.5);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_LT(TurnOf("Hips/Spine/Chest/ShoulderL"), 15.0f);
  // Taken while Idle plays, as the height the jump is measured against.
  const float standing_hips = Joint("Hips")->transform().localPosition().y;

  animator->SetTrigger("Dance");
  engine->RunFor(0.6);
  EXPECT_EQ(animator->currentStateName(), "Dance");
  EXPECT_GT(TurnOf("Hips/Spine/Chest/ShoulderL"), 100.0f);  // arms up

  animator->SetTrigger("Jump");
  float highest = 0;
  // The peak of a jump lies at some frame in between, so the height is sampled after every step
  // and the largest kept. A single look at the end could find the hips back on the ground.
  for (int i = 0; i < 40; ++i) {
    engine->Step();
    highest = std::max(highest, Joint("Hips")->transform().localPosition().y);
  }
  EXPECT_GT(highest, standing_hips + 0.2f);
  // Nothing is set here; the animator has to leave Jump by itself once the clip is over.
  engine->RunFor(1.0);
  EXPECT_EQ(animator->currentStateName(), "Idle");  // a jump ends standing

  // Walk is a bool and not a trigger: the state holds for as long as it is true, and clearing it
  // below leads back to Idle.
  animator->SetBool("Walk", true);
  // A swinging leg passes through the upright position, so its angle at one chosen frame could be
  // near zero. The largest turn over 60 frames is used instead.
  float swing = 0;
  for (int i = 0; i < 60; ++i) {
    engine->Step();
    swing = std::max(swing, TurnOf("Hips/HipL"));
  }
  EXPECT_EQ(animator->currentStateName(), "Walk");
  EXPECT_GT(swing, 20.0f);
  animator->SetBool("Walk", false);
  engine->RunFor(0.5);
  EXPECT_EQ(animator->currentStateName(), "Idle");

  animator->SetTrigger("Die");
  engine->RunFor(2.5);
  EXPECT_EQ(animator->currentStateName(), "Die");
  EXPECT_GT(TurnOf("Hips"), 80.0f);  // lying on the back, and staying so
  EXPECT_LT(Joint("Hips")->transform().localPosition().y, 0.25f);
  // Two more seconds with no input show that Die, unlike Jump, does not go back to Idle.
  engine->RunFor(2.0);
  EXPECT_EQ(animator->currentStateName(), "Die");
}

TEST_F(AvatarTest, SavingThenLoadingGivesTheSameAvatar) {
  ASSERT_TRUE(library->UpdateForRace("humanfemale"));
  ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
  avatar->SetColour("hair", {0.1f, 0.2f, 0.3f, 1});
  avatar->SetShape("height", 0.75f);
  const std::string path = (engine.dataDir() / "data" / "CharacterRecipes" / "humanfemale.txt").string();
  // The folder is made before saving, so the test does not rely on SaveRecipeToPath to create it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(avatar->SaveRecipeToPath(path));
  // A copy, so the change to the robot below cannot alter what the loaded recipe is compared with.
  const AvatarRecipe saved = avatar->recipe();

  ASSERT_TRUE(library->UpdateForRace("robot"));
  ASSERT_TRUE(avatar->ChangeRace("robot"));
  // An absolute path is given together with the persistent data location and must still lead to
  // the saved file.
  avatar->SetLoadFilename(path, platform::LoadLocation::kPersistentData);
  // Loading also changes the race back. It needs no new UpdateForRace, because the library was
  // updated for humanfemale at the start.
  ASSERT_TRUE(avatar->Load());
  EXPECT_EQ(avatar->recipe(), saved);
  EXPECT_EQ(avatar->activeRace(), "humanfemale");
  // The colour reached the body's materials.
  bool coloured = false;
  // One matching material is enough. The colours can be compared exactly, since both come from the
  // same float literals and recipes keep floats exactly.
  for (auto* r : avatar->body()->GetComponentsInChildren<platform::MeshRenderer>(true))
    for (auto& m : r->materials) coloured |= m->name == "hair" && m->color == platform::Color{0.1f, 0.2f, 0.3f, 1};
  EXPECT_TRUE(coloured);

  // A relative name is read from the persistent data folder.
  platform::GameObject* other = engine->CreateObject("Other");
  // This avatar has no race yet; it takes the race from the recipe and uses the library that is
  // already there.
  auto* second = other->AddComponent<Avatar>();
  second->SetLoadFilename("CharacterRecipes/humanfemale.txt", platform::LoadLocation::kPersistentData);
  ASSERT_TRUE(second->Load());
  EXPECT_EQ(second->recipe(), saved);
}

TEST_F(AvatarTest, ARecipeThatCannotBeUsedLeavesTheAvatarUnchangedWithALogLine) {
  ASSERT_TRUE(library->UpdateForRace("robot"));
  ASSERT_TRUE(avatar->ChangeRace("robot"));
  const AvatarRecipe before = avatar->recipe();
  const auto dir = engine.dataDir() / "data";
  struct Case {
    const char* file;
    std::string text;
  };
  // Each text fails for a different reason: a bad value in a good recipe, no recipe header, and a
  // well-formed recipe whose race the library does not have.
  const Case cases[] = {
      {"damaged.txt", "sculptora-avatar 1\nrace robot\nshape height nan\n"},
      {"foreign.txt", "not a recipe at all"},
      {"dragon.txt", "sculptora-avatar 1\nrace dragon\n"},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is written out
    // and closed before Load reads it.
    std::ofstream(dir / c.file) << c.text;
    avatar->SetLoadFilename(c.file, platform::LoadLocation::kPersistentData);
    EXPECT_FALSE(avatar->Load()) << c.file;
    EXPECT_EQ(avatar->recipe(), before) << c.file;
  }
  // Kept out of the table because the loop writes a file for every case, and here there must be
  // none.
  avatar->SetLoadFilename("missing.txt", platform::LoadLocation::kPersistentData);
  EXPECT_FALSE(avatar->Load());
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "damaged.txt"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "\"dragon\""));
  EXPECT_EQ(avatar->activeRace(), "robot");
}

TEST_F(AvatarTest, AStartRaceIsShownFromTheFirstFrame) {
  platform::GameObject* o = engine->CreateObject("Shown");
  auto* shown = o->AddComponent<Avatar>();
  // Set before the first Step and without UpdateForRace: the start race comes up from the loaded
  // package alone.
  shown->startRace = "robot";
  engine->Step();
  EXPECT_EQ(shown->activeRace(), "robot");
  EXPECT_NE(o->Find("robot/Hips"), nullptr);
}

// ---- the package loader against the shop ------------------------------------------

class PackageLoaderTest : public testing_support::PrivateShop, public ::testing::Test {
 protected:
  // The shop is a base class, so it is constructed before the engine member and its settings can
  // be passed on here. On the way out the engine goes first, while the shop still exists.
  PackageLoaderTest() : engine(ShopSettings()) {}
  void SetUp() override {
    engine->scenes().Register("A", [](platform::Engine&) {});
    engine->scenes().LoadSceneNow("A");
    loader = engine->CreateObject("Loader")->AddComponent<DynamicPackageLoader>();
    engine->Step();
  }
  // Steps the engine and polls the web client in turn until the load ends, well or badly; callers
  // look at lastResult for the outcome. The limit is real time, so a load that hangs gives false
  // after 20 seconds instead of blocking the test run.
  bool RunUntilLoaded(double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (loader->packagesDownloading() && std::chrono::steady_clock::now() < end) {
      engine->Step();
      engine->web().Poll(2);
    }
    return !loader->packagesDownloading();
  }
  // Rewrites the server's package list.
  void WriteIndex(const std::function<void(nlohmann::json&)>& change) {
    auto path = ContentFile("avatars/index.json");
    nlohmann::json index = nlohmann::json::parse(std::ifstream(path));
    change(index);
    std::ofstream(path, std::ios::trunc) << index.dump();
  }
  // Returns a reference into the given index, so an assignment to the result changes the list
  // itself. An unknown name throws, as there is no entry to refer to.
  static nlohmann::json& Entry(nlohmann::json& index, const std::string& name) {
    for (auto& p : index["packages"])
      if (p["name"] == name) return p;
    throw std::runtime_error("no entry " + name);
  }

  testing_support::TestEngine engine;
  DynamicPackageLoader* loader = nullptr;
};

TEST_F(PackageLoaderTest, APackageIsFetchedByNameWithProgressAndGoesIntoTheCache) {
  loader->LoadPackage("humanfemale", "Loading", "Loaded");
  // The flag has to be set by LoadPackage itself, before any Step; otherwise the waiting loops
  // would end at once and take the load for finished.
  EXPECT_TRUE(loader->packagesDownloading());  // at once
  EXPECT_EQ(loader->statusText, "Loading");
  std::vector<float> progress;
  while (loader->packagesDownloading()) {
    engine->Step();
    engine->web().Poll(2);
    progress.push_back(loader->packageManager().DownloadProgress("humanfemale"));
  }
  ASSERT_TRUE(loader->lastResult().succeeded) << loader->lastResult().error;
  EXPECT_EQ(loader->statusText, "Loaded");
  // Progress may stand still between frames but must not go back, and the last sample, taken as
  // the load ends, is exactly 1.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(loader->packageManager().IsLoaded("humanfemale"));
  EXPECT_EQ(ContentRequests("avatars/humanfemale.glb"), 1);
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 1u);

  // A later run: the list may be gone, the cache still has the package.
  std::filesystem::remove(ContentFile("avatars/index.json"));
  // The loader goes, and with it its manager's loaded packages. The cache belongs to the engine's
  // web client and stays, so the second loader has to get the package from there.
  engine->Destroy(&loader->gameObject());
  engine->Step();
  loader = engine->CreateObject("Loader2")->AddComponent<DynamicPackageLoader>();
  engine->Step();
  loader->LoadPackage("humanfemale", "", "");
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_TRUE(loader->lastResult().succeeded) << loader->lastResult().error;
  // Still the one request from the first load: the package file was not downloaded again.
  EXPECT_EQ(ContentRequests("avatars/humanfemale.glb"), 1);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "the stored one is used"));
}

TEST_F(PackageLoaderTest, DependenciesComeFirstAndCountInTheProgress) {
  // A single string in braces becomes a JSON array with one element, which is the form a
  // dependency list needs.
  WriteIndex([](nlohmann::json& index) { Entry(index, "humanfemale")["dependencies"] = {"robot"}; });
  loader->LoadPackage("humanfemale", "", "");
  ASSERT_TRUE(RunUntilLoaded());
  ASSERT_TRUE(loader->lastResult().succeeded) << loader->lastResult().error;
  EXPECT_TRUE(loader->packageManager().IsLoaded("robot"));
  std::vector<std::string> order;
  // Seen gives the requests in order. Only .glb files below avatars/ are kept, which leaves out
  // the package list.
  for (const auto& r : shop->content().Seen())
    if (r.path.rfind("avatars/", 0) == 0 && r.path.find(".glb") != std::string::npos) order.push_back(r.path);
  EXPECT_EQ(order, (std::vector<std::string>{"avatars/robot.glb", "avatars/humanfemale.glb"}));
}

TEST_F(PackageLoaderTest, TheProgressOfAPackageCountsTheBytesOfItsDependencies) {
  // The dependency arrives, the package itself is refused: what is there
  // is the dependency's share.
  WriteIndex([](nlohmann::json& index) {
    Entry(index, "humanfemale")["dependencies"] = {"robot"};
    // The digest has the right length, so the list is still accepted; the package is refused only
    // when its downloaded bytes are compared.
    Entry(index, "humanfemale")["sha256"] = std::string(64, 'c');
  });
  EXPECT_EQ(loader->packageManager().DownloadProgress("humanfemale"), 0.0f);
  loader->LoadPackage("humanfemale", "", "");
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_FALSE(loader->lastResult().succeeded);
  ASSERT_TRUE(loader->packageManager().IsLoaded("robot"));
  const double robot = static_cast<double>(std::filesystem::file_size(ContentFile("avatars/robot.glb")));
  const double female = static_cast<double>(std::filesystem::file_size(ContentFile("avatars/humanfemale.glb")));
  // The refused package adds nothing, so the dependency's part of the total remains. With 300
  // bytes for the robot and 700 for the other, for example, that would be 300 / (300 + 700) = 0.3.
  EXPECT_NEAR(loader->packageManager().DownloadProgress("humanfemale"), robot / (robot + female), 1e-4);
  EXPECT_NE(loader->lastResult().error.find("digest"), std::string::npos);
}

TEST_F(PackageLoaderTest, APackageThatCannotBeHadEndsTheLoadWithItsReason) {
  WriteIndex([](nlohmann::json& index) {
    Entry(index, "robot")["sha256"] = std::string(64, 'a');
    // The two loop entries depend on each other. Their digest is wrong for robot.glb as well, yet
    // the reason expected below is the ring, so it has to be found before a digest is compared.
    index["packages"].push_back({{"name", "loop1"}, {"file", "robot.glb"}, {"version", 1}, {"bytes", 10},
                                 {"sha256", std::string(64, 'b')}, {"dependencies", {"loop2"}}});
    index["packages"].push_back({{"name", "loop2"}, {"file", "robot.glb"}, {"version", 1}, {"bytes", 10},
                                 {"sha256", std::string(64, 'b')}, {"dependencies", {"loop1"}}});
  });
  struct Case {
    const char* name;
    const char* reason;
  };
  // The reasons are parts of the error text, enough to tell the failures apart. The last two names
  // are refused for their form, the others by way of the package list.
  const Case cases[] = {
      {"robot", "digest"},
      {"dragon", "no package \"dragon\""},
      {"loop1", "need each other"},
      {"../robot", "not a plain package name"},
      {"", "not a plain package name"},
  };
  // One loader goes through all the cases, so each failure must leave it able to start the next
  // load and must replace the previous result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader->LoadPackage(c.name, "", "");
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_TRUE(loader->lastResult().done);
    EXPECT_FALSE(loader->lastResult().succeeded);
    EXPECT_NE(loader->lastResult().error.find(c.reason), std::string::npos) << loader->lastResult().error;
    EXPECT_FALSE(loader->packageManager().IsLoaded(c.name));
  }
  // The robot's bytes did arrive, but a package with the wrong digest must not be stored, or a
  // later run could take it from the cache.
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 0u);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Avatar package \"robot\" not loaded"));
}

TEST_F(PackageLoaderTest, AppPackagesLoadWithoutTheNetwork) {
  // The package is put into the app's own streaming folder, below avatars/, where the loader looks
  // for packages that came with the app.
  std::filesystem::create_directories(engine.dataDir() / "streaming" / "avatars");
  std::filesystem::copy_file(std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "avatars" / "robot.glb",
                             engine.dataDir() / "streaming" / "avatars" / "robot.glb");
  // Set before the load starts. As no server can answer at this address, a successful load shows
  // that the package came from the streaming folder.
  loader->packageServer = "http://127.0.0.1:1";  // nobody there
  loader->LoadPackage("robot", "", "");
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_TRUE(loader->lastResult().succeeded) << loader->lastResult().error;
  EXPECT_EQ(ContentRequests("avatars/index.json"), 0);
}

}  // namespace
