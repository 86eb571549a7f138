// Editing an avatar: what a race declares (shape values, colour slots), the
// declaration read from a package note, shapes and colours shown on the
// body at once and kept while clips play, race changes that keep what the
// new race also has, recipes copied through text, and recipes written
// before shapes were applied.
#include <gtest/gtest.h>

#include <functional>

#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/avatar_race.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_editing.h"
#include "platform/avatar/race_library.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/resource/mesh.h"
#include "platform/resource/object_notes.h"
#include "test_support.h"

using platform::Avatar;
using platform::GameObject;
using platform::RaceEditing;
using platform::Vec3;

namespace {

// Uses expectations because a fatal assertion cannot be used in a function that returns a value.
// When the file is missing or damaged the test is marked failed and a null package is returned;
// parsing is skipped if there are no bytes.
std::shared_ptr<platform::AssetPackage> SamplePackage(const std::string& race) {
  auto bytes = platform::ReadFileBytes(std::filesystem::path(SCULPTORA_CONTENT_DIR) / "avatars" /
                                       (race + ".glb"));
  EXPECT_TRUE(bytes) << race;
  std::string error;
  auto package = bytes ? platform::AssetPackage::Parse(*bytes, error) : nullptr;
  EXPECT_TRUE(package) << error;
  return package;
}

// ---- the declaration --------------------------------------------------------------------

TEST(RaceEditing, ADeclarationGivesShapesWithEffectsAndSlotsWithPalettes) {
  std::string error;
  auto editing = RaceEditing::Parse(R"({"title": "Robot",
      "shapes": [{"name": "height", "label": "Height", "default": 0.25,
                  "effects": [{"path": "", "scale": [[0.8, 0.8, 0.8], [1.2, 1.2, 1.2]]},
                              {"path": "Hips/HipL", "offset": [[0, -1, 0], [0, 1, 0]]}]}],
      "colours": [{"name": "skin", "label": "Skin", "default": [1, 0.5, 0], "palette": [[0, 0, 0]]},
                  {"name": "hair", "default": [2, -1, 0.5, 0.5]}]})",
                                    error);
  ASSERT_TRUE(editing) << error;
  EXPECT_EQ(editing->title, "Robot");
  ASSERT_EQ(editing->shapes.size(), 1u);
  const platform::ShapeValue& height = editing->shapes[0];
  EXPECT_EQ(height.label, "Height");
  EXPECT_FLOAT_EQ(height.defaultValue, 0.25f);
  ASSERT_EQ(height.effects.size(), 2u);
  // The key present in an effect, "scale" or "offset", decides its kind; both give the values at
  // the two ends of the shape's range.
  EXPECT_EQ(height.effects[1].kind, platform::ShapeEffect::Kind::kOffset);
  EXPECT_EQ(height.effects[1].path, "Hips/HipL");
  // Half-way between 0.8 and 1.2 is 1, so the middle of the range leaves the part at its own size.
  EXPECT_EQ(height.effects[0].At(0.5f), Vec3(1, 1, 1));
  ASSERT_EQ(editing->colours.size(), 2u);
  // The default comes first in the palette unless the palette has it.
  EXPECT_EQ(editing->colours[0].palette.size(), 2u);
  // Three numbers are enough for a colour, and alpha is then 1. The declared palette held only
  // black, so the default in front makes two entries.
  EXPECT_EQ(editing->colours[0].palette[0], (platform::Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(editing->colours[1].label, "hair");  // no label: its name
  // Channels are pulled into 0 to 1, so 2 becomes 1 and -1 becomes 0; the fourth number is alpha.
  EXPECT_EQ(editing->colours[1].defaultColour, (platform::Color{1, 0, 0.5f, 0.5f}));
}

TEST(RaceEditing, ADamagedDeclarationIsRefusedWithAReason) {
  // The unfinished start and the complete effect are joined with a closing part in the cases
  // below, so that those texts are well-formed JSON and differ from a good declaration only in the
  // named point.
  const std::string shape_start = R"({"shapes": [{"name": "height", )";
  const std::string effect = R"("effects": [{"path": "", "scale": [[1, 1, 1], [2, 2, 2]]}])";
  std::string many = R"({"shapes": [)";
  // The names run from s0 to s32 and are all different, so it is the count of 33 that gets this
  // text refused and not the rule against a name used twice.
  for (int i = 0; i < 33; ++i)
    many +=
        (i ? "," : "") + std::string(R"({"name": "s)") + std::to_string(i) + R"(", "effects": []})";
  many += "]}";
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"not JSON", "shapes: height"},
      {"not an object", "[1, 2]"},
      {"shapes that are no list", R"({"shapes": {}})"},
      {"a shape without a name", R"({"shapes": [{"effects": []}]})"},
      {"a name with a path", R"({"shapes": [{"name": "../h", "effects": []}]})"},
      {"a name of another kind", R"({"shapes": [{"name": 7, "effects": []}]})"},
      {"a label with a line break", shape_start + R"("label": "a\nb", )" + effect + "}]}"},
      {"a default that is no number", shape_start + R"("default": "half", )" + effect + "}]}"},
      {"no effects", shape_start + R"("default": 0.5}]})"},
      {"an effect of no kind", shape_start + R"("effects": [{"path": ""}]})"},
      {"an effect of two kinds",
       shape_start +
           R"("effects": [{"path": "", "scale": [[1,1,1],[1,1,1]], "offset": [[0,0,0],[0,0,0]]}]})"},
      {"an effect of two numbers",
       shape_start + R"("effects": [{"path": "", "scale": [[1,1],[1,1]]}]})"},
      {"an effect out of bounds",
       shape_start + R"("effects": [{"path": "", "scale": [[1,1,1],[1e9,1,1]]}]})"},
      {"an effect climbing out of the body",
       shape_start + R"("effects": [{"path": "../x", "scale": [[1,1,1],[1,1,1]]}]})"},
      {"a colour without a default", R"({"colours": [{"name": "skin"}]})"},
      {"a palette colour of two channels",
       R"({"colours": [{"name": "skin", "default": [1,1,1], "palette": [[1, 1]]}]})"},
      {"a name twice",
       R"({"colours": [{"name": "skin", "default": [1,1,1]}, {"name": "skin", "default": [0,0,0]}]})"},
      {"a title that is no text", R"({"title": 5})"},
      {"too many shapes", many},
      {"nested too deep", std::string(50, '[') + std::string(50, ']')},
  };
  for (const Case& c : cases) {
    // Declared anew for each text, so a reason left by an earlier case cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(RaceEditing::Parse(c.text, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

// ---- avatars of the sample races ----------------------------------------------------------------

GameObject* Part(Avatar& a, const std::string& path) { return a.body()->Find(path); }
// Reads the world position. The part is used without a check, so the path must exist in the body
// of the current race.
Vec3 At(Avatar& a, const std::string& path) { return Part(a, path)->transform().position(); }
// How much a part is scaled in the world along its own x axis.
float WorldWidth(Avatar& a, const std::string& path) {
  // The first column of the matrix is where the part's x axis ends up in the world. Its length
  // includes the scale of the parents but not rotation, so a turning joint does not change the
  // measure.
  return glm::length(Vec3(Part(a, path)->transform().localToWorldMatrix()[0]));
}

class AvatarEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    GameObject* system = engine->CreateObject("AvatarSystem");
    loader = system->AddComponent<platform::DynamicPackageLoader>();
    library = system->AddComponent<platform::RaceLibrary>();
    for (const char* race : {"robot", "humanfemale"}) {
      // The package must be with the manager before the library is asked to update, since the race
      // is built from it.
      loader->packageManager().Add(race, SamplePackage(race));
      library->UpdateForRace(race);
    }
    avatar = MakeAvatar("Avatar");
    engine->Step();
  }
  // Adds the animator before the avatar on the same object; the tests later reach it through the
  // avatar to set the walk and the dance. Each call makes a separate avatar, so two can be
  // compared frame by frame.
  Avatar* MakeAvatar(const std::string& name) {
    GameObject* o = engine->CreateObject(name);
    o->AddComponent<platform::Animator>();
    return o->AddComponent<Avatar>();
  }
  // Counts the object itself and everything below it, so a part added or lost at any depth changes
  // the number.
  size_t ObjectsUnder(const GameObject& o) {
    size_t n = 1;
    for (const auto& c : o.children()) n += ObjectsUnder(*c);
    return n;
  }

  testing_support::TestEngine engine;
  platform::DynamicPackageLoader* loader = nullptr;
  platform::RaceLibrary* library = nullptr;
  Avatar* avatar = nullptr;
};

