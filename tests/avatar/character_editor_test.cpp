// The avatar editor's recipe files and messages: saves that report only
// what was written, one file but an entry per save, deletes, damaged and
// hostile files and names, the message line's timing, and the figure
// holder following what was saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "avatar/avo_character.h"
#include "avatar/button_loader.h"
#include "editor_fixture.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "platform/formats/asset_package.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

using platform::GameObject;
using sculptora::AvoCharacter;
using sculptora::CharacterEditorUIManager;

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, because the iterator is at its end at once;
// parsing that text then reports the failure. Binary mode keeps the bytes exactly as saved.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test begins with the app started to the menu and the editor already open. A test that needs
// files on disk before the list is made therefore writes them, taps Back and opens the editor
// again.
class CharacterEditorTest : public testing_support::EditorTest {
 protected:
  // The base SetUp copies the assets and starts the app to the menu, which must be done before the
  // editor scene can be opened.
  void SetUp() override {
    EditorTest::SetUp();
    OpenEditor();
  }
  // An index past the end throws out of at(), which fails the test instead of tapping some other
  // entry. The index counts the entries now listed, so after a delete the next entry moves down to
  // it.
  GameObject* EntryButton(size_t index, const char* button) {
    return EntryObjects().at(index)->Find(button);
  }
  // Opens the list first, as a person must.
  void TapEntry(size_t index, const char* button) {
    // The button toggles the panel, so a tap while the list is open would close it and hide the
    // entry about to be tapped.
    if (!Ui()._loadPanel->activeSelf()) Tap("CharacterEditor/BottomBar/LoadButton");
    engine->Step();  // the list laid out as it is shown
    testing_support::TapObject(*engine, EntryButton(index, button));
  }
  // Asks for the state in the hierarchy and not the note's own flag, so a note inside a closed
  // list counts as not shown.
  bool EmptyNoteShown() { return Ui().emptyListNote->activeInHierarchy(); }
};

// The figure holder lives on across the scene change, which is why its object can be asked about
// from inside the editor and again back in the menu.
TEST_F(CharacterEditorTest, TheEditorOpensOnTheFigureHoldersAvatarAndHidesTheHolderUntilItCloses) {
  EXPECT_EQ(EditorAvatar().activeRace(), "robot");
  EXPECT_FALSE(AvoCharacter::Instance->gameObject().activeSelf());
  EXPECT_FALSE(Ui()._loadPanel->activeSelf());  // the list starts hidden
  Tap("CharacterEditor/BottomBar/LoadButton");
  EXPECT_TRUE(EmptyNoteShown());
  // Opening the editor and its empty list must not create the recipe folder as a side effect.
  EXPECT_FALSE(fs::exists(RecipeFolder()));
  // The back button goes straight to the menu, and the holder is back.
  Tap("CharacterEditor/TopBar/BackButton");
  EXPECT_EQ(Active(), "Menu");
  EXPECT_TRUE(AvoCharacter::Instance->gameObject().activeSelf());
}

TEST_F(CharacterEditorTest, ThePreviewStartsAsTheHoldersAvatarWithItsShapesAndColours) {
  Tap("CharacterEditor/TopBar/BackButton");
  platform::Avatar* figure = AvoCharacter::Instance->_avatar.get();
  // Both values are set on the holder's avatar while the editor is closed, so the preview can have
  // them only by taking over the holder's recipe when it opens.
  figure->SetShape("head", 0.9f);
  figure->SetColour("top", {0.2f, 0.6f, 0.3f, 1});
  OpenEditor();
  EXPECT_EQ(EditorAvatar().recipe(), figure->recipe());
  // Compares addresses: with equal recipes, a shared avatar would pass the check above, yet edits
  // in the preview would then change the holder before a save.
  EXPECT_NE(&EditorAvatar(), figure);  // its own avatar, a copy
}

TEST_F(CharacterEditorTest, WithARawFigureThePreviewIsTheFirstRaceWithItsSavedRecipe) {
  Tap("CharacterEditor/TopBar/BackButton");
  // No save has run in this test, so the folder does not exist yet and must be made before a file
  // can be written into it.
  fs::create_directories(RecipeFolder());
  // The stream is a temporary that closes at the end of the statement, so the recipe is fully on
  // disk before the editor opens.
  std::ofstream(RecipeFolder() / "robot.txt")
      << "sculptora-avatar 1\nrace robot\nshape waist 0.9\n";
  // With this flag set the editor does not take its preview from the holder, so the waist of 0.9
  // below can come from the file.
  AvoCharacter::Instance->IsCurrentModelAreRaw = true;
  OpenEditor();
  EXPECT_EQ(EditorAvatar().activeRace(), "robot");
  EXPECT_FLOAT_EQ(EditorAvatar().shape("waist"), 0.9f);
}

