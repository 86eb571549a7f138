// Asset packages and the package cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/net/web_client.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "shop_fixture.h"
#include "test_http_server.h"
#include "test_support.h"

using platform::AssetPackage;
using platform::GameObject;
using platform::Vec3;

namespace {

// The tests save a small model as binary glTF, parse it back and compare what an instance of it
// holds, then hand the parser damaged or hand-built bytes that it must refuse with a message. This
// fixture supplies the engine and the model for those. A second fixture downloads packages from a
// local server and tells cached from fetched ones by counting requests. The last test kills a
// helper process in mid-download and looks at what is left on disk.
class PackageTest : public ::testing::Test {
 protected:
  // The empty scene comes first, because the model and its copies are made in this engine.
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
  }
  // A small environment: a textured floor and a terrain under "Model".
  std::unique_ptr<GameObject> MakeModel() {
    // The returned pointer owns the root. Save gets it as a raw pointer, so a test keeps the model
    // in a variable until the bytes are written.
    auto root = engine->CreatePrototype("Model");
    GameObject* floor = engine->CreateObject("Floor", root.get());
    floor->transform().SetLocalPosition({1, 2, 3});
    floor->transform().SetLocalEulerAngles({0, 90, 0});
    auto* r = floor->AddComponent<platform::MeshRenderer>();
    r->mesh = std::make_shared<platform::Mesh>();
    // A unit square in the xz plane with one vertex per corner, shared by the two triangles below.
    r->mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    r->mesh->normals.assign(4, Vec3(0, 1, 0));
    r->mesh->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // One triangle per submesh, so that each material has something to cover. Both are wound to
    // face up: for 0, 2, 1 the edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0),
    // which agrees with the normals.
    r->mesh->submeshes = {{0, 2, 1}, {1, 2, 3}};
    // Materials stand in the order of the submeshes, "wood" for the first and "stone" for the
    // second, and a reader that mixed them up would swap the names checked later.
    for (int m = 0; m < 2; ++m) {
      auto material = std::make_shared<platform::Material>();
      material->name = m == 0 ? "wood" : "stone";
      material->color = {0.5f, 0.25f, 1, 1};
      material->mainTexture = std::make_shared<platform::Texture2D>(2, 2, "px");
      // Two by two pixels of four bytes make the 16.
      material->mainTexture->pixels().assign(16, 200);
      r->materials.push_back(material);
    }
    GameObject* hidden = engine->CreateObject("Hidden", root.get());
    // An inactive object has to be in the model to show that its state survives saving.
    hidden->SetActive(false);
    GameObject* ground = engine->CreateObject("Ground", root.get());
    auto* t = ground->AddComponent<platform::Terrain>();
    t->resolution = 3;
    t->size = {10, 2, 10};
    // Three rows of three, with x running fastest. The 1 at index 2 is the sample at x 2, z 0.
    // Read the other way round, the same sample would be the 0.25 at index 6.
    t->heights = {0, 0.5f, 1, 0, 0, 0, 0.25f, 0, 0};
    return root;
  }
  testing_support::TestEngine engine;
};

TEST_F(PackageTest, APackageKeepsItsObjectsMeshesMaterialsAndTerrains) {
  auto model = MakeModel();
  std::string error;
  // An empty result means that saving failed, and the reason is then in the error string.
  platform::Bytes glb = AssetPackage::Save({model.get()}, error);
  ASSERT_FALSE(glb.empty()) << error;
  auto package = AssetPackage::Parse(glb, error);
  ASSERT_TRUE(package) << error;
  // The list has the saved root alone; its children are reached through it.
  EXPECT_EQ(package->ObjectNames(), std::vector<std::string>{"Model"});
  // Loading gives a template. It has to be instantiated before the copy can be searched like a
  // scene object.
  auto tmpl = package->LoadObject(*engine, "Model", error);
  ASSERT_TRUE(tmpl) << error;
  GameObject* copy = engine->Instantiate(*tmpl);
  GameObject* floor = copy->Find("Floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_NEAR(floor->transform().localPosition().z, 3, 1e-6);
  // glTF stores rotations as quaternions, so the angle is converted there and back and gets a
  // wider tolerance than the position.
  EXPECT_NEAR(floor->transform().localEulerAngles().y, 90, 1e-3);
  auto* r = floor->GetComponent<platform::MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mesh->triangleCount(), 2u);
  ASSERT_EQ(r->materials.size(), 2u);
  // The second material is checked by name because the first alone would not show that the order
  // was kept.
  EXPECT_EQ(r->materials[1]->name, "stone");
  EXPECT_FLOAT_EQ(r->materials[0]->color.g, 0.25f);
  ASSERT_TRUE(r->materials[0]->mainTexture);
  EXPECT_EQ(r->materials[0]->mainTexture->width(), 2);
  // Find also has to reach an inactive child, or this line would dereference null.
  EXPECT_FALSE(copy->Find("Hidden")->activeSelf());
  auto* t = copy->Find("Ground")->GetComponent<platform::Terrain>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->resolution, 3);
  // The stored fraction comes back as it is: the terrain's height of 2 does not scale it.
  EXPECT_FLOAT_EQ(t->HeightAt(2, 0), 1);
  // A name the package does not hold gives no template and sets the error, while the package
  // itself parsed without trouble.
  EXPECT_FALSE(package->LoadObject(*engine, "Nothing", error));
  EXPECT_NE(error.find("no object named"), std::string::npos);
}

