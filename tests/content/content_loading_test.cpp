// The content loaders against the real local shop server: raw figures,
// environments, avatar packages, the remembered choices and their restore,
// failures, retries and the download overlay.
#include <gtest/gtest.h>

#include <fstream>

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/asset_bundle_loader_item.h"
#include "content/avo_asset_bundle_loader.h"
#include "content/btn_get_asset_bundle.h"
#include "content_fixture.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/formats/obj_reader.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_client.h"
#include "platform/physics/colliders.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"
#include "shell/loading_canvas.h"
#include "platform/prefs/preference_store.h"

using sculptora::AssetBundleLoader;
using sculptora::AvoAssetBundleLoader;
using sculptora::AvoCharacter;
using sculptora::LoadingCanvas;
using sculptora::shop::ContentFault;

namespace {

// Starts each test at the menu with the counting menu in place, but not signed in, so the
// catalogue stays empty until a test calls SignIn. The helpers build addresses on the private shop
// and read what the loaders left in the preferences and on the holder.
class ContentLoadingTest : public testing_support::ContentTest {
 protected:
  void SetUp() override { StartToMenuWithTestMenu(); }

  AssetBundleLoader& loader() { return *AssetBundleLoader::Instance; }
  AvoCharacter& holder() { return *AvoCharacter::Instance; }
  std::string Figure(const char* name) { return ContentUrl(std::string("figures/") + name + ".obj"); }
  // The {0} stays in the address on purpose: the loader fills in the folder. For "studio" the
  // server then sees environments/AndroidAssetBundles/studio.glb.
  std::string EnvironmentPattern(const char* name) {
    return shop->baseUrl() + "/content/environments/{0}/" + name + ".glb";
  }
  std::string Pref(std::string_view key) { return engine->preferences().GetString(key); }
  // Pass a fallback the app does not store, such as -1, to tell a missing key from a stored 0.
  int PrefInt(std::string_view key, int fallback = 0) { return engine->preferences().GetInt(key, fallback); }
  // The ASSERT in here only leaves this helper, not the calling test, so callers still check the
  // result that they need.
  void LoadFigure(const char* name, const char* title, const char* scan_id) {
    loader().LoadAssetItem(Figure(name), title, false, scan_id);
    ASSERT_TRUE(RunUntilSettled());
  }
  platform::MeshRenderer* FigureRenderer() {
    // Gives null while no raw figure is loaded. The search includes inactive children.
    return holder().RawModel ? holder().RawModel->GetComponentInChildren<platform::MeshRenderer>(true) : nullptr;
  }
  // Writes the three preferences a finished figure load leaves behind, so a test can begin as if
  // an earlier run had shown that figure. The scan id is not among them.
  void Remember(const std::string& path, const std::string& name, int is_avo) {
    engine->preferences().SetString("LastModelPath", path);
    engine->preferences().SetString("LastModelName", name);
    engine->preferences().SetInt("LastModelIsAvo", is_avo);
  }
};

// ---- raw figures ---------------------------------------------------------------------

TEST_F(ContentLoadingTest, ARawFigureBecomesTheCurrentFigureAndIsRemembered) {
  loader().LoadAssetItem(Figure("anna"), "Anna", false, "10571");
  // Both checks come before any frame is stepped: the loading flag and the overlay must be set by
  // the call itself, not by a later frame.
  EXPECT_TRUE(loader().LoadingObj);
  EXPECT_TRUE(OverlayShown());
  double shown_at = -1;
  ASSERT_TRUE(RunUntil([&] {
    // Keeps the engine time of the first check that finds the figure. The -1 marks "not seen yet",
    // so later frames do not move the start of the measured pause.
    if (shown_at < 0 && holder().RawModel) shown_at = engine->time().time();
    return !OverlayShown();
  }));
  // The overlay stays three seconds after the figure is there.
  EXPECT_NEAR(engine->time().time() - shown_at, AssetBundleLoader::kShownPause, 0.05);
  EXPECT_FALSE(loader().LoadingObj);

  platform::GameObject* raw = holder().RawModel.get();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->parent(), Holder());
  EXPECT_EQ(raw->transform().localPosition(), AvoCharacter::kRawModelPosition);
  EXPECT_TRUE(holder().IsCurrentModelAreRaw);
  EXPECT_EQ(holder().modelName, "Anna");
  EXPECT_EQ(holder().scan_id, "10571");
  EXPECT_EQ(holder().forDiceGame.get(), raw);
  platform::MeshRenderer* renderer = FigureRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->material()->shader, "Unlit/Texture");
  // The picture beside the mesh, at the same address with ".jpg".
  ASSERT_NE(renderer->material()->mainTexture, nullptr);
  EXPECT_EQ(renderer->material()->mainTexture->width(), 1024);
  EXPECT_EQ(ContentRequests("figures/anna.obj"), 1);
  EXPECT_EQ(ContentRequests("figures/anna.jpg"), 1);
  // One from being made the figure, one more from the holder's physics
  // switch that follows (the walking component is new to it).
  EXPECT_EQ(raw->child(0)->GetComponents<platform::CapsuleCollider>().size(), 2u);

  EXPECT_EQ(Pref("LastModelPath"), Figure("anna"));
  EXPECT_EQ(Pref("LastModelName"), "Anna");
  // The fallback of -1 shows that a 0 was really written for a raw figure and that the key is not
  // just absent.
  EXPECT_EQ(PrefInt("LastModelIsAvo", -1), 0);
  EXPECT_TRUE(loader().AlreadyLoaded);
  EXPECT_EQ(menu->calls["ActivateCharacteUI"], 1);
  EXPECT_EQ(menu->calls["ActivateCharacteListUI"], 1);
  EXPECT_EQ(menu->calls["SwapProfileSprite"], 1);
  EXPECT_FALSE(menu->profile->activeSelf());
  EXPECT_FALSE(PopupShown());
}