TEST_F(AvatarEditingTest, EverySampleRaceDeclaresTheBodyShapesAndTheFourColourSlots) {
  for (const char* race : {"robot", "humanfemale"}) {
    SCOPED_TRACE(race);
    const RaceEditing& editing = library->Get(race)->editing();
    EXPECT_FALSE(editing.title.empty());
    for (const char* shape : {"height", "head", "shoulders", "waist", "legs"}) {
      const platform::ShapeValue* s = editing.FindShape(shape);
      ASSERT_NE(s, nullptr) << shape;
      EXPECT_FALSE(s->label.empty());
      // The tests below rely on this: they treat the unshaped body as the middle of each range and
      // return to it by setting 0.5.
      EXPECT_FLOAT_EQ(s->defaultValue, 0.5f);
      EXPECT_FALSE(s->effects.empty());
    }
    for (const char* slot : {"skin", "hair", "top", "trousers"}) {
      const platform::ColourSlot* c = editing.FindColour(slot);
      ASSERT_NE(c, nullptr) << slot;
      EXPECT_GE(c->palette.size(), 4u) << slot;
      EXPECT_EQ(c->palette.front(), c->defaultColour);
    }
  }
}

// Pairs a shape's name with a way to read its effect off the live body, so the tests check what is
// on the body and not just the stored value.
struct Measure {
  const char* shape;
  std::function<float(Avatar&)> of;
};