TEST_F(CharacterEditorTest, SavingTwiceKeepsOneFileButAddsAnEntryEachTime) {
  auto* field = Ui()._InputFieldFileName.get();
  // The typed name has no say in the file name: the file is named after the race, robot.txt, and
  // the message ends with the race as well. The field is emptied by the save.
  field->SetText("my avatar");
  EditorAvatar().SetShape("height", 0.8f);
  Save();
  ASSERT_TRUE(fs::is_regular_file(RecipeFolder() / "robot.txt"));
  EXPECT_EQ(Message(), "Succes save file namerobot");
  EXPECT_EQ(MessageColour(), (platform::Color{0, 1, 0, 1}));
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, RecipePath("robot")));
  // Entries are compared by full path, the one that load and delete are later given.
  EXPECT_EQ(Entries(), std::vector<std::string>{RecipePath("robot")});
  EXPECT_FALSE(EmptyNoteShown());

  EditorAvatar().SetShape("height", 0.3f);
  engine->RunFor(1.0);
  Save();
  // The second save replaces the file but still appends an entry, so the same path stands in the
  // list twice.
  EXPECT_EQ(Entries(), (std::vector<std::string>{RecipePath("robot"), RecipePath("robot")}));
  // An exact comparison of the whole folder also shows that no temporary file is left behind by a
  // save.
  EXPECT_EQ(testing_support::TreeOf(RecipeFolder()), std::vector<std::string>{"robot.txt"});
  std::string error;
  // Parse gives a value that tests false and fills in the error when the text is not a recipe, so
  // the assertion comes before the value is used.
  auto saved = platform::AvatarRecipe::Parse(ReadText(RecipeFolder() / "robot.txt"), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_FLOAT_EQ(saved->shapes.at("height"), 0.3f);  // the later save
  EXPECT_EQ(EntryObjects()[0]->GetComponent<sculptora::ButtonLoader>()->_loadBtnText->text,
            "robot.txt");
}

// Each save starts its own 1.5 s task that empties the line, and a new save does not cancel the
// older task. With saves at 0 s and 1 s the line empties at 1.5 s, although the second message has
// then stood for only half a second.
TEST_F(CharacterEditorTest, TwoSavesASecondApartEmptyTheLineOneAndAHalfSecondsAfterTheFirst) {
  Save();
  // The clock is read after the tap's two frames, slightly later than the message was set. The
  // bounds of 1.45 and 1.55 s leave room for that and for the length of a frame.
  const double first = engine->time().time();
  engine->RunFor(1.0);
  Save();
  EXPECT_EQ(Message(), "Succes save file namerobot");
  // The first save's task empties the line; the second's is not waited for.
  while (engine->time().time() < first + 1.45) engine->Step();
  // At 1.45 s the second message is still there, which shows that the line is emptied by the due
  // task and not by the second save itself.
  EXPECT_FALSE(Message().empty());
  while (engine->time().time() < first + 1.55) engine->Step();
  EXPECT_TRUE(Message().empty());
  // Once the older tasks have run out, a message stays its full 1.5 s.
  engine->RunFor(2.0);
  // The second save's task was due about 2.5 s after the first save, and the clock now stands at
  // about 3.55 s, so no older task can cut this message short.
  Save();
  engine->RunFor(1.45);
  EXPECT_FALSE(Message().empty());
  engine->RunFor(0.1);
  EXPECT_TRUE(Message().empty());
}

// Two saves give two entries for one file. Deleting through the first must leave the second in a
// state where Load reports a failure and Delete still removes the entry.
TEST_F(CharacterEditorTest, DeletingAnEntryRemovesTheFileAndTheOtherEntryOfItStaysHarmless) {
  Save();
  Save();
  ASSERT_EQ(Entries().size(), 2u);
  // Taken before the delete, to show that neither the delete nor the failed load touches the
  // preview.
  const platform::AvatarRecipe before = EditorAvatar().recipe();
  TapEntry(0, "Delete");
  EXPECT_FALSE(fs::exists(RecipeFolder() / "robot.txt"));
  ASSERT_EQ(Entries().size(), 1u);
  // Index 0 is now the remaining entry, whose file is gone.
  TapEntry(0, "Load");
  EXPECT_EQ(EditorAvatar().recipe(), before);
  EXPECT_EQ(Message(), "Could not load robot.txt");
  EXPECT_EQ(MessageColour(), (platform::Color{1, 0, 0, 1}));
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Recipe not loaded: robot.txt"));
  EXPECT_EQ(Entries().size(), 1u);  // kept, to be deleted
  TapEntry(0, "Delete");            // a file already gone is no error
  EXPECT_TRUE(Entries().empty());
  engine->Step();
  EXPECT_TRUE(EmptyNoteShown());
}