TEST_F(ContentLoadingTest, ASecondFigureReplacesTheFirst) {
  LoadFigure("anna", "Anna", "10571");
  // A weak reference does not keep the figure alive, so it turns empty once the old object is
  // destroyed, and that is what the check after the extra frame looks for.
  platform::WeakRef<platform::GameObject> first = holder().RawModel;
  LoadFigure("ben", "Ben", "10572");
  engine->Step();
  EXPECT_FALSE(first);
  EXPECT_EQ(holder().modelName, "Ben");
  size_t figures = 0;
  // Each comparison adds 0 or 1, so a leftover Anna beside the new Ben would give 2.
  for (const auto& child : Holder()->children()) figures += child->name() == "Anna" || child->name() == "Ben";
  EXPECT_EQ(figures, 1u);
}

TEST_F(ContentLoadingTest, TheNextSignInRestoresTheRememberedFigureByTitleAndAddress) {
  Remember(Figure("ben"), "Ben", 0);
  SignIn();
  loader().CheckLastRememberedModel();
  EXPECT_TRUE(OverlayShown());
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_EQ(holder().modelName, "Ben");
  // The remembered choice holds only address, name and kind, so this scan id can only come from
  // the matching catalogue entry.
  EXPECT_EQ(holder().scan_id, "10572");
  EXPECT_EQ(ContentRequests("figures/ben.obj"), 1);

  // Restored once a figure is on screen: nothing more.
  loader().CheckLastRememberedModel();
  ASSERT_TRUE(RunUntilSettled());
  // The count is still 1, so the second call sent no new request for the mesh.
  EXPECT_EQ(ContentRequests("figures/ben.obj"), 1);
}

TEST_F(ContentLoadingTest, AFreshInstallShowsTheFirstCatalogueEntrysAvatar) {
  // Makes sure that nothing is remembered yet; otherwise the restore would not be that of a fresh
  // install.
  EXPECT_EQ(PrefInt("LastModelIsAvo", -1), -1);
  SignIn();
  loader().CheckLastRememberedModel();
  ASSERT_TRUE(RunUntilSettled());
  // The anonymous catalogue starts with "Robot": its package, then the
  // robot race on the avatar.
  platform::Avatar* avatar = holder()._avatar.get();
  ASSERT_NE(avatar, nullptr);
  EXPECT_TRUE(avatar->gameObject().activeSelf());
  EXPECT_EQ(avatar->activeRace(), "robot");
  EXPECT_FALSE(holder().IsCurrentModelAreRaw);
  EXPECT_TRUE(loader().AlreadyLoaded);
  EXPECT_EQ(holder().avoAnimationController.get(), avatar->animator());
  EXPECT_EQ(holder().forDiceGame.get(), &avatar->gameObject());
  // "Robot" is not exactly "robot".
  EXPECT_EQ(PrefInt("FirstLaunch", 0), 1);
  // Nothing is remembered by the first figure.
  EXPECT_EQ(Pref("LastModelName"), "");
  EXPECT_EQ(menu->calls["UpdadeIsRawButtonImage"], 1);
}

