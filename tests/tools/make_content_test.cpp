// The sample content tool: the same bytes on every run, and content that
// looks like what a studio delivers.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"
#include "platform/resource/mesh.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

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
    ASSERT_TRUE(jpg && platform::DecodeImage(*jpg).texture) << figure;
    EXPECT_TRUE(fs::exists(root / "previews" / (std::string(figure) + ".jpg")));
  }
  testing_support::TestEngine engine;
  bool terrain = false;
  for (const char* env : {"studio", "meadow"}) {
    auto glb = platform::ReadFileBytes(root / "environments" / "AndroidAssetBundles" / (std::string(env) + ".glb"));
    ASSERT_TRUE(glb) << env;
    std::string error;
    auto package = platform::AssetPackage::Parse(*glb, error);
    ASSERT_TRUE(package) << error;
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
    EXPECT_EQ(figures[0]["is_raw"], 0) << catalogue;  // an avatar figure first
    bool raw = false;
    for (const auto& f : figures) raw |= f["is_raw"] != 0;
    EXPECT_TRUE(raw) << catalogue;
    EXPECT_EQ(doc["environmentModels"].size(), 2u);
  }
}

}  // namespace