TEST_F(CharacterEditorTest, SaveThenLoadGivesBackTheRaceAndEveryValueAlsoWhenTheEditorOpensAgain) {
  platform::Avatar& a = EditorAvatar();
  const platform::RaceEditing& editing = a.editing();
  // The value grows before it is used, so the shapes get 0.25, 0.40, 0.55 and so on. Different
  // values make a mix-up between two shapes visible.
  float v = 0.1f;
  for (const auto& shape : editing.shapes) a.SetShape(shape.name, v += 0.15f);
  for (const auto& slot : editing.colours) a.SetColour(slot.name, slot.palette.back());
  // A copy, not a reference, because the avatar is changed again before the comparison.
  const platform::AvatarRecipe saved = a.recipe();
  Save();
  for (const auto& shape : editing.shapes) a.SetShape(shape.name, 0.5f);
  for (const auto& slot : editing.colours) a.SetColour(slot.name, slot.defaultColour);
  // Guards the test itself: if the resets left the recipe as it was saved, the load below would
  // prove nothing.
  ASSERT_NE(a.recipe(), saved);
  TapEntry(0, "Load");
  EXPECT_EQ(EditorAvatar().recipe(), saved);

  Tap("CharacterEditor/TopBar/BackButton");
  AvoCharacter::Instance->IsCurrentModelAreRaw = true;  // the preview must come from the file
  OpenEditor();
  // The reopened editor makes its list from the files in the folder, so there is one entry for the
  // file.
  ASSERT_EQ(Entries(), std::vector<std::string>{RecipePath("robot")});
  // The preview already equals the file at this point, so a value is changed first to give the
  // load something to restore.
  EditorAvatar().SetShape("head", 0);
  TapEntry(0, "Load");
  EXPECT_EQ(EditorAvatar().recipe(), saved);
}

// Checks both directions: a control changes the avatar, and a recipe loaded from elsewhere moves
// the controls.
TEST_F(CharacterEditorTest, TheSlidersAndSwatchesChangeTheAvatarAndFollowALoadedRecipe) {
  GameObject* row = Find("CharacterEditor/Controls/Edits/Content/Shape_head");
  ASSERT_NE(row, nullptr);
  auto* slider = row->GetComponentInChildren<platform::Slider>();
  EXPECT_EQ(row->Find("Label")->GetComponent<platform::Text>()->text, "Head size");
  // No frame runs between this and the check, so the slider must pass its value to the avatar
  // within the call.
  slider->set_value(0.9f);
  EXPECT_FLOAT_EQ(EditorAvatar().shape("head"), 0.9f);
  GameObject* swatches = Find("CharacterEditor/Controls/Edits/Content/Colour_top/Swatches");
  ASSERT_NE(swatches, nullptr);
  const auto& palette = EditorAvatar().editing().FindColour("top")->palette;
  // One swatch per palette colour, in palette order; the index 2 used below relies on that.
  ASSERT_EQ(swatches->childCount(), palette.size());
  // Click is called directly and not through a touch, so the swatch need not be scrolled into
  // view.
  swatches->child(2)->GetComponent<platform::Button>()->Click();
  engine->Step();
  EXPECT_EQ(EditorAvatar().recipe().colours.at("top"), palette[2]);
  EXPECT_TRUE(swatches->child(2)->Find("Selected")->activeSelf());
  EXPECT_FALSE(swatches->child(0)->Find("Selected")->activeSelf());

  fs::create_directories(RecipeFolder());
  // The recipe has no colour line, so after loading, the top must lose the swatch picked above and
  // fall back to the race's default.
  std::ofstream(RecipeFolder() / "robot.txt") << "sculptora-avatar 1\nrace robot\nshape head 0.2\n";
  Saves().LoadAvatar(RecipePath("robot"));
  // The controls follow the avatar on a frame, so the slider and the marks are read after one
  // step.
  engine->Step();
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
  EXPECT_TRUE(swatches->child(0)->Find("Selected")->activeSelf());  // back to the race's own colour
}