TEST_F(ContentLoadingTest, AnAvatarModelButtonRemembersItsFigureOnceThePackageIsThere) {
  SignIn(shop->demoAccounts()[1].token);  // developer1: HumanFemale first, Robot further down
  struct Case {
    const char* name;
    const char* race;
    int first_launch;
  };
  // The order matters because FirstLaunch is not cleared between the rounds. The exact name
  // "robot" has to leave it at 0, and "humanfemale" then sets it to 1.
  const Case cases[] = {{"robot", "robot", 0}, {"humanfemale", "humanfemale", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::GameObject* button = menu->AvatarButton(c.name);
    ASSERT_NE(button, nullptr);
    menu->profile->SetActive(true);  // the list the buttons are on
    ASSERT_TRUE(button->GetComponent<platform::Button>()->Click());
    // In the first round nothing is stored yet, and in the second the stored name is still
    // "robot", so an early write of the new name would show here.
    EXPECT_NE(Pref("LastModelName"), c.name);  // not before the package is there
    ASSERT_TRUE(RunUntilSettled());
    EXPECT_EQ(PrefInt("LastModelIsAvo", -1), 1);
    EXPECT_EQ(Pref("LastModelName"), c.name);
    EXPECT_EQ(Pref("LastModelPath"), button->GetComponent<sculptora::BtnGetAssetBundle>()->assetBundleToGet);
    EXPECT_EQ(PrefInt("FirstLaunch", 0), c.first_launch);
    EXPECT_EQ(holder()._avatar->activeRace(), c.race);
    EXPECT_TRUE(loader().AlreadyLoaded);
  }
  // The next restore clicks the same button again.
  engine->preferences().DeleteKey("FirstLaunch");
  // The clicks above left this flag set, and a restore does nothing once a figure is on screen.
  // Clearing it imitates a new run of the app.
  loader().AlreadyLoaded = false;
  // Moves the avatar away from the remembered race, so that finding "humanfemale" at the end
  // proves the restore changed it back.
  holder()._avatar->ChangeRace("robot");
  loader().CheckLastRememberedModel();
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_EQ(holder()._avatar->activeRace(), "humanfemale");
}

TEST_F(ContentLoadingTest, TheOverlayShowsRealProgressAndCountsBytesWithoutALength) {
  struct Case {
    bool no_length;
  };
  for (Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.no_length);
    ContentFault fault;
    fault.no_length = c.no_length;
    // Slowing the transfer spreads it over several frames. At full speed the file might arrive
    // before any progress could be sampled.
    fault.bytes_per_second = 8e6;  // a few frames' worth
    shop->content().SetFault("figures/clara.obj", fault);
    loader().LoadAssetItem(Figure("clara"), "Clara", false, "10573");
    float filled = 0;
    std::string text;
    auto* canvas = LoadingCanvas::Instance.get();
    ASSERT_TRUE(RunUntil([&] {
      // Keeps the highest fill seen, and below it the last text that was not empty, so a reset of
      // the overlay before the final check does not lose them.
      filled = std::max(filled, canvas->ProgressIndicator->fillAmount());
      if (!canvas->ProgressText->text.empty()) text = canvas->ProgressText->text;
      // Stops as soon as the figure is there, while the overlay is still in its closing pause; the
      // settling wait comes after the checks.
      return holder().RawModel && holder().modelName == "Clara";
    }));
    if (c.no_length) {
      // Without a length there is no total to take a fraction of, so this round looks for a byte
      // count in the text instead of a filled bar.
      EXPECT_NE(text.find("B"), std::string::npos) << text;  // "… KB" or "… MB"
    } else {
      EXPECT_GT(filled, 0.0f);
    }
    ASSERT_TRUE(RunUntilSettled());
    // Both rounds load Clara, and the first figure is still on the holder. Without clearing the
    // name, the second wait would end at once and sample no progress.
    holder().modelName.clear();
  }
}

