// The link viewer: a typed package address loads its "Model" in front of
// the orbit camera, against the real shop server; and the whole viewer as
// `sculptora --link-viewer` driven from JSON lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "content/web_gl_controller.h"
#include "platform/animation/animator.h"
#include "content_fixture.h"
#include "platform/avatar/orbit_camera.h"
#include "platform/net/package_cache.h"
#include "platform/net/resumable_download.h"
#include "platform/net/web_client.h"
#include "platform/resource/mesh.h"
#include "platform/ui/widgets.h"
#include "scenes/scenes.h"
#include "test_http_server.h"
#include "tools/content/fuzz_seeds.h"

using sculptora::WebGlController;

namespace {

class LinkViewerTest : public testing_support::ContentTest {
 protected:
  // The step after loading lets the viewer's start run, so a test finds the scene in the state a
  // user would first see.
  void Open() {
    engine->scenes().LoadSceneNow(sculptora::scenes::kLinkViewerScene);
    engine->Step();
    viewer = engine->scenes().FindFirst<WebGlController>();
    camera = engine->scenes().FindFirst<platform::OrbitCamera>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(camera, nullptr);
  }
  // Goes through the field and the button as a user would. The click shows the loading panel at
  // once, while the load itself goes on in later frames.
  void LoadLink(const std::string& link) {
    viewer->AssetBundleLink->SetText(link);
    viewer->ButttonLoading->Click();
  }
  bool PanelShown() { return viewer->PanelLoading->activeSelf(); }
  // Waits for a failed load as well as a good one, so the callers check the outcome themselves. It
  // relies on the click having already shown the panel; otherwise it could return before the load
  // began.
  void RunUntilLoaded() { ASSERT_TRUE(RunUntil([&] { return !PanelShown() && viewer->taskCount() == 0; })); }

  // Both belong to the loaded scene and are null until Open() has run.
  WebGlController* viewer = nullptr;
  platform::OrbitCamera* camera = nullptr;
};

TEST_F(LinkViewerTest, ThePackageCacheIsEmptyWhenTheViewerStartsAndWhenTheAppQuits) {
  const std::string url = ContentUrl("figures/anna.glb");
  auto bytes = platform::ReadFileBytes(ContentFile("figures/anna.glb"));
  // Fills the cache and leaves a partial file before the viewer exists, so that the viewer's start
  // has both to clear.
  ASSERT_TRUE(engine->web().packageCache().Store(url, 1, *bytes));
  engine->data().WriteAllText(platform::ResumableDownload::PartialName(url) + ".part", "half");
  Open();
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 0u);
  EXPECT_TRUE(engine->data().List(platform::PackageCache::kPartialFolder, "*").empty());

  // Stored again after the start has cleared the cache, so that the empty cache below can only be
  // the work of quitting.
  ASSERT_TRUE(engine->web().packageCache().Store(url, 1, *bytes));
  engine->Shutdown();
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 0u);
}

TEST_F(LinkViewerTest, AnEmptyFieldDoesNothing) {
  Open();
  viewer->ButttonLoading->Click();
  // A few frames give a load that was wrongly begun time to show itself as a task, a panel or a
  // request.
  engine->RunFrames(5);
  EXPECT_EQ(viewer->taskCount(), 0u);
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(camera->target);
  EXPECT_TRUE(shop->content().Seen().empty());
}

TEST_F(LinkViewerTest, ALinkShowsItsModelAtTheOriginInFrontOfTheOrbitCamera) {
  Open();
  // Moved away from its usual value, so the check further down shows that loading sets the
  // distance again.
  camera->distance = 3;
  LoadLink(ContentUrl("figures/anna.glb"));
  EXPECT_TRUE(PanelShown());
  RunUntilLoaded();
  ASSERT_TRUE(camera->target);
  EXPECT_EQ(camera->target->name(), "Model");
  EXPECT_EQ(camera->target->transform().position(), platform::Vec3(0, 0, 0));
  EXPECT_NE(camera->target->GetComponentInChildren<platform::MeshRenderer>(), nullptr);
  EXPECT_FLOAT_EQ(camera->distance, WebGlController::kCameraDistance);
  EXPECT_EQ(viewer->ErrorText->text, "");
  EXPECT_EQ(ContentRequests("figures/anna.glb"), 1);
  // Looking at it.
  engine->Step();
  // Both directions have length 1, so their dot product is the cosine of the angle between them.
  // Above 0.999 the camera looks within about 2.6 degrees of the target point, offset included.
  // The step before lets the camera turn to its new target.
  platform::Vec3 to_target = glm::normalize(camera->target->transform().position() + camera->targetOffset -
                                            camera->transform().position());
  EXPECT_GT(glm::dot(camera->transform().forward(), to_target), 0.999f);
}