TEST_F(PackageTest, DamagedOrHostilePackagesAreRefused) {
  auto model = MakeModel();
  std::string error;
  platform::Bytes glb = AssetPackage::Save({model.get()}, error);
  std::vector<std::pair<std::string, platform::Bytes>> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not glTF", platform::Bytes(100, 'x')});
  // The header survives the cut, but the total length it states is now about twice what is there.
  cases.push_back({"cut in half", platform::Bytes(glb.begin(), glb.begin() + static_cast<long>(glb.size() / 2))});
  platform::Bytes flipped = glb;
  // A GLB starts with a 12-byte header and an 8-byte chunk header, so byte 20 is the first of the
  // JSON. Both headers stay as they were and 40 bytes of the text are changed.
  for (size_t i = 20; i < 60 && i < flipped.size(); ++i) flipped[i] ^= 0x5a;
  cases.push_back({"scrambled JSON", flipped});
  // A package that names a file outside itself.
  const std::string outside =
      R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../../../../etc/passwd","byteLength":10}],)"
      R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"Model"}]})";
  platform::Bytes glb_outside = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
  // Appends a number in four bytes, lowest first, as GLB stores them: 8 becomes 8, 0, 0, 0.
  auto put32 = [](platform::Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // GLB chunks are a multiple of four bytes long. The JSON is filled up with spaces, which change
  // nothing in its meaning, and this has to happen before the lengths are written.
  std::string json = outside;
  while (json.size() % 4) json.push_back(' ');
  // The total covers the 12-byte header, the 8-byte chunk header and the padded text. The chunk's
  // own length, written next, counts the text alone.
  put32(glb_outside, static_cast<uint32_t>(12 + 8 + json.size()));
  put32(glb_outside, static_cast<uint32_t>(json.size()));
  put32(glb_outside, 0x4E4F534A);
  glb_outside.insert(glb_outside.end(), json.begin(), json.end());
  cases.push_back({"an outside file", glb_outside});
  // A picture whose buffer view runs past the end of the binary chunk.
  {
    // The buffer has 8 bytes, but the view starts at 4 and claims 4000, so it would end at 4004.
    std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":4,"byteLength":4000}],)"
        R"("images":[{"bufferView":0,"mimeType":"image/png"}],)"
        R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"Model"}]})";
    while (json.size() % 4) json.push_back(' ');
    platform::Bytes b = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
    // Two chunks this time: the header, the JSON with its 8-byte chunk header, and 8 bytes of
    // binary data with another.
    put32(b, static_cast<uint32_t>(12 + 8 + json.size() + 8 + 8));
    put32(b, static_cast<uint32_t>(json.size()));
    put32(b, 0x4E4F534A);
    b.insert(b.end(), json.begin(), json.end());
    // The binary chunk is as long as the buffer says, which leaves the view as the part that does
    // not fit.
    put32(b, 8);
    put32(b, 0x004E4942);
    for (int i = 0; i < 8; ++i) b.push_back(0);
    cases.push_back({"a picture outside its buffer", b});
  }
  for (const auto& [what, bytes] : cases) {
    // A fresh string per case, so that a message from the case before cannot pass for this one's.
    std::string e;
    auto package = AssetPackage::Parse(bytes, e);
    EXPECT_FALSE(package) << what;
    EXPECT_FALSE(e.empty()) << what;
  }
}