TEST_F(ContentLoadingTest, ADownloadCutByTheServerResumesAndTheFigureIsWhole) {
  ContentFault fault;
  fault.cut_at = 0.6;
  shop->content().SetFault("figures/anna.obj", fault);
  LoadFigure("anna", "Anna", "10571");
  ASSERT_NE(FigureRenderer(), nullptr);
  auto bytes = platform::ReadFileBytes(ContentFile("figures/anna.obj"));
  // Parses the file straight from disk as the reference. Comparing all positions, and not just the
  // triangle count, also catches bytes that were lost or repeated where the two parts join.
  platform::ObjModel direct = platform::ReadObj(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  EXPECT_EQ(FigureRenderer()->mesh->triangleCount(), direct.groups[0].mesh->triangleCount());
  EXPECT_EQ(FigureRenderer()->mesh->positions, direct.groups[0].mesh->positions);
  std::vector<sculptora::shop::SeenContentRequest> seen;
  for (const auto& r : shop->content().Seen())
    if (r.path == "figures/anna.obj") seen.push_back(r);
  ASSERT_EQ(seen.size(), 2u);
  // Status 206 means partial content: the second request asked for the rest of the file and did
  // not start again from the beginning.
  EXPECT_EQ(seen[1].status, 206);
  EXPECT_FALSE(PopupShown());
}

// ---- failures --------------------------------------------------------------------------

TEST_F(ContentLoadingTest, AFailedDownloadShowsTheErrorAndLeavesTheRememberedChoice) {
  // This account's catalogue has HumanFemale, whose button the avatar package case below clicks.
  // The button exists before the package file is removed.
  SignIn(shop->demoAccounts()[1].token);
  // This file downloads without an error and only fails when it is read as a mesh, unlike the
  // missing files, which fail with a 404.
  std::ofstream(ContentFile("figures/broken.obj")) << "<html><body>Not a mesh</body></html>\n";
  // Only the mesh is copied, so the mesh request succeeds and the request for nopicture.jpg beside
  // it fails.
  std::filesystem::copy_file(ContentFile("figures/anna.obj"), ContentFile("figures/nopicture.obj"));
  std::filesystem::remove(ContentFile("avatars/humanfemale.glb"));
  struct Case {
    const char* what;
    std::function<void()> start;
    const char* logged;
  };
  const Case cases[] = {
      {"the mesh", [&] { loader().LoadAssetItem(Figure("nobody"), "Nobody", false, "1"); }, "404"},
      {"the picture", [&] { loader().LoadAssetItem(Figure("nopicture"), "Nopicture", false, "2"); }, "404"},
      {"a text that is no mesh", [&] { loader().LoadAssetItem(Figure("broken"), "Broken", false, "3"); },
       "cannot be read"},
      {"the environment", [&] { loader().LoadAssetItem(EnvironmentPattern("nowhere"), "nowhere", true, ""); }, "404"},
      {"the avatar package",
       [&] {
         // The panel is switched on first so that the button can be clicked.
         menu->profile->SetActive(true);
         menu->AvatarButton("humanfemale")->GetComponent<platform::Button>()->Click();
       },
       "humanfemale"},
      {"an address of another kind", [&] { loader().LoadAssetItem("ftp://127.0.0.1/x.obj", "Ftp", false, "4"); },
       "not an http or https address"},
      {"a local file", [&] { loader().LoadAssetItem("file:///etc/passwd", "Local", false, "5"); },
       "not an http or https address"},
      {"an address pattern with other braces",
       [&] { loader().LoadAssetItem(shop->baseUrl() + "/content/{1}/x.glb", "braces", true, ""); }, "braces"},
  };
  // Known choices are stored before the loop. Every case must leave them untouched, since only a
  // load that succeeds may replace them.
  Remember(Figure("anna"), "Anna", 0);
  engine->preferences().SetString("LastEnviromentPath", "kept");
  engine->preferences().SetString("LastEnviromentName", "kept");
  const std::string race = holder()._avatar->activeRace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes down the pop-up of the previous case, so that each case has to raise its own.
    LoadingCanvas::Instance->ErrorPopupStatus(false);
    c.start();
    ASSERT_TRUE(RunUntilSettled());
    EXPECT_TRUE(PopupShown());
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(loader().LoadingObj);
    EXPECT_TRUE(engine.Logged(platform::LogType::Error, c.logged));
    EXPECT_EQ(Pref("LastModelPath"), Figure("anna"));
    EXPECT_EQ(Pref("LastModelName"), "Anna");
    EXPECT_EQ(PrefInt("LastModelIsAvo", -1), 0);
    EXPECT_EQ(Pref("LastEnviromentName"), "kept");
    EXPECT_FALSE(holder().RawModel);
    EXPECT_FALSE(loader().AlreadyLoaded);
    EXPECT_EQ(holder()._avatar->activeRace(), race);
    // A successful load of "humanfemale" sets this to 1, so it also shows that the failed package
    // did not get as far as a finished one.
    EXPECT_EQ(PrefInt("FirstLaunch", 0), 0);
  }
  // No half-loaded figure stays under the holder.
  for (const auto& child : Holder()->children()) EXPECT_EQ(child->name(), "Avatar");
}