// What each shape value changes on the body, measured in the world.
std::vector<Measure> BodyMeasures() {
  // The functions below copy this helper instead of referring to it, because they are returned and
  // used after this call has ended.
  auto distance = [](Avatar& a, const char* from, const char* to) {
    return glm::distance(At(a, from), At(a, to));
  };
  // Height has to stay first, as the test of old recipes picks it by index 0.
  return {
      {"height", [=](Avatar& a) { return distance(a, "Hips", "Hips/Spine/Chest/Neck/Head"); }},
      {"head", [](Avatar& a) { return WorldWidth(a, "Hips/Spine/Chest/Neck/Head/HeadPart"); }},
      {"shoulders",
       [=](Avatar& a) {
         return distance(a, "Hips/Spine/Chest/ShoulderL", "Hips/Spine/Chest/ShoulderR");
       }},
      {"waist", [](Avatar& a) { return WorldWidth(a, "Hips/Spine/Belly"); }},
      {"legs",
       [=](Avatar& a) {
         // Adds the upper and the lower leg separately. Bending the knee changes neither length,
         // whereas the straight line from hip to ankle would shorten during the walk.
         return distance(a, "Hips/HipL", "Hips/HipL/KneeL") +
                distance(a, "Hips/HipL/KneeL", "Hips/HipL/KneeL/AnkleL");
       }},
  };
}

TEST_F(AvatarEditingTest, EachShapeValueChangesTheBodyInTheSameFrameAndHoldsThroughTheWalk) {
  for (const char* race : {"humanfemale", "robot"}) {
    ASSERT_TRUE(avatar->ChangeRace(race));
    engine->Step();
    for (const Measure& m : BodyMeasures()) {
      SCOPED_TRACE(std::string(race) + " " + m.shape);
      // The round before left the walk on, so the body is brought back to idle and given half a
      // second to blend before the middle is measured.
      avatar->animator()->SetBool("Walk", false);
      engine->RunFor(0.5);
      GameObject* body = avatar->body();
      const size_t objects = ObjectsUnder(*body);
      const float middle = m.of(*avatar);
      avatar->SetShape(m.shape, 0);
      const float low = m.of(*avatar);  // no frame in between
      avatar->SetShape(m.shape, 1);
      const float high = m.of(*avatar);
      // Each end must differ from the middle by more than 7 percent, well beyond the 2 percent
      // allowed for movement during the walk.
      EXPECT_LT(low, middle * 0.93f);
      EXPECT_GT(high, middle * 1.07f);
      // The same body pointer and the same number of objects show that a shape works on the
      // existing parts. A rebuild here would also leave callers with a stale body.
      EXPECT_EQ(avatar->body(), body);  // nothing rebuilt
      EXPECT_EQ(ObjectsUnder(*body), objects);

      // The walk turns the joints; the shape stays.
      avatar->animator()->SetBool("Walk", true);
      // The clip writes to the joints in each frame, so measuring in every frame catches a shape
      // that is overwritten even briefly.
      for (int frame = 0; frame < 70; ++frame) {
        engine->Step();
        ASSERT_NEAR(m.of(*avatar), high, high * 0.02f) << "frame " << frame;
      }
      // Confirms that the walk really was playing; otherwise the frames above would have proved
      // nothing.
      EXPECT_EQ(avatar->animator()->currentStateName(), "Walk");
      // Going from 1 back to 0.5 must give the starting size again, so a new value replaces the
      // old one and does not build on it.
      avatar->SetShape(m.shape, 0.5f);
      EXPECT_NEAR(m.of(*avatar), middle, middle * 0.02f);
    }
  }
}