TEST_F(CharacterEditorTest, TheLoadButtonOpensAndClosesTheList) {
  EXPECT_FALSE(Ui()._loadPanel->activeSelf());
  Tap("CharacterEditor/BottomBar/LoadButton");
  EXPECT_TRUE(Ui()._loadPanel->activeInHierarchy());
  // It opens above the bottom bar, which stays usable.
  const platform::Rect list = engine->ui().FrameOf(*Ui()._loadPanel).ScreenRect();
  const platform::Rect bar = engine->ui().FrameOf(*Find("CharacterEditor/BottomBar")).ScreenRect();
  // Screen y grows upwards here, so bar.y + bar.height is the bar's top edge and the list's lower
  // edge must lie on it or above it.
  EXPECT_GE(list.y, bar.y + bar.height);
  // Saving with the list open works through a real tap, which would fail if the list covered the
  // button, and it must not close the list.
  Save();
  EXPECT_TRUE(Ui()._loadPanel->activeSelf());
  Tap("CharacterEditor/BottomBar/LoadButton");
  EXPECT_FALSE(Ui()._loadPanel->activeSelf());
}

TEST_F(CharacterEditorTest, TheListScrollsWhenItHoldsMoreThanItShows) {
  // Twelve saves are enough to overfill the list, since each adds an entry although they share one
  // file.
  for (int i = 0; i < 12; ++i) Save();
  Tap("CharacterEditor/BottomBar/LoadButton");
  engine->Step();
  auto* scroll = Find("CharacterEditor/LoadPanel/Entries")->GetComponent<platform::ScrollRect>();
  const float before = scroll->content->anchoredPosition.y;
  const platform::Vec2 middle = engine->ui().FrameOf(scroll->gameObject()).ScreenCenter();
  // The press lands in the middle of the list, over its entries, so the gesture has to be told
  // apart from a tap on one of them. A frame between the phases lets the UI see the movement.
  engine->input().TouchDown(1, middle);
  engine->Step();
  engine->input().TouchMove(1, middle + platform::Vec2(0, 200));
  engine->Step();
  engine->input().TouchUp(1, middle + platform::Vec2(0, 200));
  engine->RunFrames(2);
  // Less than the 200 the finger moved, so the check does not depend on how far a finger must go
  // before a drag begins to scroll.
  EXPECT_GT(scroll->content->anchoredPosition.y, before + 100);
  EXPECT_EQ(Entries().size(), 12u);  // the drag loaded nothing and deleted nothing
}

// ---- what a save must not do
// ---------------------------------------------------------------------

// A race of a given name, as a package could bring it.
void AddRaceNamed(platform::Engine& engine, const std::string& name) {
  // The race goes through package bytes and is parsed back, so its name arrives the way a
  // downloaded package would bring it. The ASSERT lines return only from this helper; a caller
  // notices a failure when its own ChangeRace does not succeed.
  auto body = engine.CreatePrototype(name);
  engine.CreateObject("Hips", body.get());
  std::string error;
  auto bytes = platform::AssetPackage::Save({body.get()}, error);
  ASSERT_FALSE(bytes.empty()) << error;
  auto package = platform::AssetPackage::Parse(bytes, error);
  ASSERT_TRUE(package) << error;
  platform::DynamicPackageLoader::Instance->packageManager().Add("hostile", package);
  // The library must take the race up before an avatar can change to it.
  ASSERT_TRUE(engine.scenes().FindFirst<platform::RaceLibrary>(true)->UpdateForRace(name)) << name;
}

TEST_F(CharacterEditorTest, ARaceNameThatIsNotAPlainFileNameWritesNothingAnywhere) {
  // The names stand for the folder itself, its parent, a path upwards, a subfolder, a backslash
  // path, a control character, and a name longer than the 255 bytes that common file systems
  // allow.
  const std::string names[] = {".", "..", "../x", "a/b", "a\\b", "x\n", std::string(300, 'r')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 20));
    AddRaceNamed(*engine, name);
    ASSERT_TRUE(EditorAvatar().ChangeRace(name));
    // The whole data folder is compared and not just the recipe folder, since a name such as ../x
    // would put its file outside the latter.
    const auto tree = testing_support::TreeOf(engine.dataDir());
    const size_t entries = Entries().size();
    Save();
    EXPECT_EQ(testing_support::TreeOf(engine.dataDir()), tree);
    EXPECT_EQ(Entries().size(), entries);
    EXPECT_EQ(Message(), "Could not save this avatar");
    EXPECT_EQ(MessageColour(), (platform::Color{1, 0, 0, 1}));
    EXPECT_TRUE(engine.Logged(platform::LogType::Error,
                              "Recipe not saved: the race name is not a plain file name"));
  }
}