// Node 1 has node 2 as a child and node 2 has node 1, and both are also children of the root. They
// thus have two parents and form a loop, and a plain recursive walk over them would not end.
TEST_F(PackageTest, NodesThatDoNotFormATreeAreRefused) {
  const std::string json =
      R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"name":"Model","children":[1,2]},{"name":"a","children":[2]},{"name":"b","children":[1]}]})";
  platform::Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
  std::string padded = json;
  while (padded.size() % 4) padded.push_back(' ');
  // Appends to the package itself, so the calls below must come in the order of the file's fields.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) glb.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(12 + 8 + padded.size()));
  put32(static_cast<uint32_t>(padded.size()));
  put32(0x4E4F534A);
  glb.insert(glb.end(), padded.begin(), padded.end());
  std::string error;
  EXPECT_FALSE(AssetPackage::Parse(glb, error));
  // The message has to speak of trees, which shows that the shape of the nodes was the reason and
  // not the container.
  EXPECT_NE(error.find("trees"), std::string::npos) << error;
}

TEST_F(PackageTest, APackageWhoseJsonNestsTooDeeplyIsRefusedBeforeTheGltfReaderSeesIt) {
  // Deep "extras" would be copied recursively by the glTF reader.
  std::string json = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"Model"}],)"
                     R"("extras":{"deep":)" +
                     std::string(200000, '[') + std::string(200000, ']') + "}}";
  while (json.size() % 4) json.push_back(' ');
  // The brackets are balanced and the container is well formed, which leaves the depth of 200000
  // as the thing to refuse.
  platform::Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) glb.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(12 + 8 + json.size()));
  put32(static_cast<uint32_t>(json.size()));
  put32(0x4E4F534A);
  glb.insert(glb.end(), json.begin(), json.end());
  std::string error;
  EXPECT_FALSE(AssetPackage::Parse(glb, error));
  // The whole message is compared, so a refusal for another reason would not pass.
  EXPECT_EQ(error, "damaged asset package: its JSON is nested deeper than 64 levels");
}

// Runs the shop server and gives its tests a data folder that outlives the clients they make. The
// directory is declared before the two members built from its path, and that order must stay,
// since members are initialised in the order they are declared.
class PackageCacheTest : public testing_support::RunningShop, public ::testing::Test {
 protected:
  PackageCacheTest() { log.set_stderr_enabled(false); }
  // Each call makes a new client over the same folder. It stands for another run of the program,
  // because what it knows of earlier downloads has to come from disk.
  std::unique_ptr<platform::WebClient> Client() {
    return std::make_unique<platform::WebClient>(platform::WebLimits{}, log, streaming, data);
  }
  // Asks for version 1 of the package and drives the client until the request is over, so callers
  // can look at the result at once.
  std::shared_ptr<platform::WebRequest> Fetch(platform::WebClient& client, const std::string& url) {
    auto r = client.GetAssetPackage(url, 1);
    testing_support::SendAndPoll(client, r);
    return r;
  }
  std::string StudioUrl() const {
    return shop->baseUrl() + "/content/environments/AndroidAssetBundles/studio.glb";
  }
  testing_support::TempDir dir;
  platform::Logger log;
  platform::StreamingAssets streaming{dir.path()};
  platform::DataFolder data{dir.path() / "data"};
};