TEST_F(AvatarEditingTest, LongerLegsLiftTheBodySoTheFeetStayOnTheGroundWhileTheClipsPlay) {
  for (const char* race : {"humanfemale", "robot"}) {
    for (float legs : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(race) + (legs > 0.5f ? " long" : " short"));
      // Two avatars side by side at the same point of their clips: one as
      // the race comes, one shaped (the whole body scaled too).
      Avatar* plain = MakeAvatar("Plain");
      Avatar* shaped = MakeAvatar("Shaped");
      ASSERT_TRUE(plain->ChangeRace(race));
      ASSERT_TRUE(shaped->ChangeRace(race));
      shaped->SetShape("legs", legs);
      shaped->SetShape("height", legs);
      // What the height shape alone does to the whole body at its two ends. Both shapes get the
      // same value, so long legs go with 1.12 and short ones with 0.88.
      const float scale = legs > 0.5f ? 1.12f : 0.88f;
      for (const char* state : {"Idle", "Walk"}) {
        // Both avatars are switched before the same frame and so stay at the same point of their
        // clips; out of step, their feet could not be compared.
        plain->animator()->SetBool("Walk", std::string(state) == "Walk");
        shaped->animator()->SetBool("Walk", std::string(state) == "Walk");
        for (int frame = 0; frame < 40; ++frame) {
          engine->Step();
          // The lower ankle belongs to the foot that carries the body, and in the walk that
          // changes sides. If the plain ankle is at 0.10, the tall avatar's must be near 0.10 *
          // 1.12 = 0.112.
          const float ground = std::min(At(*plain, "Hips/HipL/KneeL/AnkleL").y,
                                        At(*plain, "Hips/HipR/KneeR/AnkleR").y);
          const float feet = std::min(At(*shaped, "Hips/HipL/KneeL/AnkleL").y,
                                      At(*shaped, "Hips/HipR/KneeR/AnkleR").y);
          // Within a centimetre standing; a bent knee of another length
          // lifts the foot a little more or less.
          ASSERT_NEAR(feet, ground * scale, std::string(state) == "Idle" ? 0.01f : 0.02f)
              << state << " frame " << frame;
          // The overall scale alone would put the hips at the plain height times the scale. More
          // than 5 cm beyond that, up or down, must come from the leg length.
          if (legs > 0.5f)
            ASSERT_GT(At(*shaped, "Hips").y, At(*plain, "Hips").y * scale + 0.05f);
          else
            ASSERT_LT(At(*shaped, "Hips").y, At(*plain, "Hips").y * scale - 0.05f);
        }
      }
      // Takes the pair away before the next case, so each case runs with just its own two beside
      // the fixture's avatar.
      engine->Destroy(&plain->gameObject());
      engine->Destroy(&shaped->gameObject());
      engine->Step();
    }
  }
}

