// The sample content tool: the same bytes on every run, and content that
// looks like what a studio delivers.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "charted_obj.h"
#include "figure.h"
#include "game_sprites.h"
#include "obj_fixtures.h"
#include "platform/core/files.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/resource/mesh.h"
#include "test_support.h"
#include "ui_sprites.h"

namespace fs = std::filesystem;

namespace {

// Keys are paths relative to root, so trees written to different folders can be compared name by
// name. Only regular files are listed; an empty folder leaves no entry.
std::map<std::string, platform::Bytes> ReadTree(const fs::path& root) {
  std::map<std::string, platform::Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = *platform::ReadFileBytes(e.path());
  return files;
}

TEST(MakeContent, TwoRunsWriteTheSameBytes) {
  testing_support::TempDir dir;
  for (const char* run : {"a", "b"}) {
    std::string command = std::string(SCULPTORA_MAKE_CONTENT) + " " + (dir.path() / run).string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  auto a = ReadTree(dir.path() / "a"), b = ReadTree(dir.path() / "b");
  // Needed before the loop, which walks only the names in a: a file found only in b would
  // otherwise go unnoticed.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) EXPECT_TRUE(b[name] == bytes) << name;
}

TEST(MakeContent, TheBuiltContentHoldsFiguresEnvironmentsAndCatalogues) {
  const fs::path root = SCULPTORA_CONTENT_DIR;
  for (const char* figure : {"anna", "ben", "clara"}) {
    auto obj = platform::ReadFileBytes(root / "figures" / (std::string(figure) + ".obj"));
    ASSERT_TRUE(obj) << figure;
    platform::ObjModel m = platform::ReadObj(reinterpret_cast<const char*>(obj->data()), obj->size());
    ASSERT_TRUE(m.ok()) << m.error;
    EXPECT_GT(m.groups[0].mesh->triangleCount(), 15000u) << figure;
    auto jpg = platform::ReadFileBytes(root / "figures" / (std::string(figure) + ".jpg"));
    // The texture has to decode, not merely exist; for the preview below, existence is enough.
    ASSERT_TRUE(jpg && platform::DecodeImage(*jpg).texture) << figure;
    EXPECT_TRUE(fs::exists(root / "previews" / (std::string(figure) + ".jpg")));
  }
  testing_support::TestEngine engine;
  // Gathered over both environments with |=, so one of them having a terrain is enough. The same
  // pattern is used for raw figures in the catalogues below.
  bool terrain = false;
  for (const char* env : {"studio", "meadow"}) {
    auto glb = platform::ReadFileBytes(root / "environments" / "AndroidAssetBundles" / (std::string(env) + ".glb"));
    ASSERT_TRUE(glb) << env;
    std::string error;
    auto package = platform::AssetPackage::Parse(*glb, error);
    ASSERT_TRUE(package) << error;
    // Parsing alone would not show that the package is usable, so its "Model" object is also built
    // in a live engine, and the terrain is looked for in the result.
    auto model = package->LoadObject(*engine, "Model", error);
    ASSERT_TRUE(model) << error;
    terrain |= model->root().GetComponentInChildren<platform::Terrain>(true) != nullptr;
  }
  EXPECT_TRUE(terrain);
  for (const char* catalogue : {"anonymous", "guest", "developer1", "developer2"}) {
    auto text = platform::ReadFileBytes(root / "catalogues" / (std::string(catalogue) + ".json"));
    ASSERT_TRUE(text) << catalogue;
    auto doc = nlohmann::json::parse(text->begin(), text->end());
    const auto& figures = doc["personModels"];
    // The order matters here: the first entry must be a figure with is_raw 0, while a raw one may
    // stand anywhere after it.
    EXPECT_EQ(figures[0]["is_raw"], 0) << catalogue;  // an avatar figure first
    bool raw = false;
    for (const auto& f : figures) raw |= f["is_raw"] != 0;
    EXPECT_TRUE(raw) << catalogue;
    EXPECT_EQ(doc["environmentModels"].size(), 2u);
  }
}

// What one run of the tool left behind: its exit code, or -1 if it did not exit normally, and the
// full text of both output streams.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the tool with `args` in the folder `cwd`, its output kept beside it.
ToolRun RunTool(const std::string& args, const fs::path& cwd, const fs::path& logs) {
  // The folders and the tool's path are quoted, but args is not, so that the shell splits "--large
  // out extra" into three arguments and an empty string into none. Changing to cwd first makes a
  // relative output folder land there, where the tests look for it. The logs need a folder other
  // than cwd, or the captured output itself would make cwd look written to.
  const std::string command = "cd '" + cwd.string() + "' && '" SCULPTORA_MAKE_CONTENT "' " + args + " >'" +
                              (logs / "out").string() + "' 2>'" + (logs / "err").string() + "'";
  const int status = std::system(command.c_str());
  auto read = [](const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  // std::system returns a wait status and not the exit code, so it has to be unpacked: a tool that
  // exits with 2 gives 2 here, and one ended by a signal gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(logs / "out"), read(logs / "err")};
}

// A default-made directory_iterator is the end iterator, so a folder whose first position equals
// it has no entries.
bool IsEmpty(const fs::path& dir) { return fs::directory_iterator(dir) == fs::directory_iterator(); }

// The app's screens and the game draw their pictures into one folder: a
// name that both use is drawn twice and the later picture replaces the
// first on every screen that shows it.
TEST(MakeContent, TheAppsAndTheGamesPicturesNeverShareAName) {
  testing_support::TempDir dir;
  ASSERT_TRUE(content::MakeUiSprites(dir.path() / "app"));
  ASSERT_TRUE(content::MakeGameSprites(dir.path() / "game"));
  auto app = ReadTree(dir.path() / "app");
  auto game = ReadTree(dir.path() / "game");
  // Both sets must hold something, or the comparison below would pass without having compared a
  // single name.
  ASSERT_FALSE(app.empty());
  ASSERT_FALSE(game.empty());
  // One direction is enough, since a shared name is found from either side.
  for (const auto& [name, bytes] : game) EXPECT_FALSE(app.count(name)) << name << " is drawn by both";
}

TEST(MakeContent, HelpPrintsTheUsageAndWritesNothing) {
  testing_support::TempDir cwd, logs;
  // The last form shows that help wins over the checks on the command line: --large without an
  // output folder is refused with status 2 in the next test, but here it ends with 0.
  for (const char* help : {"--help", "-h", "--large --help"}) {
    ToolRun run = RunTool(help, cwd.path(), logs.path());
    EXPECT_EQ(run.status, 0) << help;
    // rfind with position 0 can only match at the very start, so this means "begins with" and does
    // not search the rest of the text.
    EXPECT_EQ(run.out.rfind("usage: sculptora-make-content [OPTION] OUT_DIR\n", 0), 0u) << help;
    EXPECT_NE(run.out.find("--large-seams"), std::string::npos);
    EXPECT_TRUE(IsEmpty(cwd.path())) << help;
  }
}

TEST(MakeContent, CommandLinesItCannotFollowAreRefusedWithStatusTwoAndNothingWritten) {
  testing_support::TempDir cwd, logs;
  const std::pair<std::string, std::string> cases[] = {
      {"--bogus out", "sculptora-make-content: unknown option --bogus"},
      {"-x out", "sculptora-make-content: unknown option -x"},
      {"out --bogus", "sculptora-make-content: unknown option --bogus"},
      {"", "sculptora-make-content: no output folder given"},
      {"--large", "sculptora-make-content: no output folder given"},
      {"--large out extra", "sculptora-make-content: give one output folder, not 2"},
      {"--large --app-assets out", "sculptora-make-content: choose one of --large and --app-assets"},
  };
  for (const auto& [args, reason] : cases) {
    ToolRun run = RunTool(args, cwd.path(), logs.path());
    EXPECT_EQ(run.status, 2) << args;
    // The added line break makes the reason the whole first line: "give one output folder, not 2"
    // would not match a message that goes on after the 2.
    EXPECT_EQ(run.err.rfind(reason + "\n", 0), 0u) << args << ": " << run.err;
    EXPECT_NE(run.err.find("usage: sculptora-make-content"), std::string::npos) << args;
    // A refusal writes its usage text to standard error and leaves standard output empty, the
    // opposite of --help, which prints it to standard output.
    EXPECT_TRUE(run.out.empty()) << args;
    EXPECT_TRUE(IsEmpty(cwd.path())) << args;
  }
}

TEST(MakeContent, AFolderThatStartsWithADashFollowsTwoDashes) {
  testing_support::TempDir cwd, logs;
  // After the bare "--" nothing is read as an option any more, so "-assets" is taken as the
  // folder, whereas "-x" without it is refused above.
  ToolRun run = RunTool("--app-assets -- -assets", cwd.path(), logs.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(cwd.path() / "-assets" / "sprites" / "button.png"));
}

// The charted figure is the plain figure's surface, written with UV charts:
// the same triangles, but corners whose three indices differ.
TEST(MakeContent, AChartedFigureHasTheSameSurfaceWithSeams) {
  content::FigureStyle style;
  style.name = "charted";
  style.texture_size = 16;
  content::Figure figure = content::BuildFigure(style);
  const std::string plain = content::WriteObj(*figure.mesh, "charted.mtl", "scan");
  const std::string charted = content::WriteChartedObj(*figure.mesh, "charted.mtl", "scan", 16);
  platform::ObjModel a = platform::ReadObj(plain.data(), plain.size());
  platform::ObjModel b = platform::ReadObj(charted.data(), charted.size());
  ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
  EXPECT_TRUE(b.warnings.empty());
  EXPECT_EQ(obj_fixtures::Soup(a), obj_fixtures::Soup(b));
  // Counts the lines that begin with start. The first search has no line break in front, so that a
  // match at the very beginning of the text counts; later ones require it. For "v 1", a line break
  // and "v 2", the hits are at 0 and 3, which gives 2.
  auto count = [](const std::string& text, const char* start) {
    size_t n = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(std::string("\n") + start, at + 1)) ++n;
    return n;
  };
  // Asks for over 5% more texture points than positions: with 1000 positions, there must be more
  // than 1050. Multiplying before dividing keeps the whole-number arithmetic from rounding the
  // factor down to 1.
  EXPECT_GT(count(charted, "vt "), count(charted, "v ") * 21 / 20);  // chart borders repeat their points
  EXPECT_GT(b.groups[0].mesh->positions.size(), a.groups[0].mesh->positions.size());
  // Corners such as 12/40/7 (the last face's first one).
  const size_t face = charted.rfind("\nf ");
  ASSERT_NE(face, std::string::npos);
  // Cuts out the first corner of the last face. face points at the line break, so face + 3 skips
  // it and the "f "; the length runs up to the next space. If face is 0 and the space is at 10,
  // seven characters are taken: "12/40/7".
  std::istringstream corner(charted.substr(face + 3, charted.find(' ', face + 3) - face - 3));
  int v = 0, t = 0, n = 0;
  char slash;
  corner >> v >> slash >> t >> slash >> n;
  // All three pairs are compared, as a corner such as 12/40/12 would still share one index between
  // two lists.
  EXPECT_TRUE(v != t && t != n && v != n) << v << "/" << t << "/" << n;
}

TEST(MakeContent, ScansStandOnTheHoldersOriginAndCarryTheirOrderedPrintHeights) {
  const fs::path root = SCULPTORA_CONTENT_DIR;
  for (const char* figure : {"anna", "ben", "clara"}) {
    auto obj = platform::ReadFileBytes(root / "figures" / (std::string(figure) + ".obj"));
    ASSERT_TRUE(obj) << figure;
    platform::ObjModel m =
        platform::ReadObj(reinterpret_cast<const char*>(obj->data()), obj->size());
    ASSERT_TRUE(m.ok()) << m.error;
    // The box is measured on the mesh as it is read back from the file. A centre at x = -0.39 is
    // 0.012 from the wanted place and passes the 0.03 tolerance; one at -0.36 is 0.042 away and
    // fails.
    platform::Bounds b = m.groups[0].mesh->bounds();
    // The holder seats a scan at x = 0.402: written that far to -x, it stands
    // on the holder's own origin.
    EXPECT_NEAR(b.center().x + 0.402f, 0, 0.03) << figure;
    EXPECT_NEAR(b.center().z, 0, 0.03) << figure;
    EXPECT_NEAR(b.min.y, 0, 0.02) << figure;  // the soles reach a little below
  }
  auto text = platform::ReadFileBytes(root / "catalogues" / "guest.json");
  ASSERT_TRUE(text);
  auto doc = nlohmann::json::parse(text->begin(), text->end());
  // Only entries that carry a height are collected, and the whole map is compared, so a missing
  // height, a wrong one and an extra one on another figure all fail the test.
  std::map<std::string, double> heights;
  for (const auto& f : doc["personModels"])
    if (f.contains("print_height_cm")) heights[f["name"]] = f["print_height_cm"].get<double>();
  EXPECT_EQ(heights, (std::map<std::string, double>{{"anna", 20}, {"ben", 15}}));
}

}  // namespace