TEST_F(LinkViewerTest, ThePreviousModelGoesWhenTheNextLoadBeginsNotWhenItEnds) {
  Open();
  LoadLink(ContentUrl("environments/AndroidAssetBundles/studio.glb"));
  RunUntilLoaded();
  // A weak reference turns false once the object is destroyed, which a plain pointer could not
  // tell.
  platform::WeakRef<platform::GameObject> first = camera->target;
  ASSERT_TRUE(first);

  sculptora::shop::ContentFault slow;
  // The slower transfer keeps the second load busy for longer than the single step below, so the
  // old model can be seen to go while the panel is still up.
  slow.bytes_per_second = 2e6;
  shop->content().SetFault("figures/ben.glb", slow);
  LoadLink(ContentUrl("figures/ben.glb"));
  engine->Step();
  EXPECT_FALSE(first);
  EXPECT_TRUE(PanelShown());  // still loading
  RunUntilLoaded();
  EXPECT_TRUE(camera->target);
}

TEST_F(LinkViewerTest, AFailedRequestShowsItsErrorWhichALaterLoadLeaves) {
  Open();
  LoadLink(ContentUrl("figures/anna.glb"));
  RunUntilLoaded();
  LoadLink(ContentUrl("figures/nobody.glb"));
  RunUntilLoaded();
  // The status reaches the user in the error text. The successful load further down does not wipe
  // it, so a shown error may belong to an earlier link.
  EXPECT_NE(viewer->ErrorText->text.find("404"), std::string::npos) << viewer->ErrorText->text;
  EXPECT_FALSE(camera->target);  // the earlier model went when this load began
  EXPECT_FLOAT_EQ(camera->distance, WebGlController::kCameraDistance);

  LoadLink(ContentUrl("figures/anna.glb"));
  RunUntilLoaded();
  EXPECT_TRUE(camera->target);
  EXPECT_NE(viewer->ErrorText->text.find("404"), std::string::npos);

  // Neither address is http. The loading still comes to an end for each, and the model loaded just
  // before is gone with none in its place.
  for (const char* link : {"ftp://127.0.0.1/x.glb", "file:///etc/passwd"}) {
    LoadLink(link);
    RunUntilLoaded();
    EXPECT_FALSE(camera->target) << link;
    EXPECT_FALSE(viewer->ErrorText->text.empty()) << link;
  }
}

TEST_F(LinkViewerTest, AFileThatIsNotAPackageIsAnError) {
  Open();
  // The shop serves this file without trouble, so the failure comes from reading its bytes as a
  // package and not from the request.
  LoadLink(ContentUrl("figures/anna.obj"));
  RunUntilLoaded();
  EXPECT_FALSE(camera->target);
  EXPECT_FALSE(viewer->ErrorText->text.empty());
}

// What a user pastes from elsewhere: a package a public exporter wrote (Z-up
// in centimetres under a root matrix, unnamed parts, a skinned strip with a
// bending clip), served by a host of its own.
TEST_F(LinkViewerTest, AnOutsidePackageShowsAtItsRealSizeAndPlaysItsAnimation) {
  // Declared before the server, whose handler refers to it, so the bytes outlive the server.
  const platform::Bytes glb = content::OutsideToolPackage();
  testing_support::TestHttpServer outside;
  outside.server().Get("/shared/strip.glb", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(glb.begin(), glb.end()), "model/gltf-binary");
  });
  outside.Start();
  Open();
  LoadLink(outside.Url("/shared/strip.glb"));
  RunUntilLoaded();
  ASSERT_TRUE(camera->target) << viewer->ErrorText->text;
  EXPECT_EQ(viewer->ErrorText->text, "");
  const platform::Bounds at_rest = testing_support::WorldBounds(*camera->target);
  // The height is 1.2 metres once both the scale and the upright axis of the root matrix are
  // applied. Left in centimetres it would read 120, and without the turn the height would be
  // measured along another axis.
  EXPECT_NEAR(at_rest.size().y, 1.2f, 1e-3f) << "metres, standing up";

  auto* animator = camera->target->GetComponent<platform::Animator>();
  ASSERT_NE(animator, nullptr);
  platform::GameObject* strip = nullptr;
  // The parts carry no names, so the strip is found by being skinned.
  for (auto* r : camera->target->GetComponentsInChildren<platform::MeshRenderer>())
    if (r->skinned()) strip = &r->gameObject();
  ASSERT_NE(strip, nullptr);
  std::vector<float> heights;
  // Eight samples a quarter of a second apart cover two seconds. A strip that bends changes its
  // height between them, while one whose clip does not play would measure the same each time.
  for (int i = 0; i < 8; ++i) {
    engine->RunFor(0.25);
    heights.push_back(testing_support::WorldBounds(*strip).size().y);
  }
  EXPECT_GT(*std::max_element(heights.begin(), heights.end()) -
                *std::min_element(heights.begin(), heights.end()),
            0.1f)
      << "the strip bends";
  // The normalized time counts passes through the clip, so a value above 1 means that the first
  // pass is over and the animation is repeating.
  EXPECT_GT(animator->normalizedTime(), 1) << "and goes on after the clip's end";
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "Link viewer"));
}