TEST_F(AvatarEditingTest, AColourShowsOnItsSlotsMaterialsAtOnceAndOnNoOtherSlot) {
  ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
  const platform::Color red{0.9f, 0.1f, 0.1f, 1};
  // Remembers colours by material name before anything is changed, so the other slots can be
  // compared with their own earlier colour and not with the race's declaration.
  std::map<std::string, platform::Color> before;
  for (auto* r : avatar->body()->GetComponentsInChildren<platform::MeshRenderer>(true))
    for (auto& m : r->materials) before[m->name] = m->color;
  avatar->SetColour("hair", red);
  size_t hair = 0;
  for (auto* r : avatar->body()->GetComponentsInChildren<platform::MeshRenderer>(true))
    for (auto& m : r->materials) {
      if (m->name == "hair") {
        EXPECT_EQ(m->color, red);
        ++hair;
      } else {
        EXPECT_EQ(m->color, before[m->name]) << m->name;
      }
    }
  // Without a count the loop would also pass on a body that has no hair material at all.
  EXPECT_GE(hair, 2u);  // cap and back
  // Runs the dance for a second to see that posing the body does not bring back the material's
  // first colour.
  avatar->animator()->SetTrigger("Dance");
  engine->RunFor(1.0);
  for (auto* r : avatar->body()->GetComponentsInChildren<platform::MeshRenderer>(true))
    for (auto& m : r->materials)
      if (m->name == "hair") {
        EXPECT_EQ(m->color, red);
      }
}

TEST_F(AvatarEditingTest, ARaceChangeKeepsTheValuesTheNewRaceAlsoHasOnlyWhenAsked) {
  const platform::Color green{0.1f, 0.8f, 0.2f, 1};
  struct Case {
    platform::RaceChangeOptions options;
    bool kept;
  };
  for (const Case& c : {Case{platform::RaceChangeOptions::kKeepValues, true},
                        Case{platform::RaceChangeOptions::kDefault, false}}) {
    SCOPED_TRACE(c.kept ? "keep" : "default");
    // Each case starts from the human race again, since the one before ended on the robot, and
    // sets all its values anew.
    ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
    avatar->SetShape("head", 0.9f);
    avatar->SetShape("tail", 0.7f);  // a shape neither race declares
    avatar->SetColour("top", green);
    avatar->SetColour("cape", green);  // nor this slot
    ASSERT_TRUE(avatar->ChangeRace("robot", c.options));
    const platform::RaceEditing& robot = library->Get("robot")->editing();
    // Kept, the head stays at 0.9; otherwise it falls back to the robot's default of 0.5.
    EXPECT_FLOAT_EQ(avatar->shape("head"), c.kept ? 0.9f : 0.5f);
    EXPECT_EQ(avatar->recipe().colours.at("top"),
              c.kept ? green : robot.FindColour("top")->defaultColour);
    // Names the new race does not declare are dropped in both cases, so keeping values never
    // carries unknown entries into the recipe.
    EXPECT_EQ(avatar->recipe().shapes.count("tail"), 0u);
    EXPECT_EQ(avatar->recipe().colours.count("cape"), 0u);
    // Every shape and slot of the new race has a value.
    for (const auto& s : robot.shapes)
      EXPECT_EQ(avatar->recipe().shapes.count(s.name), 1u) << s.name;
    for (const auto& s : robot.colours)
      EXPECT_EQ(avatar->recipe().colours.count(s.name), 1u) << s.name;
    // The kept head is on the new body.
    const float head = WorldWidth(*avatar, "Hips/Spine/Chest/Neck/Head/HeadPart");
    // The kept size is measured first; then the same body is set to the default to give the size
    // to compare with. This overwrites the head value, so it has to come last.
    avatar->SetShape("head", 0.5f);
    if (c.kept) {
      EXPECT_GT(head, WorldWidth(*avatar, "Hips/Spine/Chest/Neck/Head/HeadPart") * 1.05f);
    }
  }
}

TEST_F(AvatarEditingTest, ARecipeCopiedThroughTextGivesTheSameAvatar) {
  ASSERT_TRUE(avatar->ChangeRace("humanfemale"));
  avatar->SetShape("shoulders", 0.8f);
  avatar->SetShape("legs", 0.2f);
  avatar->SetColour("skin", {0.6f, 0.4f, 0.3f, 1});
  Avatar* copy = MakeAvatar("Copy");
  engine->Step();
  // The copy is never given a race by the test, so its race, shapes and colours must all come from
  // the text.
  ASSERT_TRUE(copy->ApplyRecipeText(avatar->RecipeText()));
  EXPECT_EQ(copy->recipe(), avatar->recipe());
  // Equal recipes alone would not show that the text was applied, so the bodies are measured as
  // well.
  for (const Measure& m : BodyMeasures()) EXPECT_FLOAT_EQ(m.of(*copy), m.of(*avatar)) << m.shape;

  // A text that is no recipe leaves the copy as it is.
  const platform::AvatarRecipe kept = copy->recipe();
  // The race name climbs out of its folder and is refused. The text must be judged before anything
  // is applied, because the recipe has to stay unchanged after the failure.
  EXPECT_FALSE(copy->ApplyRecipeText("race ../robot\n"));
  EXPECT_EQ(copy->recipe(), kept);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "recipe text is not used"));
}