TEST_F(PackageCacheTest, ALaterRunFindsTheCachedPackageWithoutARequest) {
  // The path part of StudioUrl(), under which the server counts requests.
  const std::string path = "/content/environments/AndroidAssetBundles/studio.glb";
  {
    // This client ends with the block, before the later one is made, so nothing held in its memory
    // can answer the second fetch.
    auto client = Client();
    auto r = Fetch(*client, StudioUrl());
    ASSERT_TRUE(r->succeeded()) << r->error();
    EXPECT_FALSE(r->fromCache());
    EXPECT_EQ(r->package()->ObjectNames(), std::vector<std::string>{"Model"});
  }
  EXPECT_EQ(shop->RequestCount(path), 1);
  auto later = Client();  // a new run
  auto r = Fetch(*later, StudioUrl());
  ASSERT_TRUE(r->succeeded());
  EXPECT_TRUE(r->fromCache());
  // Still one request: the server was not asked at all, not even whether the package had changed.
  EXPECT_EQ(shop->RequestCount(path), 1);
  // Another version is another entry.
  auto v2 = later->GetAssetPackage(StudioUrl(), 2);
  // The version belongs to the key, so the entry stored for version 1 does not count for version 2
  // of the same address.
  EXPECT_FALSE(later->packageCache().Has(StudioUrl(), 2));
  later->packageCache().Clear();
  EXPECT_EQ(later->packageCache().EntryCount(), 0u);
  // With the cache emptied the same client goes back to the server, and the count rises to two.
  EXPECT_FALSE(Fetch(*later, StudioUrl())->fromCache());
  EXPECT_EQ(shop->RequestCount(path), 2);
}

TEST_F(PackageCacheTest, ADamagedEntryIsFetchedAgain) {
  auto client = Client();
  ASSERT_TRUE(Fetch(*client, StudioUrl())->succeeded());
  // Goes to the cache's files directly, as damage on disk would. One package was fetched, so one
  // file is expected.
  auto entries = data.List(platform::PackageCache::kFolder, "*.glb");
  ASSERT_EQ(entries.size(), 1u);
  // One byte in the middle is inverted and the length stays the same, so a check of the size alone
  // would not notice.
  auto bytes = data.ReadAllBytes(entries[0]);
  (*bytes)[bytes->size() / 2] ^= 0xff;
  ASSERT_TRUE(data.WriteAllBytes(entries[0], *bytes));
  auto again = Fetch(*client, StudioUrl());
  ASSERT_TRUE(again->succeeded());
  // The damaged entry is treated as if it were absent: the caller gets a good package from a
  // second request and no error.
  EXPECT_FALSE(again->fromCache());
  EXPECT_EQ(shop->RequestCount("/content/environments/AndroidAssetBundles/studio.glb"), 2);
}

TEST_F(PackageCacheTest, ADownloadKilledHalfWayLeavesNothingInTheCache) {
  auto glb = platform::ReadFileBytes(std::string(SCULPTORA_CONTENT_DIR) +
                                     "/environments/AndroidAssetBundles/meadow.glb");
  ASSERT_TRUE(glb);
  testing_support::TestHttpServer slow;
  std::string body(glb->begin(), glb->end());
  slow.server().Get("/meadow.glb", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "model/gltf-binary",
                             [&body](size_t offset, size_t, httplib::DataSink& sink) {
                               // The offset is what has been sent so far. At most 4096 bytes go
                               // out every 20 ms, so 100 KiB take 25 pieces and half a second,
                               // which leaves time to kill the child in between. The last piece is
                               // whatever remains.
                               size_t n = std::min<size_t>(4096, body.size() - offset);
                               sink.write(body.data() + offset, n);
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return true;
                             });
  });
  slow.Start();
  // A folder of its own, so that what is found there afterwards was written by the child.
  std::string cache_dir = (dir.path() / "killed").string();
  // The download runs in another process because it has to end abruptly, without destructors or
  // clean-up. The arguments are the folder and the address.
  testing_support::ChildProcess child({PACKAGE_DOWNLOAD_HELPER, cache_dir, slow.Url("/meadow.glb")});
  ASSERT_TRUE(child.started());
  char buf[64] = {};
  // Waits until the child prints. Nothing is read if it exits without printing, and the check then
  // fails. One byte less than the buffer is asked for, so the text stays terminated.
  ASSERT_GT(read(child.output(), buf, sizeof buf - 1), 0);  // "started": bytes are arriving
  EXPECT_EQ(std::string(buf).rfind("started", 0), 0u);
  child.Kill();

  platform::DataFolder killed{cache_dir};
  // A new cache is opened on the folder the child left, as the next run would do.
  platform::PackageCache cache(killed, log);
  EXPECT_FALSE(cache.Has(slow.Url("/meadow.glb"), 1));
  // The pattern takes files of any name, so a part-written one under a temporary name would show
  // up as well.
  EXPECT_TRUE(killed.List(platform::PackageCache::kFolder, "*").empty());
}

}  // namespace