TEST_F(ContentLoadingTest, LoadLastAssetItemRetriesTheLastCall) {
  // Hiding the picture makes the load fail after the mesh has already arrived. Putting it back
  // later lets the same call succeed.
  std::filesystem::rename(ContentFile("figures/clara.jpg"), ContentFile("figures/clara.hidden"));
  loader().LoadAssetItem(Figure("clara"), "Clara", false, "10573");
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_TRUE(PopupShown());
  std::filesystem::rename(ContentFile("figures/clara.hidden"), ContentFile("figures/clara.jpg"));

  // The pop-up's retry button goes through the scene loader.
  platform::GameObject* retry = LoadingCanvas::Instance->_errorPopup->Find("Retry");
  ASSERT_NE(retry, nullptr);
  retry->GetComponent<platform::Button>()->Click();
  // Checked before any frame is stepped: the click itself has to take the pop-up down.
  EXPECT_FALSE(PopupShown());
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_EQ(holder().modelName, "Clara");
  EXPECT_EQ(holder().scan_id, "10573");
  // One request from the failed attempt and one from the retry: the mesh is fetched again, not
  // kept from the first try.
  EXPECT_EQ(ContentRequests("figures/clara.obj"), 2);
}

TEST_F(ContentLoadingTest, TheOverlayIsNeverLeftUpWithNothingToHideIt) {
  struct Case {
    const char* what;
    std::function<void()> start;
  };
  // The order matters: the first case needs the catalogue empty, and the second one fills it by
  // signing in.
  const Case cases[] = {
      {"a restore with an empty catalogue", [&] { loader().CheckLastRememberedModel(); }},
      {"a restore without a matching avatar-model button",
       [&] {
         SignIn();
         Remember("", "dragon", 1);
         // SignIn has already made the buttons, so renaming the entry now gives a catalogue that
         // knows "Dragon" while the only button for it is still called "robot". The restore finds
         // the entry but nothing to click.
         for (auto& m : shop_client->ModelsDatabase) m.name = m.name == "Robot" ? "Dragon" : m.name;
         loader().CheckLastRememberedModel();
       }},
      {"an avatar figure without a name", [&] { AvoAssetBundleLoader::Instance->GetAssetBundle("", {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    // These cases have little or nothing to download, so a shorter limit makes an overlay that is
    // stuck show up sooner.
    ASSERT_TRUE(RunUntilSettled(5));
    EXPECT_FALSE(OverlayShown());
  }
}

// ---- environments ------------------------------------------------------------------------

TEST_F(ContentLoadingTest, AnEnvironmentDownloadsOnceAndIsBuiltFromMemoryTheSecondTime) {
  const std::string pattern = EnvironmentPattern("studio");
  loader().LoadAssetItem(pattern, "studio", true, "");
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_EQ(ContentRequests("environments/AndroidAssetBundles/studio.glb"), 1);
  platform::WeakRef<platform::GameObject> first = loader().Environment;
  ASSERT_TRUE(first);
  size_t renderers = 0;
  // Passing true includes inactive parts, so hidden pieces of the environment must also have the
  // unlit shader, a white colour and a collider.
  for (auto* r : first->GetComponentsInChildren<platform::MeshRenderer>(true)) {
    ++renderers;
    for (auto& m : r->materials) {
      EXPECT_EQ(m->shader, "Unlit/Texture");
      EXPECT_EQ(m->color, (platform::Color{1, 1, 1, 1}));
    }
    EXPECT_NE(r->gameObject().GetComponent<platform::MeshCollider>(), nullptr);
  }
  EXPECT_GT(renderers, 3u);
  EXPECT_EQ(Pref("LastEnviromentPath"), pattern);
  EXPECT_EQ(Pref("LastEnviromentName"), "studio");
  EXPECT_EQ(loader().CurrentSelectedItem, "studio");
  EXPECT_EQ(menu->calls["ActivateBlackGround(false)"], 1);
  EXPECT_FALSE(menu->environmentList->activeSelf());
  // The one entry is the package just downloaded. The last part of this test relies on it.
  EXPECT_EQ(engine->web().packageCache().EntryCount(), 1u);

  loader().LoadAssetItem(pattern, "studio", true, "");
  EXPECT_TRUE(loader().Environment);  // built at once from memory
  engine->Step();
  ASSERT_TRUE(RunUntilSettled());
  // Still 1: the second build sent no request, although the first environment was replaced by a
  // new object.
  EXPECT_EQ(ContentRequests("environments/AndroidAssetBundles/studio.glb"), 1);
  EXPECT_FALSE(first);
  EXPECT_EQ(loader().CurrentSelectedEnv, "studio");

  // Another run: the package cache still holds it.
  loader().ClearAllData();
  loader().LoadAssetItem(pattern, "studio", true, "");
  ASSERT_TRUE(RunUntilSettled());
  // The count stays at 1 even after the loader's own data was cleared, so the package came from
  // the cache and not from the server.
  EXPECT_EQ(ContentRequests("environments/AndroidAssetBundles/studio.glb"), 1);
  EXPECT_TRUE(loader().Environment);
}

TEST_F(ContentLoadingTest, AnEnvironmentAddressWithAPatternReadsTheAppsPackagesFolder) {
  const auto folder = engine.dataDir() / "streaming" / "AndroidAssetBundles";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(ContentFile("environments/AndroidAssetBundles/meadow.glb"), folder / "meadow.glb");
  // Environments may come from a file address in the app's own data folder, while the failure test
  // expects a file address for a raw figure to be refused. The {0} becomes AndroidAssetBundles
  // here too, which is why the package is copied into a folder of that name.
  const std::string pattern = "file://" + (engine.dataDir() / "streaming").string() + "/{0}/meadow.glb";
  loader().LoadAssetItem(pattern, "meadow", true, "");
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_TRUE(loader().Environment);
  EXPECT_NE(loader().Environment->GetComponentInChildren<platform::Terrain>(true), nullptr);
  // No request reached the server, so the terrain found above was built from the copied file.
  EXPECT_EQ(ContentRequests("environments/AndroidAssetBundles/meadow.glb"), 0);
  EXPECT_EQ(Pref("LastEnviromentPath"), pattern);
}

TEST_F(ContentLoadingTest, AnEnvironmentWaitsForARunningFigureBeforeHidingTheOverlay) {
  loader().LoadAssetItem(Figure("anna"), "Anna", false, "10571");
  // Started without waiting for the figure, so that both loads are under way together.
  loader().LoadAssetItem(EnvironmentPattern("meadow"), "meadow", true, "");
  bool overlay_while_figure_loads = true;
  ASSERT_TRUE(RunUntil([&] {
    // Looks only at frames where the environment is ready but the figure is not. The &= keeps a
    // single false, so one frame without the overlay is enough to fail the test.
    if (loader().Environment && loader().LoadingObj) overlay_while_figure_loads &= OverlayShown();
    return !loader().LoadingObj;
  }));
  EXPECT_TRUE(loader().Environment);
  EXPECT_TRUE(overlay_while_figure_loads);
  ASSERT_TRUE(RunUntilSettled());

  // A figure that fails does not hold the environment's overlay up.
  loader().LoadAssetItem(Figure("nobody"), "Nobody", false, "1");
  loader().LoadAssetItem(EnvironmentPattern("studio"), "studio", true, "");
  ASSERT_TRUE(RunUntilSettled(10));
  EXPECT_FALSE(OverlayShown());
  EXPECT_EQ(loader().CurrentSelectedItem, "studio");
}

TEST_F(ContentLoadingTest, TheRememberedEnvironmentIsRestoredOnlyWhileTheCatalogueHasIt) {
  SignIn();
  // The stored name is an ordinary one but the address is not the catalogue's, so the name alone
  // must not be enough to restore it.
  engine->preferences().SetString("LastEnviromentPath", "${BASE}/elsewhere/{0}/studio.glb");
  engine->preferences().SetString("LastEnviromentName", "studio");
  loader().CheckLastRememberedEnviroment();
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_FALSE(loader().Environment);

  // Address and name now both come from the same catalogue entry, so the restore has its match.
  engine->preferences().SetString("LastEnviromentPath", shop_client->EnvironmentDatabase[1].kivo_asset_url);
  engine->preferences().SetString("LastEnviromentName", shop_client->EnvironmentDatabase[1].name);
  loader().CheckLastRememberedEnviroment();
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_TRUE(loader().Environment);
  EXPECT_EQ(loader().CurrentSelectedItem, shop_client->EnvironmentDatabase[1].name);
}

TEST_F(ContentLoadingTest, LoaderItemsHandTheirEntryToTheLoader) {
  SignIn();
  platform::GameObject* figure_button = engine->CreateObject("FigureButton");
  figure_button->AddComponent<platform::Button>();
  auto* label = engine->CreateObject("Label", figure_button)->AddComponent<platform::Text>();
  auto* item = figure_button->AddComponent<sculptora::AssetBundleLoaderItem>();
  // Relies on Ben being the third entry of the anonymous catalogue. The label check below fails if
  // that order changes.
  const sculptora::ModelItem& ben = shop_client->ModelsDatabase[2];
  item->Init(ben.kivo_asset_url, ben.title, false, ben.scan_id);
  EXPECT_EQ(label->text, "Ben");

  platform::GameObject* env_button = engine->CreateObject("EnvironmentButton");
  env_button->AddComponent<platform::Button>();
  auto* env_label = engine->CreateObject("Label", env_button)->AddComponent<platform::Text>();
  // A figure item writes its title into the label, but an environment item must leave the label
  // alone. The text set here makes an overwrite visible.
  env_label->text = "Template label";
  auto* env_item = env_button->AddComponent<sculptora::AssetBundleLoaderItem>();
  env_item->Init(shop_client->EnvironmentDatabase[0].kivo_asset_url, shop_client->EnvironmentDatabase[0].name, true, "");
  EXPECT_EQ(env_label->text, "Template label");

  // The panels are switched on before the clicks, so that finding them hidden afterwards shows
  // that the click did it.
  menu->profile->SetActive(true);
  figure_button->GetComponent<platform::Button>()->Click();
  EXPECT_FALSE(menu->profile->activeSelf());
  menu->environmentList->SetActive(true);
  env_button->GetComponent<platform::Button>()->Click();
  EXPECT_FALSE(menu->environmentList->activeSelf());
  // The figure and the environment were started one right after the other, so this waits for both.
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_EQ(holder().modelName, "Ben");
  EXPECT_TRUE(loader().Environment);

  // Without a live menu the request still reaches the loader.
  engine->Destroy(&menu->gameObject());
  // The frame lets the destruction take effect. From here on the fixture's menu pointer must not
  // be used, and that includes calling SignIn, which would create buttons through it.
  engine->Step();
  loader().ClearAllData();
  env_button->GetComponent<platform::Button>()->Click();
  ASSERT_TRUE(RunUntilSettled());
  EXPECT_TRUE(loader().Environment);
}

}  // namespace
