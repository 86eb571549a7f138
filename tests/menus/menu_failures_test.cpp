// The main menu when things go wrong: a shop that is down, a token the shop
// no longer takes, catalogue previews that cannot be had, and titles and
// names that are long or look like markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "account/api_controller.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader_item.h"
#include "menu_fixture.h"
#include "menus/main_menu_ui.h"
#include "menus/preview_address.h"
#include "platform/core/files.h"
#include "platform/crypto/base64.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/font.h"
#include "platform/ui/ui_system.h"
#include "shell/loading_canvas.h"

using sculptora::APIController;
using sculptora::MainMenuUI;
using testing_support::MenuTest;

namespace {

// Adds ways to upset the shop around an otherwise normal menu run: other catalogue contents, a
// server that goes and comes back, and a count of log lines.
class MenuFailuresTest : public MenuTest {
 protected:
  // Rewrites the anonymous catalogue the shop sends.
  void EditCatalogue(const std::function<void(nlohmann::json&)>& edit) {
    auto file = ContentFile("catalogues/anonymous.json");
    std::ifstream in(file);
    nlohmann::json doc = nlohmann::json::parse(in);
    edit(doc);
    std::ofstream(file, std::ios::trunc) << doc.dump();
  }
  // A new shop on the port of the stopped one.
  void RestartShop() {
    // Keeping the port keeps the address the app was started with valid, and the data folder is
    // the old one too. The old server must have been stopped before this, or the port is still
    // taken.
    sculptora::shop::ShopOptions options;
    options.port = shop->port();
    options.devices_port = -1;
    options.data_dir = shop_dir.path() / "shop";
    options.content_dir = content_dir.path();
    options.fast_hashing = true;
    auto next = std::make_unique<sculptora::shop::ShopServer>(options);
    std::string error;
    ASSERT_TRUE(next->Start(error)) << error;
    // Replaced only after a successful start. The new server's sign-in record starts empty, which
    // is why the retry test expects one sign-in and not more.
    shop = std::move(next);
  }
  // Counts lines, not occurrences: a line with the fragment in it twice adds one.
  int Logged(const std::string& fragment) {
    int n = 0;
    for (const auto& line : engine.log()) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(MenuFailuresTest, AShopThatIsDownShowsTheMessageAndRetrySignsInOnceItIsUp) {
  // Stopped before the start, so the very first sign-in fails and there is no earlier catalogue to
  // fall back on.
  shop->Stop();
  ColdStart();
  Json state = Do({{"cmd", "menu"}});
  // Must be an assertion: reading a string from a JSON null on the next line would throw.
  ASSERT_TRUE(state["signInError"].is_string()) << state.dump();
  EXPECT_FALSE(state["signInError"].get<std::string>().empty());
  EXPECT_EQ(state["figures"].size(), 0u);
  EXPECT_FALSE(sculptora::LoadingCanvas::Instance->LoadingImageResources->activeSelf());
  // Tapping by text and looking at what was hit shows that the message lies on top and nothing
  // covers it.
  EXPECT_EQ(Do({{"cmd", "tap"}, {"text", "Cannot reach the shop"}})["hit"], "Dialogs/SignInErrorPanel");
  // The menu stays usable around the message.
  Tap("MainMenu/TopBar/MainMenuButton");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  EXPECT_TRUE(menu().MainMenuWindow->activeSelf());
  menu().HideCurrentMenu();
  Do({{"cmd", "wait"}, {"seconds", 0.5}});

  // Retry while the shop is still down: the message comes back.
  Tap("Dialogs/SignInErrorPanel/Retry");
  Settle();
  EXPECT_TRUE(Do({{"cmd", "menu"}})["signInError"].is_string());

  // The app keeps running while the shop comes back, so the retry has to recover without a
  // restart.
  RestartShop();
  Tap("Dialogs/SignInErrorPanel/Retry");
  Settle();
  state = Do({{"cmd", "menu"}});
  EXPECT_EQ(state["signInError"], nullptr);
  EXPECT_EQ(state["figures"].size(), 3u);
  EXPECT_EQ(state["environments"].size(), 2u);
  EXPECT_EQ(SignIns().size(), 1u);  // on the shop that is up
  EXPECT_TRUE(APIController::Instance->IsLoginned);
}

TEST_F(MenuFailuresTest, NotNowPutsTheMessageAwayAndTheMenuGoesOnWithWhatItHas) {
  shop->Stop();
  ColdStart();
  Tap("Dialogs/SignInErrorPanel/Dismiss");
  EXPECT_EQ(Do({{"cmd", "menu"}})["signInError"], nullptr);
  // The panel is only hidden, not destroyed, so both its existence and its state are checked.
  EXPECT_TRUE(menu().SignInErrorPanel && !menu().SignInErrorPanel->activeSelf());
  EXPECT_FALSE(APIController::Instance->IsLoginned);
}

TEST_F(MenuFailuresTest, ATokenTheShopNoLongerTakesEndsOnTheSignInPageWithoutTheOldShopClient) {
  // A sign-in cookie of a session the shop does not know.
  engine->preferences().SetString(
      "token", platform::Base64Encode(std::string(sculptora::shop::ShopServer::kCookieName) + "=no-such-session"));
  ColdStart("StartScene");
  EXPECT_EQ(Active(), "StartScene");
  // The refused token is wiped with the other keys, so the next sign-in cannot send it again.
  EXPECT_EQ(Do({{"cmd", "prefs"}})["values"], Json::object());
  EXPECT_EQ(Do({{"cmd", "web"}})["title"], "Sign in");
  EXPECT_FALSE(APIController::Instance);
  // Leaving the page without signing in: a fresh client signs in anonymously.
  Do({{"cmd", "web_follow"}, {"text", "Close"}});
  Do({{"cmd", "wait"}, {"seconds", 3}});
  Settle();
  EXPECT_EQ(Active(), "Menu");
  ASSERT_TRUE(APIController::Instance);
  auto sign_ins = SignIns();
  ASSERT_EQ(sign_ins.size(), 2u);
  // The first attempt used the stored token; the second, after the page was closed, had none and
  // went anonymously.
  EXPECT_EQ(sign_ins[0].action, "kivo_auth");
  EXPECT_EQ(sign_ins[1].action, "kivo_auth_anonym");
  EXPECT_EQ(Do({{"cmd", "menu"}})["figures"].size(), 3u);
}

TEST_F(MenuFailuresTest, PreviewsThatCannotBeHadLeaveThePlaceholderAndALogLine) {
  EditCatalogue([](nlohmann::json& doc) {
    auto& figures = doc["personModels"];
    figures[0]["preview_url"] = "file:///etc/hostname";
    figures[1]["preview_url"] = "${BASE}/content/previews/missing.jpg";  // 404
    figures[2]["preview_url"] = "${BASE}/content/catalogues/anonymous.json";  // not a picture
    // A copy of the third entry, so the two added figures differ from a working one only in name,
    // title and preview address.
    nlohmann::json more = figures[2];
    more["name"] = "dora";
    more["title"] = "Dora";
    more["preview_url"] = "javascript:alert(1)";
    figures.push_back(more);
    more["name"] = "emil";
    more["title"] = "Emil";
    more["preview_url"] = "http://";
    figures.push_back(more);
    doc["environmentModels"][0]["preview_url"] = "";                      // none: no request
    doc["environmentModels"][1]["preview_url"] = "ftp://127.0.0.1/x.jpg";
  });
  ColdStart();
  Json state = Do({{"cmd", "menu"}});
  ASSERT_EQ(state["figures"].size(), 5u);
  for (const auto& f : state["figures"]) EXPECT_EQ(f["picture"], false) << f.dump();
  for (const auto& e : state["environments"]) EXPECT_EQ(e["picture"], false) << e.dump();
  // Five figures and the ftp environment make six; the environment with an empty address adds no
  // line.
  EXPECT_EQ(Logged("error loading texture"), 6);
  EXPECT_EQ(shop->RequestCount("/content/previews/missing.jpg"), 1);
  // Each button shows the template's placeholder under the empty picture.
  for (const auto& ref : menu().ModelsButtons) {
    ASSERT_TRUE(ref);
    auto* placeholder = ref->Find("Placeholder");
    ASSERT_TRUE(placeholder && placeholder->activeSelf());
    EXPECT_EQ(placeholder->GetComponent<platform::Image>()->sprite, "preview_placeholder");
    auto* picture = ref->Find("Picture")->GetComponent<platform::RawImage>();
    EXPECT_FALSE(picture->texture);
    // An alpha of 0 makes the empty picture transparent, which is what lets the placeholder under
    // it be seen.
    EXPECT_EQ(picture->color.a, 0);
  }
  // And the buttons work all the same.
  StoreSignIn(Account("guest"));  // the profile panel shows for a stored token
  menu().CheckProfileBtn();
  Tap("MainMenu/ProfilePanel/ItemsScroll/ItemsParent/Figure ben");
  Settle();
  ASSERT_TRUE(sculptora::AvoCharacter::Instance->RawModel);
  EXPECT_EQ(sculptora::AvoCharacter::Instance->modelName, "Ben");
}

// Needs no engine or shop. The cases show that the scheme may be in capitals but must match in
// full ("httpx" fails), that a path is optional, and that a space or line break spoils the
// address.
TEST(PreviewAddress, OnlyHttpAndHttpsWithAHostAreFetched) {
  struct Case {
    const char* address;
    bool fetched;
  } cases[] = {{"http://127.0.0.1/a.jpg", true},   {"HTTPS://shop.example/p.jpg", true},
               {"https://shop.example", true},     {"http://", false},
               {"https://", false},                {"file:///etc/passwd", false},
               {"ftp://x/y.jpg", false},           {"data:image/png;base64,AAAA", false},
               {"javascript:alert(1)", false},     {"/content/previews/a.jpg", false},
               {"http://a b/c.jpg", false},        {"http://a/\nb.jpg", false},
               {"httpx://a/b.jpg", false},         {"", false}};
  for (const Case& c : cases) EXPECT_EQ(sculptora::IsPreviewAddress(c.address), c.fetched) << c.address;
}

TEST_F(MenuFailuresTest, TitlesAndNamesArePlainTextCutWithAnEllipsisToTheirBox) {
  // One title brings together tags, an ampersand, a line break and too much length.
  const std::string long_title = "<b>Anna</b> & friends\nat the studio, summer of the year twenty twenty-four";
  EditCatalogue([&](nlohmann::json& doc) { doc["personModels"][1]["title"] = long_title; });
  ColdStart();
  auto bytes = platform::ReadFileBytes(engine->streamingAssets().root() / "fonts" / "DejaVuSans.ttf");
  ASSERT_TRUE(bytes);
  auto font = platform::Font::Load(*bytes);
  ASSERT_TRUE(font);
  std::vector<platform::Text*> texts = {menu().userNameText.get(), menu().userEmailText.get()};
  for (const auto& ref : menu().ModelsButtons) texts.push_back(ref->GetComponentInChildren<platform::Text>(true));
  // Names as long as a title can be.
  menu().userNameText->text = long_title;
  menu().userEmailText->text = "a.very.long.address.of.someone@a-very-long-domain-name.example";
  // Two user texts come first, then the figures, so index 3 is the figure at index 1, the one
  // whose title was edited.
  EXPECT_EQ(texts[3]->text, long_title);  // as the catalogue says, markup and all
  for (platform::Text* text : texts) {
    ASSERT_TRUE(text);
    EXPECT_EQ(text->overflow, platform::TextOverflow::kEllipsis) << text->gameObject().name();
    // The limit is the width the UI gave each box, so a change of layout moves the limit with it.
    float width = engine->ui().FrameOf(text->gameObject()).local.width;
    // Lays the text out as one line within that width; the result may be as wide as the box but no
    // wider.
    auto line = font->LayoutLine(text->text, static_cast<float>(text->fontSize), width);
    EXPECT_LE(line.width, width) << text->text;
  }
}

}  // namespace