TEST_F(CharacterEditorTest, AnAvatarWithNoRaceSavesNothing) {
  // No race at hand at all: the app's own package gone, the avatar
  // component made afresh by the editor.
  fs::remove(engine.dataDir() / "streaming" / "avatars" / "robot.glb");
  // The file is already removed, so without the library object no race can be found in memory or
  // on disk.
  engine->Destroy(&engine->scenes().FindFirst<platform::RaceLibrary>(true)->gameObject());
  // Otherwise the preview would copy the holder's avatar, which still has its race.
  AvoCharacter::Instance->IsCurrentModelAreRaw = true;
  engine->Step();
  OpenEditor();
  // An empty race name is the state under test, so the test stops here if a race was found after
  // all.
  ASSERT_EQ(EditorAvatar().activeRace(), "");
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "no race is at hand"));
  const auto tree = testing_support::TreeOf(engine.dataDir());
  Save();
  EXPECT_EQ(testing_support::TreeOf(engine.dataDir()), tree);
  EXPECT_EQ(Message(), "Could not save this avatar");
}

TEST_F(CharacterEditorTest, AFolderThatCannotBeWrittenShowsFailureNotSuccess) {
  struct Case {
    const char* why;
    // Receives the path of the recipe folder, which does not exist when it is called, and puts the
    // obstacle in place.
    std::function<void(const fs::path&)> make;
  };
  // In the first case the folder cannot be created because a file has its name; in the second the
  // finished recipe cannot take its name because a folder has it. Neither uses permission bits,
  // which would not stop a test run as root.
  const Case cases[] = {
      {"the folder is a file",
       [](const fs::path& folder) { std::ofstream(folder.string()) << "x"; }},
      {"the recipe is a folder",
       [](const fs::path& folder) { fs::create_directories(folder / "robot.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Removes a file as well as a folder tree, so the obstacle of the previous case is gone
    // whichever kind it was.
    fs::remove_all(RecipeFolder());
    c.make(RecipeFolder());
    Save();
    EXPECT_EQ(Message(), "Could not save robot");
    EXPECT_EQ(MessageColour(), (platform::Color{1, 0, 0, 1}));
    EXPECT_TRUE(Entries().empty());
    // The two cases fail at different steps of saving and may be logged in different words, so
    // either text will do.
    EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Recipe not saved") ||
                engine.Logged(platform::LogType::Error, "recipe is not saved"));
    EXPECT_FALSE(engine.Logged("Succes"));
  }
}

TEST_F(CharacterEditorTest, LoadAndDeleteActOnlyOnRecipeFilesDirectlyInTheRecipeFolder) {
  fs::create_directories(RecipeFolder() / "sub");
  // A valid recipe, so a refusal can be due only to where the file is or what it is called. Its
  // head value of 1 would show in the preview if a path were accepted.
  const std::string recipe = "sculptora-avatar 1\nrace robot\nshape head 1\n";
  std::ofstream(engine.dataDir() / "data" / "outside.txt") << recipe;
  std::ofstream(RecipeFolder() / "sub" / "robot.txt") << recipe;
  std::ofstream(RecipeFolder() / "robot.json") << recipe;
  // The link has a proper recipe name inside the folder, but its target lies outside.
  fs::create_symlink(engine.dataDir() / "data" / "outside.txt", RecipeFolder() / "link.txt");
  const std::string folder = engine->system().persistentDataPath + "/CharacterRecipes/";
  // Besides files in other places and of other types there are a name with nothing before .txt and
  // a bare file name without the folder, which is refused even though it looks like a recipe.
  const std::string refused[] = {folder + "../outside.txt",
                                 folder + "sub/robot.txt",
                                 folder + "robot.json",
                                 folder + "link.txt",
                                 engine->system().persistentDataPath + "/outside.txt",
                                 folder + ".txt",
                                 "robot.txt"};
  const platform::AvatarRecipe before = EditorAvatar().recipe();
  // Compared after the loop, so a delete that removed a file while returning false would still be
  // noticed.
  const auto tree = testing_support::TreeOf(engine.dataDir());
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    Saves().LoadAvatar(path);
    EXPECT_EQ(EditorAvatar().recipe(), before);
    EXPECT_FALSE(Saves().DeleteFile(path));
  }
  EXPECT_EQ(testing_support::TreeOf(engine.dataDir()), tree);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "is not a recipe file of the recipe folder"));
  // The listing skips what is not a recipe of its own.
  Tap("CharacterEditor/TopBar/BackButton");
  OpenEditor();
  // The folder still holds sub, robot.json and link.txt, and none of them may appear.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(CharacterEditorTest, ADamagedRecipeIsSkippedWithAMessageAndStaysListed) {
  struct Case {
    const char* why;
    std::string text;
  };
  // The oversized case begins with two valid lines and is then padded with 70000 bytes, past the
  // limit of 65536, so its size is what sets it apart.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", "sculptora-avatar 1\nra"},
      {"foreign", "{\"race\": \"robot\"}"},
      {"larger than 64 KB", "sculptora-avatar 1\nrace robot\n" + std::string(70000, '#')},
      {"a number that is not finite", "sculptora-avatar 1\nrace robot\nshape head inf\n"},
      {"a race with a path", "sculptora-avatar 1\nrace ../robot\n"},
  };
  fs::create_directories(RecipeFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(RecipeFolder() / "robot.txt", std::ios::trunc | std::ios::binary) << c.text;
    // Leaving and reopening makes the list anew from the folder, so each case starts with one
    // entry for the file just written.
    Tap("CharacterEditor/TopBar/BackButton");
    OpenEditor();
    const platform::AvatarRecipe before = EditorAvatar().recipe();
    // A damaged file is listed like a good one; its content is judged on loading.
    ASSERT_EQ(Entries().size(), 1u);
    TapEntry(0, "Load");
    EXPECT_EQ(EditorAvatar().recipe(), before);
    EXPECT_EQ(Message(), "Could not load robot.txt");
    EXPECT_EQ(Entries().size(), 1u);
  }
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Recipe not loaded: robot.txt"));
  // Values out of range are clamped, not refused.
  std::ofstream(RecipeFolder() / "robot.txt", std::ios::trunc)
      << "sculptora-avatar 1\nrace robot\nshape head 7\n";
  // The same entry as in the last case now loads the new text, so the file is read at the tap and
  // not when the list is made.
  TapEntry(0, "Load");
  // The 7 in the file becomes 1, the upper end of the range.
  EXPECT_FLOAT_EQ(EditorAvatar().shape("head"), 1);
}