TEST_F(AvatarEditingTest, RecipesWrittenBeforeShapesWereAppliedStillLoad) {
  const std::filesystem::path fixtures(SCULPTORA_TEST_FIXTURES);
  avatar->SetLoadFilename((fixtures / "recipe-before-shapes-humanfemale.txt").string(),
                          platform::LoadLocation::kPersistentData);
  ASSERT_TRUE(avatar->Load());
  EXPECT_EQ(avatar->activeRace(), "humanfemale");
  EXPECT_FLOAT_EQ(avatar->shape("height"), 0.7f);  // the one shape it had
  EXPECT_FLOAT_EQ(avatar->shape("waist"), 0.5f);   // the rest at the race's defaults
  EXPECT_EQ(avatar->recipe().colours.at("hair"), (platform::Color{0.8f, 0.55f, 0.2f, 1}));
  EXPECT_EQ(avatar->recipe().colours.at("top"), (platform::Color{0.6f, 0.1f, 0.25f, 1}));
  const float height = BodyMeasures()[0].of(*avatar);
  avatar->SetShape("height", 0.5f);
  // With 0.88 and 1.12 at the ends, a straight line gives 0.88 + 0.7 * 0.24 = 1.048 at 0.7,
  // against 1 at the middle. The limit of 1.03 lies between the two, so it fails if the loaded
  // value never reached the body.
  EXPECT_GT(height, BodyMeasures()[0].of(*avatar) * 1.03f);

  // The robot's recipe named slots the robot has since renamed: it loads
  // with the robot's own colours.
  avatar->SetLoadFilename((fixtures / "recipe-before-shapes-robot.txt").string(),
                          platform::LoadLocation::kPersistentData);
  // Loads into the avatar that is still the human from above, so this also changes the race
  // through a recipe.
  ASSERT_TRUE(avatar->Load());
  EXPECT_EQ(avatar->activeRace(), "robot");
  EXPECT_EQ(avatar->recipe().colours.at("top"),
            library->Get("robot")->editing().FindColour("top")->defaultColour);
}

TEST_F(AvatarEditingTest, ARaceWithADamagedDeclarationIsStillARaceWithItsMaterialSlots) {
  // A body with one part and a note that is not a declaration.
  auto body = engine->CreatePrototype("oddity");
  // The note is valid JSON, but its shapes are a number where a list is needed, so the whole
  // declaration is refused and not just one entry.
  body->AddComponent<platform::ObjectNotes>()->notes[std::string(RaceEditing::kNote)] =
      R"({"shapes": 5})";
  GameObject* part = engine->CreateObject("Part", body.get());
  auto* r = part->AddComponent<platform::MeshRenderer>();
  // One triangle with one material is enough for a part that survives saving and offers a colour
  // slot.
  r->mesh = std::make_shared<platform::Mesh>();
  r->mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r->mesh->submeshes = {{0, 1, 2}};
  auto m = std::make_shared<platform::Material>();
  m->name = "paint";
  r->materials.push_back(m);
  std::string error;
  auto bytes = platform::AssetPackage::Save({body.get()}, error);
  ASSERT_FALSE(bytes.empty()) << error;
  auto package = platform::AssetPackage::Parse(bytes, error);
  ASSERT_TRUE(package) << error;
  loader->packageManager().Add("oddity", package);
  // Succeeds despite the damaged note, which costs only a warning: the race is still usable, with
  // its shapes left empty.
  ASSERT_TRUE(library->UpdateForRace("oddity"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "editing declaration is not read"));
  const RaceEditing& editing = library->Get("oddity")->editing();
  EXPECT_TRUE(editing.shapes.empty());
  // With no declaration to read, the slots are taken from the body's materials, so the one
  // material gives one slot under its own name.
  ASSERT_EQ(editing.colours.size(), 1u);
  EXPECT_EQ(editing.colours[0].name, "paint");
  ASSERT_TRUE(avatar->ChangeRace("oddity"));
  avatar->SetShape("height", 1);  // nothing to change, nothing breaks
}

}  // namespace
