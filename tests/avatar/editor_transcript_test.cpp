// Runs of the app through the UI driver against the local shop, as a tester
// would drive it, written out as transcripts (build folder,
// editor-transcripts/): from the menu's editor button into the avatar
// editor, a race fetched and back, a body slider dragged, a colour picked,
// "Save", the message and the entry; back in the menu the figure holder shows
// the saved avatar; in the editor again the entry's "Load" and "Delete". And
// in the viewer with the meadow, the stick held to the right for 2 s.
#include <gtest/gtest.h>

#include <fstream>

#include "avatar/avo_character.h"
#include "menus/menu_fixture.h"
#include "menus/ui_manager.h"
#include "platform/avatar/avatar.h"
#include "platform/physics/rigidbody.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Drives the app through the text commands of its UI driver and collects commands, answers and
// notes as one text. A test sets the name first, as the file is called after it.
class Transcript : public testing_support::MenuTest {
 protected:
  // Written on destruction, so the transcript also exists when an assertion has ended the test
  // early. The folder is relative to the working directory.
  ~Transcript() override {
    fs::create_directories("editor-transcripts");
    std::ofstream(std::string("editor-transcripts/") + name + ".txt") << text;
  }

  // Sends one command; keeps it and its answer (cut to what matters).
  Json Send(const Json& command, const std::function<void(Json&)>& trim = {}) {
    const std::string line = command.dump();
    Json answer = Json::parse(driver->Handle(line));
    EXPECT_TRUE(answer["ok"]) << line << " -> " << answer.dump();
    // The trimming is done on a copy, so the transcript gets the short form while the caller can
    // still search the full answer.
    Json shown = answer;
    if (trim) trim(shown);
    std::string said = shown.dump();
    // Replaces the data folder's path, which can differ between runs, with a fixed mark. The loop
    // ends because the mark does not contain the path.
    for (size_t at; (at = said.find(engine.dataDir().string())) != std::string::npos;)
      said.replace(at, engine.dataDir().string().size(), "<data>");
    text += "> " + line + "\n< " + said + "\n";
    return answer;
  }
  void Note(const std::string& what) { text += "# " + what + "\n"; }
  Json TapOn(const std::string& path) {
    Json answer = Send({{"cmd", "tap"}, {"path", path}});
    // The driver reports which element the tap really hit, so one covered by another is noticed
    // here.
    EXPECT_EQ(answer["hit"], path) << "the tap landed on something else";
    return answer;
  }

  // The node at `path` (names from a root) in a dump, or null.
  static Json NodeAt(const Json& dump, const std::string& path) {
    // Goes down one level per part of the path. For "Viewer/WalkControls" the parts start at 0 and
    // 7; after the last one the start is 20, past the length of 19, and the loop ends.
    Json level = dump["objects"], found;
    size_t from = 0;
    while (from <= path.size()) {
      const size_t slash = std::min(path.find('/', from), path.size());
      const std::string part = path.substr(from, slash - from);
      found = Json();
      for (const Json& node : level)
        if (node.is_object() && node["name"] == part) found = node;
      // A part that is not found ends the search with null. Among siblings of the same name the
      // last one counts, since the loop above does not stop at a match.
      if (found.is_null()) return found;
      level = found.contains("children") ? found["children"] : Json::array();
      from = slash + 1;
    }
    return found;
  }
  // A dump cut to the named nodes, each without its children but their
  // names.
  static std::function<void(Json&)> Only(std::vector<std::string> paths) {
    // The paths are captured by value because the returned function outlives this call.
    return [paths](Json& dump) {
      Json kept = Json::object();
      for (const std::string& p : paths) {
        Json node = NodeAt(dump, p);
        if (node.is_object() && node.contains("children")) {
          Json names = Json::array();
          // A child may be given as an object or as a plain value; a plain value is kept as it is.
          for (const Json& c : node["children"]) names.push_back(c.is_object() ? c["name"] : c);
          node["children"] = names;
        }
        if (node.is_object()) node.erase("components");
        // A node that is missing is kept as null, so the transcript shows that it was not there.
        kept[p] = node;
      }
      dump = Json{{"ok", dump["ok"]}, {"scene", dump["scene"]}, {"nodes", kept}};
    };
  }
  Json Dump(std::vector<std::string> paths) { return Send({{"cmd", "dump"}}, Only(paths)); }
  // The centre of a node's rectangle in a dump, in driver coordinates.
  static std::pair<double, double> Centre(const Json& dump, const std::string& path) {
    // A rect is x, y, width and height: [100, 50, 200, 40] has its centre at (200, 70). Without a
    // rect the test is marked as failed and (0, 0) is returned, since ASSERT cannot be used in a
    // function that returns a value.
    Json node = NodeAt(dump, path);
    EXPECT_TRUE(node.is_object() && node.contains("rect")) << path;
    if (!node.is_object() || !node.contains("rect")) return {0, 0};
    const Json& r = node["rect"];
    return {r[0].get<double>() + r[2].get<double>() / 2,
            r[1].get<double>() + r[3].get<double>() / 2};
  }
  // Two frames follow each phase, so the UI has handled it before the next one is sent.
  void Touch(const char* phase, double x, double y) {
    Send({{"cmd", "touch"}, {"finger", 0}, {"phase", phase}, {"x", x}, {"y", y}});
    Send({{"cmd", "frames"}, {"count", 2}});
  }
  // Into the editor by the avatar's button of the menu.
  void OpenEditor() {
    TapOn("MainMenu/CharacterUi/ButtonForAvaModel");
    Json w = Send({{"cmd", "wait"}, {"seconds", 1.0}});
    EXPECT_EQ(w["scene"], "CharacterEditor");
  }
  platform::Avatar& EditorAvatar() {
    return *driver->FindByPath("EditorAvatar")->GetComponent<platform::Avatar>();
  }