TEST_F(CharacterEditorTest, StaleTemporaryFilesAreRemovedWhenTheListIsMadeAndNeverListed) {
  fs::create_directories(RecipeFolder());
  std::ofstream(RecipeFolder() / "robot.txt") << "sculptora-avatar 1\nrace robot\n";
  // The name is the recipe's name with a temporary suffix, and the text stops in the middle of a
  // line, as an interrupted write would leave it.
  std::ofstream(RecipeFolder() / "robot.txt.tmp4242_0") << "sculptora-avatar 1\nrace ro";
  Tap("CharacterEditor/TopBar/BackButton");
  OpenEditor();
  EXPECT_EQ(Entries(), std::vector<std::string>{RecipePath("robot")});
  EXPECT_EQ(testing_support::TreeOf(RecipeFolder()), std::vector<std::string>{"robot.txt"});
}

TEST_F(CharacterEditorTest, ListedFilesComeInNameOrder) {
  fs::create_directories(RecipeFolder());
  // Written in an order that is not alphabetical, so creation order cannot give the right answer
  // by luck. Two of the names belong to races that are not loaded, which does not keep their files
  // off the list.
  for (const char* race : {"zebra", "alpha", "robot"})
    std::ofstream(RecipeFolder() / (std::string(race) + ".txt"))
        << "sculptora-avatar 1\nrace " << race << "\n";
  Tap("CharacterEditor/TopBar/BackButton");
  OpenEditor();
  EXPECT_EQ(Entries(), (std::vector<std::string>{RecipePath("alpha"), RecipePath("robot"),
                                                 RecipePath("zebra")}));
}

// ---- the figure holder follows ----------------------------------------------------------------

TEST_F(CharacterEditorTest, ASavedOrLoadedAvatarReachesTheFigureWhenItShowsThatRace) {
  EditorAvatar().SetShape("waist", 0.95f);
  Save();
  platform::Avatar* figure = AvoCharacter::Instance->_avatar.get();
  // The holder is hidden while the editor is open, but its avatar must take over the saved values
  // at once.
  EXPECT_FLOAT_EQ(figure->shape("waist"), 0.95f);
  EditorAvatar().SetShape("waist", 0.1f);
  TapEntry(0, "Load");
  EXPECT_FLOAT_EQ(EditorAvatar().shape("waist"), 0.95f);
  EXPECT_FLOAT_EQ(figure->shape("waist"), 0.95f);

  // A raw figure is left as it is.
  AvoCharacter::Instance->IsCurrentModelAreRaw = true;
  // With the flag set, the save goes through as usual but the figure must keep its 0.95 and not
  // take the 0.2.
  EditorAvatar().SetShape("waist", 0.2f);
  Save();
  EXPECT_FLOAT_EQ(figure->shape("waist"), 0.95f);
  EXPECT_TRUE(AvoCharacter::Instance->IsCurrentModelAreRaw);
}