// ---- the viewer as a user starts it ------------------------------------------------------

std::vector<nlohmann::json> RunDriven(const std::string& args, const std::vector<std::string>& commands) {
  testing_support::TempDir dir;
  const std::string script = (dir.path() / "script.jsonl").string();
  {
    // The inner block closes the stream, so the whole script is on disk before the program starts
    // to read it.
    std::ofstream out(script);
    for (const std::string& c : commands) out << c << "\n";
  }
  // Standard error is dropped so that only the answers on standard output reach the parser. The
  // data folder lies in the temporary directory, which keeps each run apart from the user's files
  // and from other runs.
  std::string command = std::string(SCULPTORA_EXECUTABLE) + " " + args + " --data-dir " +
                        (dir.path() / "data").string() + " --drive " + script + " 2>/dev/null";
  std::vector<nlohmann::json> answers;
  FILE* pipe = popen(command.c_str(), "r");
  // Without a process the list stays empty, and the caller's check of the number of answers fails.
  if (!pipe) return answers;
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // Waits for the program to end, so the temporary directory is not removed under it.
  pclose(pipe);
  size_t at = 0;
  while (at < out.size()) {
    // The last line may lack its newline and then ends with the text. For "a" and "b" parted by
    // one newline the first end is 1 and the second 3, and the position 4 stops the loop.
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    // With exceptions switched off, a line that is not JSON becomes a discarded value. It still
    // takes its place in the list, so the answers stay in step with the commands.
    answers.push_back(nlohmann::json::parse(out.substr(at, end - at), nullptr, false));
    at = end + 1;
  }
  return answers;
}

// Searches the node itself and then its children, depth first. An object without a name counts as
// having an empty one.
bool HasObject(const nlohmann::json& node, const std::string& name) {
  if (node.value("name", "") == name) return true;
  if (node.contains("children"))
    for (const auto& c : node["children"])
      if (HasObject(c, name)) return true;
  return false;
}

TEST_F(LinkViewerTest, TheDriverLoadsAFigureByLink) {
  const std::string link = ContentUrl("figures/clara.glb");
  // The order matters: the link must be in the field before the tap, and the dump must wait until
  // the panel has gone or the model would not be in it. The sixth command waits for something that
  // does not exist, to see how the driver gives up.
  auto answers = RunDriven("--link-viewer --headless", {
      R"({"cmd":"wait","seconds":0.5})",
      R"({"cmd":"type","path":"LinkViewer/TopBar/AssetBundleLink","text":")" + link + R"("})",
      R"({"cmd":"tap","path":"LinkViewer/TopBar/ButttonLoading"})",
      R"({"cmd":"until","path":"LinkViewer/PanelLoading","active":false,"seconds":20})",
      R"({"cmd":"dump"})",
      R"({"cmd":"until","path":"LinkViewer/Nothing","seconds":0.2})",
      R"({"cmd":"quit"})",
  });
  ASSERT_EQ(answers.size(), 7u);
  // Covers the first five answers. The sixth is meant to fail and is checked on its own below.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(answers[i].value("ok", false)) << i << ": " << answers[i].dump();
  EXPECT_EQ(answers[0]["scene"], "LinkViewer");
  EXPECT_EQ(answers[2]["hit"], "LinkViewer/TopBar/ButttonLoading");
  bool model = false;
  for (const auto& root : answers[4]["objects"]) model |= HasObject(root, "Model");
  EXPECT_TRUE(model);
  // The default is true here and false above, so an answer without the field fails either check.
  EXPECT_FALSE(answers[5].value("ok", true));  // never shown: a clear error, not a hang
  EXPECT_NE(answers[5].value("error", "").find("not shown"), std::string::npos);
  EXPECT_EQ(ContentRequests("figures/clara.glb"), 1);
}

}  // namespace