  std::string name, text;
};

class EditorTranscript : public Transcript {};

TEST_F(EditorTranscript, RaceSliderColourSaveTheMenusFigureLoadDelete) {
  name = "editor-race-slider-colour-save-load-delete";
  // The sign-in is stored before the start, so the app finds it there and the run needs no sign-in
  // steps.
  StoreSignIn(Account("developer1"));
  ColdStart();
  // Taken from the holder and not fixed, so the run works with whichever of the two races is shown
  // first.
  const std::string race = sculptora::AvoCharacter::Instance->_avatar->activeRace();
  ASSERT_FALSE(race.empty());
  const std::string other = race == "robot" ? "humanfemale" : "robot";
  Note("In the menu after developer1's sign-in (stored); the figure holder shows the avatar \"" +
       race + "\".");
  Dump({"AvoCharacter/Avatar/" + race});
  OpenEditor();
  Note("The preview is the holder's avatar; the holder is hidden while the editor is open.");
  Dump({"EditorAvatar", "AvoCharacter",
        "CharacterEditor/Controls/Edits/Content/Shape_height/Slider"});

  Note(
      "Another race of the picker (one not here yet is fetched from the shop under the download "
      "overlay).");
  TapOn("CharacterEditor/Controls/Races/List/Race_" + other);
  // The overlay going away marks the end of the fetch; for a race that is already here it is not
  // active and the wait can end at once.
  Send({{"cmd", "until"}, {"path", "LoadingCanvas/LoadingImageResources"}, {"active", false}});
  Send({{"cmd", "frames"}, {"count", 2}});
  EXPECT_EQ(EditorAvatar().activeRace(), other);
  Dump({"EditorAvatar"});
  Note("And back to the first race.");
  TapOn("CharacterEditor/Controls/Races/List/Race_" + race);
  Send({{"cmd", "frames"}, {"count", 2}});
  EXPECT_EQ(EditorAvatar().activeRace(), race);

  Note("The height slider dragged from its middle to the right: the avatar grows.");
  const std::string slider = "CharacterEditor/Controls/Edits/Content/Shape_height/Slider";
  // The dump returned is the full one, so both the slider's place and the avatar's scale can be
  // read from it later.
  Json before = Send({{"cmd", "dump"}}, Only({slider, "EditorAvatar/" + race}));
  auto [x, y] = Centre(before, slider);
  Touch("down", x, y);
  // Coordinates are the driver's; 150 to the right of the slider's middle must take the value from
  // the middle to above 0.6.
  Touch("move", x + 150, y);
  Touch("up", x + 150, y);
  Json after = Send({{"cmd", "dump"}}, Only({slider, "EditorAvatar/" + race}));
  const float height = EditorAvatar().shape("height");
  EXPECT_GT(height, 0.6f);
  // The height shape is also checked on the race's object, whose vertical scale must have grown,
  // so a value that is stored but not applied would fail.
  EXPECT_GT(NodeAt(after, "EditorAvatar/" + race)["scale"][1].get<double>(),
            NodeAt(before, "EditorAvatar/" + race)["scale"][1].get<double>());

  Note("The controls scrolled up by a drag to the colours; a hair swatch.");
  const std::string swatch = "CharacterEditor/Controls/Edits/Content/Colour_hair/Swatches/Swatch2";
  // At most four drags, so a list that does not scroll makes the tap below fail and does not hang
  // the test.
  for (int drag = 0; drag < 4; ++drag) {
    Json where = Send({{"cmd", "dump"}}, Only({swatch, "CharacterEditor/Controls/Edits"}));
    const Json view = NodeAt(where, "CharacterEditor/Controls/Edits")["rect"];
    // Driver y grows downwards, so view[1] + view[3] is the lower edge of the visible area. With a
    // top of 1000 and a height of 500, the swatch's centre must lie above 1440; the margin of 60
    // keeps it from being cut off.
    if (Centre(where, swatch).second < view[1].get<double>() + view[3].get<double>() - 60) break;
    Touch("down", x, y);
    Touch("move", x, y - 200);
    Touch("move", x, y - 500);
    Touch("up", x, y - 500);
  }
  TapOn(swatch);
  Dump({swatch});
  // Remembered for the comparison with the menu's figure after the editor has closed.
  const platform::Color hair = EditorAvatar().recipe().colours.at("hair");

  Note("Save: the message line, the name field emptied, one entry.");
  Send({{"cmd", "type"}, {"path", "CharacterEditor/BottomBar/NameField"}, {"text", "Mine"}});
  TapOn("CharacterEditor/BottomBar/SaveButton");
  Dump({"CharacterEditor/BottomBar/Message", "CharacterEditor/BottomBar/NameField/Text"});
  EXPECT_EQ(sculptora::AvoCharacter::Instance->_avatar->shape("height"), height)
      << "the holder, showing this race, took the saved recipe";
  TapOn("CharacterEditor/BottomBar/LoadButton");
  Dump({"CharacterEditor/LoadPanel/Entries/Content", "CharacterEditor/LoadPanel/Empty"});
  // Cuts the log to the lines that mention the recipe folder; the rest would bury the save's own
  // line.
  Send({{"cmd", "log"}}, [](Json& j) {
    Json kept = Json::array();
    for (auto& l : j["lines"])
      if (l["text"].get<std::string>().find("CharacterRecipes") != std::string::npos)
        kept.push_back(l);
    j["lines"] = kept;
  });
  Note("The message line empties 1.5 s after the save.");
  Send({{"cmd", "wait"}, {"seconds", 1.6}});
  Dump({"CharacterEditor/BottomBar/Message"});

  Note("Back: the menu, and the figure holder shows the saved avatar, taller.");
  TapOn("CharacterEditor/TopBar/BackButton");
  Send({{"cmd", "wait"}, {"seconds", 1.0}});
  Dump({"AvoCharacter/Avatar/" + race});
  EXPECT_EQ(sculptora::AvoCharacter::Instance->_avatar->shape("height"), height);
  EXPECT_EQ(sculptora::AvoCharacter::Instance->_avatar->recipe().colours.at("hair"), hair);

  Note(
      "In the editor again (the list made from the recipe folder): a press near the slider's "
      "left end makes the avatar small, then \"Load\" brings the saved one back.");
  OpenEditor();
  // The slider is measured again because the editor was opened anew and its controls are no longer
  // scrolled.
  Json shown = Send({{"cmd", "dump"}}, Only({slider, "EditorAvatar/" + race}));
  auto [sx, sy] = Centre(shown, slider);
  // A press without a drag is enough to set the slider to the place that was touched.
  Touch("down", sx - 400, sy);
  Touch("up", sx - 400, sy);
  EXPECT_LT(EditorAvatar().shape("height"), 0.2f);
  Dump({slider, "EditorAvatar/" + race});
  TapOn("CharacterEditor/BottomBar/LoadButton");
  // The list was just opened and needs a frame to be laid out before an entry can be tapped.
  Send({{"cmd", "frames"}, {"count", 1}});
  Dump({"CharacterEditor/LoadPanel/Entries/Content"});
  // One file in the folder means one entry in the remade list, so its name alone identifies it.
  const std::string entry = "CharacterEditor/LoadPanel/Entries/Content/SavedAvatar";
  TapOn(entry + "/Load");
  EXPECT_FLOAT_EQ(EditorAvatar().shape("height"), height);
  Dump({"EditorAvatar/" + race});
  Note("\"Delete\": the entry and the file go; the list says it is empty.");
  TapOn(entry + "/Delete");
  Send({{"cmd", "frames"}, {"count", 1}});
  Dump({"CharacterEditor/LoadPanel/Entries/Content", "CharacterEditor/LoadPanel/Empty"});
  // Checked on disk, as the entry going from the list would not prove that the file went too.
  EXPECT_FALSE(fs::exists(engine.dataDir() / "data" / "CharacterRecipes" / (race + ".txt")));
}

}  // namespace