// ---- the screen's own parts ----------------------------------------------------------------

TEST_F(CharacterEditorTest, ADragOnThePreviewTurnsTheAvatarAndResetViewPutsItBack) {
  GameObject* avatar = &EditorAvatar().gameObject();
  const platform::Quat start = avatar->transform().rotation();
  // Moves a finger 150 pixels to the right from the given point, with a frame after each phase so
  // that the movement is seen as a drag.
  auto drag = [&](platform::Vec2 from) {
    engine->input().TouchDown(2, from);
    engine->Step();
    engine->input().TouchMove(2, from + platform::Vec2(150, 0));
    engine->Step();
    engine->input().TouchUp(2, from + platform::Vec2(150, 0));
    engine->RunFrames(2);
  };
  const platform::Rect preview =
      engine->ui().FrameOf(*Find("CharacterEditor/Preview")).ScreenRect();
  // A point at 30 % of the width and half the height, away from the controls that lie on the
  // preview.
  drag({preview.x + preview.width * 0.3f, preview.y + preview.height * 0.5f});
  const float turned = platform::math::Angle(avatar->transform().rotation(), start);
  // The preview turns 0.35 degrees per pixel, so 150 pixels give 52.5 degrees.
  EXPECT_NEAR(turned, 150 * 0.35f, 1);
  // A drag that starts on a control turns nothing.
  const platform::Quat now = avatar->transform().rotation();
  // The finger moves as far as before, but where it goes down decides who gets the drag, so the
  // rotation must stay exactly the same.
  drag(engine->ui().FrameOf(*Find("CharacterEditor/Preview/ResetView")).ScreenCenter());
  drag(engine->ui().FrameOf(*Find("CharacterEditor/Controls")).ScreenCenter());
  EXPECT_EQ(avatar->transform().rotation(), now);
  Tap("CharacterEditor/Preview/ResetView");
  EXPECT_LT(platform::math::Angle(avatar->transform().rotation(), start), 0.01f);
}

TEST_F(CharacterEditorTest, TheKeyboardWalksTheAvatarOnTheStageWithTheWalkClip) {
  platform::Avatar& a = EditorAvatar();
  const platform::Vec3 start = a.transform().position();
  // The key stays down until the release further below, so the wall is met while the avatar is
  // still being told to walk.
  engine->input().KeyDown(platform::Key::kW);
  engine->RunFor(0.1);
  EXPECT_TRUE(a.animator()->GetBool("Walk"));
  engine->RunFor(3.0);                          // far longer than the stage is wide
  EXPECT_FALSE(a.animator()->GetBool("Walk"));  // against the wall, not moving
  const platform::Vec3 at = a.transform().position();
  EXPECT_GT(glm::distance(at, start), 1.0f);
  // Height is left out: this is the horizontal distance from the world's origin, where the stage
  // is centred.
  EXPECT_LT(glm::length(platform::Vec2(at.x, at.z)), 2.2f);  // the walls keep it on the stage
  EXPECT_NEAR(at.y, start.y, 0.05f);
  engine->input().KeyUp(platform::Key::kW);
  engine->RunFor(0.3);
  EXPECT_FALSE(a.animator()->GetBool("Walk"));
  Tap("CharacterEditor/Preview/ResetView");
  // ResetView restores the position too, not just the rotation.
  EXPECT_LT(glm::distance(a.transform().position(), start), 0.05f);
}

TEST_F(CharacterEditorTest, TypingANameDoesNotWalkTheAvatar) {
  Tap("CharacterEditor/BottomBar/NameField");
  const platform::Vec3 start = EditorAvatar().transform().position();
  // A real keyboard delivers both a key press and a typed character, so both are sent. The name
  // field has the focus and must keep the press from moving the avatar.
  engine->input().KeyDown(platform::Key::kW);
  engine->ui().TypeText("w");
  engine->RunFor(1.0);
  engine->input().KeyUp(platform::Key::kW);
  EXPECT_LT(glm::distance(EditorAvatar().transform().position(), start), 0.01f);
  EXPECT_EQ(Ui()._InputFieldFileName->text(), "w");
}

TEST_F(CharacterEditorTest, MissingButtonsAreToldInTheLogAndTheRestWorks) {
  CharacterEditorUIManager& ui = Ui();
  ui._saveBtn = nullptr;
  // Wiring the buttons again with one of them missing must log the missing one and go on with the
  // others.
  ui.InitButtons([] {});
  EXPECT_TRUE(engine.Logged(platform::LogType::Log, "_saveBtn not asigned"));
  ui._loadPanel = nullptr;
  ui.ChangeLoadPanelState();
  EXPECT_TRUE(engine.Logged(platform::LogType::Log, "_loadPanel not asigned"));
  // Called directly to check the wording and the colour of this message.
  ui.ShowErrorFileSaving("robot");
  EXPECT_EQ(Message(), "File with name robot already extist. Please input other name");
  EXPECT_EQ(MessageColour(), (platform::Color{1, 0, 0, 1}));
  Ui()._InputFieldFileName->SetText("typed");
  EXPECT_EQ(ui.GetInputedFileName(), "typed");
}

// ---- a crash while saving --------------------------------------------------------------------

// Kills a process at random moments while it saves recipes: the file is a
// whole recipe each time, the last one it reported or a later one, and the
// editor then lists the one file and no temporary one.
TEST_F(CharacterEditorTest, AProcessKilledWhileSavingLeavesAWholeRecipeEachTime) {
  fs::create_directories(RecipeFolder());
  const fs::path recipe = RecipeFolder() / "robot.txt";
  // A fixed seed gives the same series of delays on each run, though where a delay falls within a
  // save still varies.
  std::mt19937 rng(19);
  for (int attempt = 0; attempt < 25; ++attempt) {
    // The writer gets its own data folder, the shared streaming assets, and the path of the recipe
    // it keeps overwriting.
    testing_support::ChildProcess child({RECIPE_SAVE_WRITER, (engine.dataDir() / "child").string(),
                                         (engine.dataDir() / "streaming").string(),
                                         recipe.string()});
    ASSERT_TRUE(child.started());
    std::string reported;
    // Non-blocking, so a read on an empty pipe returns at once and the loops below can keep to
    // their deadlines.
    fcntl(child.output(), F_SETFL, fcntl(child.output(), F_GETFL) | O_NONBLOCK);
    char buf[4096];
    auto read_some = [&] {
      // Zero or a negative result means that nothing can be read now; the short sleep keeps the
      // loop from spinning.
      ssize_t n = read(child.output(), buf, sizeof buf);
      if (n > 0)
        reported.append(buf, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    // Once it saves (its start takes longer on a busy machine), a random
    // moment of its saving.
    ASSERT_TRUE(testing_support::WaitFor([&] {
      read_some();
      return reported.find('\n') != std::string::npos;
    }));
    // A delay of 0 to 40 ms. The output is read all the while, as a full pipe would block the
    // writer and the kill would then hit it while waiting and not while saving.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(std::uniform_int_distribution<>(0, 40000)(rng));
    while (std::chrono::steady_clock::now() < deadline) read_some();
    const int status = child.Kill();
    // Proves that the signal ended the writer; one that had quit by itself would make the rest of
    // the attempt meaningless.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    // Picks the last complete line, since the kill may cut a report short. From "7\n8\n9" the
    // newlines found are at 3 and 1, the text taken starts at 2, and the number read is 8.
    const size_t end = reported.rfind('\n');
    const size_t begin = reported.rfind('\n', end - 1);
    const int last = std::stoi(reported.substr(begin == std::string::npos ? 0 : begin + 1));
    std::string error;
    auto read_back = platform::AvatarRecipe::Parse(ReadText(recipe), error);
    ASSERT_TRUE(read_back) << "attempt " << attempt << ": " << error;
    EXPECT_EQ(read_back->race, "robot");
    const float height = read_back->shapes.at("height");
    // Both values are exact in binary floating point, so they can be compared with ==. Anything
    // else would mean a mixed or damaged file.
    EXPECT_TRUE(height == 0.25f || height == 0.75f) << height;
    // The last save reported or a later one (reports still in the pipe at
    // the kill), never an earlier one; rounds count modulo 1000.
    const int round = static_cast<int>(std::lround(read_back->shapes.at("waist") * 1000));
    // The distance forward on a ring of 1000. With 998 reported and 2 in the file it is 4, a later
    // save; with 5 reported and 4 in the file it is 999, an earlier one, and the check fails.
    EXPECT_LT((round - last % 1000 + 1000) % 1000, 500) << round << " after " << last;
  }
  // The kills may have left temporary files behind; reopening the editor makes the list and clears
  // them away.
  Tap("CharacterEditor/TopBar/BackButton");
  OpenEditor();
  EXPECT_EQ(Entries(), std::vector<std::string>{RecipePath("robot")});
  EXPECT_EQ(testing_support::TreeOf(RecipeFolder()), std::vector<std::string>{"robot.txt"});
}

}  // namespace