namespace {

class ViewerWalkTranscript : public Transcript {};

TEST_F(ViewerWalkTranscript, TheStickHeldRightForTwoSecondsWalksAboutNineUnitsAlongX) {
  name = "viewer-meadow-stick-right";
  StoreSignIn(Account("developer1"));
  ColdStart();
  Note("The meadow chosen in the menu's scenery list, then the 3D view.");
  TapOn("MainMenu/CharacterUi/Dock/BackGround");
  TapOn("MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/Environment meadow");
  // Choosing the scenery may start a download, so the run waits up to 30 s for it to finish before
  // the 3D view is opened.
  Send({{"cmd", "until_idle"}, {"seconds", 30}});
  TapOn("MainMenu/CharacterUi/Dock/ViewerButton");
  Send({{"cmd", "wait"}, {"seconds", 1.0}});
  Send({{"cmd", "until_idle"}, {"seconds", 30}});
  Note("The walker's body is there after 1.5 s; the figure stands on the meadow.");
  Send({{"cmd", "wait"}, {"seconds", 2.0}});
  // The stick moves the figure through this body, so the test stops here if it has not been added
  // yet.
  ASSERT_TRUE(sculptora::AvoCharacter::Instance->gameObject().GetComponent<platform::Rigidbody>());
  Json start = Send({{"cmd", "dump"}}, Only({"AvoCharacter", "Viewer/WalkControls"}));
  // The start is measured before the finger goes down, so dx and dz hold the walk alone and not
  // the place where the figure was put.
  const Json from = NodeAt(start, "AvoCharacter")["position"];
  auto [x, y] = Centre(start, "Viewer/WalkControls");
  Note("A finger on the stick, pushed to its right edge and held for 2 s.");
  Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "down"}, {"x", x}, {"y", y}});
  // The offset of 140 from the centre pushes the stick to its right edge, for full speed along +x.
  Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "move"}, {"x", x + 140}, {"y", y}});
  Send({{"cmd", "frames"}, {"count", 2}});
  Send({{"cmd", "dump"}}, Only({"Viewer/WalkControls"}));
  Send({{"cmd", "wait"}, {"seconds", 2.0}});
  Json held = Send({{"cmd", "dump"}}, Only({"AvoCharacter"}));
  const Json at = NodeAt(held, "AvoCharacter")["position"];
  const double dx = at[0].get<double>() - from[0].get<double>();
  const double dz = at[2].get<double>() - from[2].get<double>();
  Note("It walked " + std::to_string(dx) + " units along +x (and " + std::to_string(dz) +
       " along z), facing +x.");
  // Nine units in about two seconds is some 4.5 units a second. The tolerance of 0.6 takes in the
  // two extra frames and the start of the walk.
  EXPECT_NEAR(dx, 9.0, 0.6);
  EXPECT_NEAR(dz, 0.0, 0.2);
  // The second rotation value is the turn about the vertical axis in degrees; 90 means facing +x.
  EXPECT_NEAR(NodeAt(held, "AvoCharacter")["rotation"][1].get<double>(), 90.0, 1.0);
  Note("The finger lifted: the figure stops where it is.");
  Send({{"cmd", "touch"}, {"finger", 0}, {"phase", "up"}, {"x", x + 140}, {"y", y}});
  Send({{"cmd", "frames"}, {"count", 2}});
  Json stopped = Send({{"cmd", "dump"}}, Only({"AvoCharacter", "Viewer/WalkControls"}));
  Send({{"cmd", "wait"}, {"seconds", 1.0}});
  Json later = Send({{"cmd", "dump"}}, Only({"AvoCharacter"}));
  const Json a = NodeAt(stopped, "AvoCharacter")["position"];
  const Json b = NodeAt(later, "AvoCharacter")["position"];
  // A figure still walking would be about 4.5 units further after this second, far outside the
  // 0.05 allowed.
  EXPECT_NEAR(b[0].get<double>(), a[0].get<double>(), 0.05);
  EXPECT_NEAR(b[2].get<double>(), a[2].get<double>(), 0.05);
}

}  // namespace
