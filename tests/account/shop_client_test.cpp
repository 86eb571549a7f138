// The shop client against the real local shop server on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "account/api_controller.h"
#include "account/supported_devices.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "server/certificates.h"
#include "shell/loading_canvas.h"
#include "shop_fixture.h"
#include "test_http_server.h"

using platform::LogType;
using sculptora::APIController;
using sculptora::QuormelSupportedDevices;
using testing_support::ShopTest;

namespace {

// Runs sign-ins on its own object, as the main menu does.
class SignInHost : public platform::ComponentBase<SignInHost> {};

// Filled in by the Login callbacks: done with ok still false means that the failure callback ran
// and error holds its text.
struct SignInResult {
  bool done = false;
  bool ok = false;
  std::string error;
};

// Runs the real client against the real shop from a bare menu scene. The client and the object
// that runs the sign-in tasks are separate, so a test can destroy the client while its task goes
// on.
class ShopClientTest : public ShopTest {
 protected:
  void SetUp() override {
    UseBareMenuScene();
    StartToMenu();
    platform::GameObject* o = engine->CreateObject("Shop client");
    client = o->AddComponent<APIController>();
    host = engine->CreateObject("Host")->AddComponent<SignInHost>();
  }

  // Waits for one Login to end. The result is shared with the callbacks, so it stays valid for
  // them even if the wait gives up first. Login and password are the same on each call; only the
  // token varies.
  SignInResult SignIn(const std::string& token) {
    auto result = std::make_shared<SignInResult>();
    host->StartTask(client->Login([result] { result->done = result->ok = true; },
                                  [result](std::string e) {
                                    result->done = true;
                                    result->error = std::move(e);
                                  },
                                  "login", "password", token));
    EXPECT_TRUE(RunUntil([&] { return result->done; }));
    return *result;
  }

  // A real web sign-in: the sign-in page's form, as the web view posts it.
  std::string WebSignInToken(const std::string& login, const std::string& password) {
    auto r = engine->web().Post(engine->settings().Get("shop.base_url") + "/sign-in/",
                                "");
    // Both values are form-encoded, so a "&" or "=" inside them cannot split the body into other
    // fields.
    r->set_body("login=" + platform::WebClient::FormEncode(login) +
                "&password=" + platform::WebClient::FormEncode(password));
    engine->web().Send(r);
    EXPECT_TRUE(RunUntil([&] { return r->isDone(); }));
    std::string page = r->text();
    // Takes the text after "token=" (6 characters) up to the next quote. A page without a token,
    // as after a wrong password, gives an empty string.
    auto at = page.find("token=");
    if (at == std::string::npos) return "";
    std::string token = page.substr(at + 6, page.find('"', at) - at - 6);
    // The page's address is percent-encoded.
    std::string decoded;
    // Turns "%3D" into the byte 0x3D, which is "=", and then skips the two digits. A "%" with
    // fewer than two characters after it is copied as it stands.
    for (size_t i = 0; i < token.size(); ++i) {
      if (token[i] == '%' && i + 2 < token.size()) {
        decoded.push_back(static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        decoded.push_back(token[i]);
      }
    }
    return decoded;
  }

  APIController* client = nullptr;
  SignInHost* host = nullptr;
};

// An empty token selects the anonymous request, which has its own action and a body of "1". The
// shop answers it with three figures and two environments, the baseline that later tests compare
// with.
TEST_F(ShopClientTest, AnAnonymousSignInIsOnePostOfOneWithoutACookie) {
  SignInResult r = SignIn("");
  ASSERT_TRUE(r.ok) << r.error;
  auto requests = SignInRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].action, "kivo_auth_anonym");
  EXPECT_EQ(requests[0].body, "1");
  EXPECT_FALSE(requests[0].has_cookie);
  EXPECT_TRUE(client->IsLoginned);
  ASSERT_EQ(client->ModelsDatabase.size(), 3u);
  EXPECT_EQ(client->ModelsDatabase[0].isRaw, 0);  // an avatar figure first
  EXPECT_EQ(client->ModelsDatabase[1].title, "Anna");
  EXPECT_EQ(client->ModelsDatabase[1].isRaw, 1);
  EXPECT_EQ(client->ModelsDatabase[1].scan_id, "10571");
  EXPECT_EQ(client->EnvironmentDatabase.size(), 2u);
  // The client keeps the {0} placeholder in the address as it came.
  EXPECT_NE(client->EnvironmentDatabase[0].kivo_asset_url.find("{0}"), std::string::npos);
}

TEST_F(ShopClientTest, ATokenFromARealWebSignInSignsInToThatAccount) {
  const auto& guest = shop->demoAccounts()[0];
  std::string token = WebSignInToken(guest.login, guest.password);
  ASSERT_FALSE(token.empty());
  SignInResult r = SignIn(token);
  ASSERT_TRUE(r.ok) << r.error;
  // Four figures instead of the anonymous three show that the shop recognised the account behind
  // the cookie.
  EXPECT_EQ(client->ModelsDatabase.size(), 4u);
  EXPECT_EQ(client->userInfo.username, "guest");
  EXPECT_EQ(client->userInfo.email, "guest@sculptora.test");
  auto requests = SignInRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].action, "kivo_auth");
  // The cookie sent is the decoded token. Its first 20 characters are the cookie name (19) and the
  // equals sign, so the search below looks for the session value alone and would also find it
  // logged without its name.
  EXPECT_EQ(requests[0].cookie, APIController::PrepareCookies(token));
  // The cookie never reaches the log.
  for (const auto& line : engine.log())
    EXPECT_EQ(line.text.find(requests[0].cookie.substr(20)), std::string::npos) << line.text;
  EXPECT_FALSE(WebSignInToken(guest.login, "wrong password").size());
}

// A 401 wipes all stored preferences, not only the token, and loads StartScene, after which the
// clean-up opens the web sign-in page.
TEST_F(ShopClientTest, AStaleTokenWipesThePreferencesAndSignsOutToTheSignInPage) {
  std::vector<std::string> cleanup;
  // Records the call instead of opening a page.
  sculptora::LoadingCanvas::Instance->signOutCleanUp.open_web_sign_in = [&] { cleanup.push_back("web"); };
  // A token, another text and an integer are stored, to show that the wipe also reaches keys that
  // have nothing to do with signing in.
  engine->preferences().SetString("token", "c3RhbGU9dG9rZW4");
  engine->preferences().SetString("LastModelName", "anna");
  engine->preferences().SetInt("_BESTSCORE", 12);
  SignInResult r = SignIn("c2N1bHB0b3JhX2xvZ2dlZF9pbj1leHBpcmVk");  // an unknown session
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "401");
  EXPECT_TRUE(engine->preferences().Keys().empty());
  EXPECT_FALSE(client->IsLoginned);
  // The clean-up step runs only after StartScene has loaded, which takes some frames, so the test
  // waits for both.
  EXPECT_TRUE(RunUntil([&] { return Active() == "StartScene" && !cleanup.empty(); }));
  EXPECT_TRUE(engine.Logged(LogType::Error, "401"));
}

// The lists are replaced, not added to: three figures and then the account's four must give 4, not
// 7, and two environments twice must stay 2.
TEST_F(ShopClientTest, ASecondSignInReplacesBothLists) {
  ASSERT_TRUE(SignIn("").ok);
  const auto& dev = shop->demoAccounts()[1];
  ASSERT_TRUE(SignIn(dev.token).ok);
  ASSERT_EQ(client->ModelsDatabase.size(), 4u);
  EXPECT_EQ(client->ModelsDatabase[0].name, "HumanFemale");
  EXPECT_EQ(client->EnvironmentDatabase.size(), 2u);
  EXPECT_EQ(client->userInfo.username, "Mara Lind");
}

// A failed connection leaves the catalogue of the earlier sign-in in place, and the client still
// counts as signed in.
TEST_F(ShopClientTest, WithoutAServerTheSignInFailsAndChangesNothing) {
  ASSERT_TRUE(SignIn("").ok);
  // Nothing is expected to listen on port 9, so the connection fails before any HTTP answer.
  engine->settings().Set("shop.base_url", "http://127.0.0.1:9");
  SignInResult r = SignIn("");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(client->ModelsDatabase.size(), 3u);
  EXPECT_TRUE(client->IsLoginned);
}

// A token that cannot be decoded still goes out as a token sign-in, only with an empty Cookie
// header. The request is captured raw because the check needs the exact bytes of the header line.
TEST_F(ShopClientTest, AnInvalidBase64TokenSendsAnEmptyCookieHeader) {
  // An empty JSON object is accepted as a catalogue, so this sign-in counts as a success.
  testing_support::RawRequestCapture capture(
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}");
  engine->settings().Set("shop.base_url", capture.Url("").substr(0, capture.Url("").size()));
  SignInResult r = SignIn("not*base64!");
  EXPECT_TRUE(r.ok) << r.error;
  std::string head = capture.Head();
  EXPECT_NE(head.find("POST /wp-admin/admin-ajax.php?action=kivo_auth HTTP/1.1"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nCookie:\r\n"), std::string::npos) << head;
}

// A shop that answers whatever the test puts in `answer`.
class CannedShop {
 public:
  // The handler runs on a server thread while the test may be changing the answer, so both sides
  // take the mutex.
  CannedShop() {
    server.server().Post("/wp-admin/admin-ajax.php", [this](const httplib::Request&, httplib::Response& r) {
      std::lock_guard lock(mutex);
      r.set_content(answer, "application/json");
    });
    server.Start();
  }
  void Answer(std::string body) {
    std::lock_guard lock(mutex);
    answer = std::move(body);
  }
  std::string base() const { return server.Url(""); }

 private:
  testing_support::TestHttpServer server;
  std::mutex mutex;
  std::string answer;
};

// An answer is taken whole or not at all: after each refused one the client must still hold the
// three figures and two environments of the first sign-in.
TEST_F(ShopClientTest, MalformedCatalogueAnswersKeepThePreviousCatalogue) {
  ASSERT_TRUE(SignIn("").ok);
  CannedShop canned;
  engine->settings().Set("shop.base_url", canned.base());
  // The brackets are properly closed, so only the nesting limit can refuse this text, not its
  // syntax. A parser that recursed without a limit could run out of stack on 100000 levels.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const std::string figure =
      R"({"name":"n","is_raw":1,"scan_id":"s","kivo_asset_url":"u","title":"t","preview_url":"p"})";
  struct Case {
    const char* what;
    std::string body;
    std::string error_part;
  };
  // Each body is paired with a part of the error it must cause. 4294967296 is 2^32, which would
  // become 0 if cut to 32 bits. The last case has a valid figure before the broken environment, so
  // it shows that nothing is taken over before the whole answer has been read.
  const Case cases[] = {
      {"not JSON", "<html>502 Bad Gateway</html>", "not JSON"},
      {"an array", "[1,2,3]", "not a JSON object"},
      {"a figure without a key", R"({"personModels":[{"name":"n","is_raw":1}]})", "has no"},
      {"a quoted is_raw",
       R"({"personModels":[{"name":"n","is_raw":"1","scan_id":"s","kivo_asset_url":"u","title":"t","preview_url":"p"}]})",
       "is_raw"},
      {"a fractional is_raw",
       R"({"personModels":[{"name":"n","is_raw":1.5,"scan_id":"s","kivo_asset_url":"u","title":"t","preview_url":"p"}]})",
       "is_raw"},
      {"an is_raw past 32 bits",
       R"({"personModels":[{"name":"n","is_raw":4294967296,"scan_id":"s","kivo_asset_url":"u","title":"t","preview_url":"p"}]})",
       "is_raw"},
      {"personModels not an array", R"({"personModels":{"a":1}})", "not an array"},
      {"a user without e-mail", R"({"user":{"username":"a","first_name":"","last_name":"","middle_name":""}})",
       "email"},
      {"a deeply nested user field", R"({"user":{"username":)" + deep + "}}",
       "nested deeper than 64 levels"},
      {"a deeply nested figure field", "{\"personModels\":[{\"is_raw\":" + deep + "}]}",
       "nested deeper than 64 levels"},
      {"a good list, then a broken one",
       "{\"personModels\":[" + figure + "],\"environmentModels\":[{\"name\":1}]}", "has no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    canned.Answer(c.body);
    SignInResult r = SignIn("");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
    EXPECT_EQ(client->ModelsDatabase.size(), 3u);
    EXPECT_EQ(client->ModelsDatabase[1].title, "Anna");
    EXPECT_EQ(client->EnvironmentDatabase.size(), 2u);
    EXPECT_TRUE(client->IsLoginned);
    EXPECT_TRUE(engine.Logged(LogType::Error, "The catalogue answer cannot be read"));
  }
}

// Unknown keys are ignored, a number in a text field is read as its text (5 gives "5"), null is
// read as "null", and is_raw is kept as the integer it is, here 7.
TEST_F(ShopClientTest, OddButValidAnswersAreTaken) {
  CannedShop canned;
  engine->settings().Set("shop.base_url", canned.base());
  // 20 << 20 is 20971520, so the title alone has 20 MB and the default size limit must lie above
  // that.
  std::string huge(20 << 20, 'x');
  canned.Answer(R"({"accessoryModels":[{"odd":true}],"environmentModels":[],"personModels":[)"
                R"({"name":"n","is_raw":7,"scan_id":5,"kivo_asset_url":"u","title":")" + huge +
                R"(","preview_url":null}],"user":{"username":"u","first_name":null,"last_name":"x",)"
                R"("middle_name":"m","email":"e@x"},"extra":1})");
  SignInResult r = SignIn("");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(client->ModelsDatabase.size(), 1u);
  EXPECT_EQ(client->ModelsDatabase[0].isRaw, 7);
  EXPECT_EQ(client->ModelsDatabase[0].scan_id, "5");
  EXPECT_EQ(client->ModelsDatabase[0].title.size(), huge.size());
  EXPECT_EQ(client->ModelsDatabase[0].preview_url, "null");
  // A JSON null in a user field reads as "null": here it is the first name.
  EXPECT_EQ(client->userInfo.first_name, "null");
  // The user name is rebuilt from the names: the first name "null", a space and the last name "x".
  EXPECT_EQ(client->userInfo.username, "null x");
}

// The test moves the client's clock while the shop really trickles.
class ManualWebClock {
 public:
  // The lambda shares ownership of the time value, so the web client can go on reading it after
  // this object is gone.
  explicit ManualWebClock(platform::Engine& engine) {
    engine.web().set_clock([time = time_] { return *time; });
  }
  void Set(double seconds) { *time_ = seconds; }
  void Advance(double seconds) { *time_ += seconds; }
  double now() const { return *time_; }

 private:
  std::shared_ptr<double> time_ = std::make_shared<double>(0);
};

// A sign-in shop that sends a few bytes every 50 ms and never finishes.
class TricklingShop {
 public:
  // Each call of the provider sends ten spaces, waits 50 ms and asks to be called again while the
  // connection can still be written to. The sink is never told that the body is done, so the
  // answer stays incomplete.
  TricklingShop() {
    server.server().Post("/wp-admin/admin-ajax.php", [](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        sink.write("          ", 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.is_writable();
      });
    });
    server.Start();
  }
  std::string base() const { return server.Url(""); }

 private:
  testing_support::TestHttpServer server;
};

// A free local port whose number holds "401", with nothing listening.
int RefusingPortWith401() {
  // Each number from 40100 to 40199 contains "401". A successful bind shows that the port is free;
  // the socket is then closed without listening, so a connection is refused as long as nothing
  // else takes the port. If all hundred are in use, the result is 0.
  for (int port = 40100; port < 40200; ++port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool free = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    if (free) return port;
  }
  return 0;
}

// Each answer puts the digits 401 into the error text without being a 401 status. A client that
// searched the text for them would wipe the preferences and sign the user out, so the decision has
// to rest on the status itself.
TEST_F(ShopClientTest, OnlyAnHttpStatus401RejectsTheTokenNotA401InsideAnotherError) {
  ASSERT_TRUE(SignIn("").ok);
  std::vector<std::string> cleanup;
  sculptora::LoadingCanvas::Instance->signOutCleanUp.open_web_sign_in = [&] { cleanup.push_back("web"); };
  int port = RefusingPortWith401();
  ASSERT_NE(port, 0);
  struct Case {
    const char* what;
    std::string raw_answer;  // empty: nothing listens
  };
  // A reason phrase is free text from the server: "4011" and "1401 ms" both contain 401, while the
  // statuses are 500 and 403.
  const Case cases[] = {
      {"a refused connection to a port with 401 in it", ""},
      {"a status 500 whose reason phrase ends in 4011",
       "HTTP/1.1 500 Internal Server Error 4011\r\nContent-Length: 0\r\n\r\n"},
      {"a status 403 after 1401 ms", "HTTP/1.1 403 Forbidden after 1401 ms\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stored again for each case, so that each starts with values a rejection would remove.
    engine->preferences().SetString("token", "c3RhbGU9dG9rZW4");
    engine->preferences().SetString("LastModelName", "anna");
    // Declared outside the branch so that the capture lives until the sign-in has ended.
    std::unique_ptr<testing_support::RawRequestCapture> server;
    if (c.raw_answer.empty()) {
      engine->settings().Set("shop.base_url", "http://127.0.0.1:" + std::to_string(port));
    } else {
      server = std::make_unique<testing_support::RawRequestCapture>(c.raw_answer);
      engine->settings().Set("shop.base_url", server->Url(""));
    }
    SignInResult r = SignIn("c3RhbGU9dG9rZW4");
    EXPECT_FALSE(r.ok);
    // A real rejection reports exactly "401"; here the digits may only be part of a longer
    // message.
    EXPECT_NE(r.error, "401");
    EXPECT_NE(r.error.find("401"), std::string::npos) << r.error;  // the digits are there
    EXPECT_EQ(engine->preferences().GetString("LastModelName"), "anna");
    EXPECT_TRUE(engine->preferences().HasKey("token"));
    EXPECT_TRUE(client->IsLoginned);
    EXPECT_EQ(client->ModelsDatabase.size(), 3u);
    // A sign-out would change the scene over several frames, so some are run before the test
    // concludes that nothing happened.
    engine->RunFrames(30);
    EXPECT_EQ(Active(), "Menu");
    EXPECT_TRUE(cleanup.empty());
    EXPECT_TRUE(engine.Logged(LogType::Error, r.error));
  }
}

// Bytes keep arriving, so a limit on the pause between them would never end this request; the
// limit must cover the whole exchange. The client's clock is moved by hand, so no real minute has
// to pass.
TEST_F(ShopClientTest, ATricklingSignInEndsWithinItsTimeLimitAndChangesNothing) {
  ASSERT_TRUE(SignIn("").ok);
  TricklingShop trickling;
  engine->settings().Set("shop.base_url", trickling.base());
  engine->preferences().SetString("LastModelName", "anna");
  ManualWebClock clock(*engine);
  struct Case {
    const char* limit_setting;  // nullptr: the default of 60 s
    double limit;
  };
  // The order matters: once made, the setting stays in force, so the case that relies on the
  // default comes first.
  for (const Case& c : {Case{nullptr, 60}, Case{"20", 20}}) {
    SCOPED_TRACE(c.limit);
    if (c.limit_setting) engine->settings().Set("shop.sign_in.timeout_seconds", c.limit_setting);
    clock.Set(0);
    // Login is started here and not through SignIn, because the clock must move between the
    // engine's steps.
    auto result = std::make_shared<SignInResult>();
    host->StartTask(client->Login([result] { result->done = result->ok = true; },
                                  [result](std::string e) {
                                    result->done = true;
                                    result->error = std::move(e);
                                  },
                                  "", "", ""));
    // Each round moves the clock by 0.25 s, so a limit of 60 s is reached after about 240 rounds.
    // The bound of 300 s ends the loop if the limit never takes effect.
    while (!result->done && clock.now() < 300) {
      engine->Step();
      engine->web().Poll(1);
      clock.Advance(0.25);
    }
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->ok);
    EXPECT_NE(result->error.find("timed out"), std::string::npos) << result->error;
    // The end must come after the limit but at most one second later: for 60 s, above 60 and up to
    // 61. This also catches a client that gives up too early.
    EXPECT_GT(clock.now(), c.limit);
    EXPECT_LE(clock.now(), c.limit + 1);
    EXPECT_EQ(engine->preferences().GetString("LastModelName"), "anna");
    EXPECT_EQ(client->ModelsDatabase.size(), 3u);
    EXPECT_TRUE(client->IsLoginned);
  }
}

TEST_F(ShopClientTest, ASignInAnswerHasASizeLimitAndOnlyItsBeginningIsLogged) {
  CannedShop canned;
  engine->settings().Set("shop.base_url", canned.base());
  std::string figures;
  // Two hundred figures with titles of 1000 characters make a little over 200000 bytes, which is
  // above 64 KB (65536 bytes) and below 1024 KB (1048576 bytes). The same text can thus be refused
  // first and taken later.
  for (int i = 0; i < 200; ++i) {
    if (i) figures += ",";
    figures += R"({"name":"n)" + std::to_string(i) + R"(","is_raw":1,"scan_id":"s","kivo_asset_url":"u","title":")" +
               std::string(1000, 't') + R"(","preview_url":"p"})";
  }
  const std::string catalogue = R"({"personModels":[)" + figures + "]}";
  ASSERT_GT(catalogue.size(), 200000u);
  canned.Answer(catalogue);

  engine->settings().Set("shop.sign_in.max_body_kilobytes", "64");
  SignInResult refused = SignIn("");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("larger than the limit of 65536 bytes"), std::string::npos)
      << refused.error;
  // This is the first sign-in of the test, so a refused answer leaves the client signed out.
  EXPECT_FALSE(client->IsLoginned);

  engine->settings().Set("shop.sign_in.max_body_kilobytes", "1024");
  SignInResult taken = SignIn("");
  ASSERT_TRUE(taken.ok) << taken.error;
  EXPECT_EQ(client->ModelsDatabase.size(), 200u);
  bool logged_excerpt = false;
  for (const auto& line : engine.log()) {
    // Holds for each line of the log, although the answer itself has over 200000 bytes.
    EXPECT_LT(line.text.size(), 8192u) << line.text.substr(0, 200);
    // rfind with position 0 matches only at the start of a line, so this finds the line that opens
    // with the catalogue's text and also names its full size.
    logged_excerpt |= line.text.rfind(R"({"personModels":[)", 0) == 0 &&
                      line.text.find("(" + std::to_string(catalogue.size()) + " bytes in all)") !=
                          std::string::npos;
  }
  EXPECT_TRUE(logged_excerpt);
}

// The task belongs to the host, so it goes on after the client is destroyed and has to notice that
// itself. The canned answer would be accepted, so the failure can only come from the missing
// client.
TEST_F(ShopClientTest, AClientDestroyedWhileItsSignInWaitsEndsTheSignInAsAFailure) {
  CannedShop canned;
  canned.Answer("{}");
  engine->settings().Set("shop.base_url", canned.base());
  auto result = std::make_shared<SignInResult>();
  host->StartTask(client->Login([result] { result->done = result->ok = true; },
                                [result](std::string e) {
                                  result->done = true;
                                  result->error = std::move(e);
                                },
                                "", "", ""));
  // Happens before the engine takes another step, while the sign-in is still under way. The
  // pointer is cleared so that nothing uses the destroyed component.
  engine->Destroy(&client->gameObject());
  client = nullptr;
  ASSERT_TRUE(RunUntil([&] { return result->done; }));
  EXPECT_FALSE(result->ok);
  EXPECT_NE(result->error.find("the shop client is gone"), std::string::npos) << result->error;
}

// A sign-in task that throws part-way (here: out of memory while the
// catalogue is parsed, in a helper process under a memory limit) still
// ends through its failure callback.
TEST_F(ShopClientTest, AFaultInsideTheSignInEndsItThroughItsFailurePath) {
  CannedShop canned;
  // 16 MB of "0,": within the size limit, but its parse needs far more
  // memory than the helper may take.
  std::string body = "[";
  // 16 << 20 is 16777216 bytes. Each round adds the two characters "0,", and the closing "0]"
  // avoids a trailing comma, so the array stays valid JSON.
  body.reserve(16 << 20);
  while (body.size() < (16 << 20)) body += "0,";
  body += "0]";
  canned.Answer(body);
  testing_support::TempDir probe_dir;
  // The memory limit needs a process of its own, since in this one it would also hit the test and
  // its server.
  testing_support::ChildProcess probe({SIGN_IN_PROBE, canned.base(), probe_dir.path().string()});
  ASSERT_TRUE(probe.started());
  std::string out;
  char buf[512];
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The line may arrive in pieces, so reads are joined until a newline comes. A result of 0 means
  // the helper has closed its output, a negative one an error. The deadline is checked between
  // reads.
  while (out.find("\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
    ssize_t n = read(probe.output(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  // The exception must be caught inside the sign-in and its message handed to the failure
  // callback; a helper that crashed would print no such line.
  EXPECT_EQ(out, "failure: The sign-in failed: std::bad_alloc\n");
}

// A first name replaces the user name, followed by the last name if there is one: "Kim" and "Park"
// give "Kim Park". A last name alone changes nothing, so "kim" stays.
TEST(Catalogue, TheUserNameFollowsTheFirstAndLastNames) {
  struct Case {
    const char* user;
    const char* username;
  };
  // Blanks are trimmed at both ends, and a first name made of blanks counts as empty, so the
  // fourth case gives "kim". In the fifth, an escaped quote comes out as a backslash and a space.
  const Case cases[] = {
      {R"({"username":"kim","first_name":"Kim","last_name":"","middle_name":"","email":""})", "Kim"},
      {R"({"username":"kim","first_name":"","last_name":"Park","middle_name":"","email":""})", "kim"},
      {R"({"username":"kim","first_name":"Kim","last_name":"Park","middle_name":"","email":""})", "Kim Park"},
      {R"({"username":"  kim  ","first_name":"  ","last_name":"","middle_name":"","email":""})", "kim"},
      {R"({"username":"a\"b","first_name":"","last_name":"","middle_name":"","email":""})", "a\\ b"},
  };
  for (const Case& c : cases) {
    sculptora::UserInfo user;
    std::string error;
    auto doc = platform::JsonDocument::Parse(c.user);
    ASSERT_TRUE(doc) << c.user;
    ASSERT_TRUE(sculptora::ParseUser(doc->root(), user, error)) << error;
    EXPECT_EQ(user.username, c.username) << c.user;
  }
}

TEST(Catalogue, TopLevelKeysAreReadInAnyOrderAndExtrasAreIgnored) {
  sculptora::Catalogue c;
  std::string error;
  // environmentModels comes before personModels here, and even a number in place of the
  // accessoryModels list is accepted. A missing user is valid too and leaves has_user false.
  ASSERT_TRUE(sculptora::ParseCatalogueText(
      R"({"environmentModels":[{"name":"e","kivo_asset_url":"k","title":"t","preview_url":"p"}],)"
      R"("accessoryModels":5,"personModels":[{"name":"n","is_raw":0,"scan_id":"","kivo_asset_url":"u",)"
      R"("title":"t","preview_url":""}]})",
      c, error))
      << error;
  EXPECT_EQ(c.models.size(), 1u);
  EXPECT_EQ(c.environments.size(), 1u);
  EXPECT_FALSE(c.has_user);
}

// Base64 writes 3 bytes as 4 characters. A token of 10 characters needs two "=" to reach 12, one
// of 11 needs one and one of 12 none. A length of 5 leaves a single character over, which no
// padding can complete.
TEST(PrepareCookies, PadsTheTokenToAMultipleOfFourAndDecodesIt) {
  // "abcdefg" is 10 characters of Base64 without padding, "abcdefghi" 12.
  EXPECT_EQ(APIController::PrepareCookies("YWJjZGVmZw"), "abcdefg");
  // Padding that is already there is not added a second time.
  EXPECT_EQ(APIController::PrepareCookies("YWJjZGVmZw=="), "abcdefg");
  EXPECT_EQ(APIController::PrepareCookies("YWJjZGVmZ2hp"), "abcdefghi");
  EXPECT_EQ(APIController::PrepareCookies("YWJjZGVmZ2g"), "abcdefgh");
  EXPECT_EQ(APIController::PrepareCookies("c2Vzc2lvbj0xMjM="), "session=123");
  // Not Base64, or not a header value: no cookie.
  for (const char* bad : {"YWJjZ", "not*base64!", "YW Jj", "YWJj\nZGVm", "YQ0KU2V0LUNvb2tpZTogeD0x"})
    EXPECT_EQ(APIController::PrepareCookies(bad), "") << bad;
}

// No shop client is created here, as the device list needs only the engine with its settings and
// preferences.
class SupportedDevicesTest : public ShopTest {
 protected:
  void SetUp() override {
    UseBareMenuScene();
    StartToMenu();
  }
  // Returns the raw stored text, not the parsed list, so that tests can compare it exactly.
  std::string Stored() { return engine->preferences().GetString(QuormelSupportedDevices::KEY); }
};

// The list keeps its order and its repeats: 340 entries but only 285 distinct names, one of them
// present three times. Code that counts or indexes the entries must not assume unique names.
TEST_F(SupportedDevicesTest, TheBuiltInListHasItsThreeHundredFortyNames) {
  auto list = QuormelSupportedDevices::GetDevices(*engine);
  ASSERT_EQ(list.size(), 340u);
  EXPECT_EQ(list.front(), "Google Pixel");
  EXPECT_EQ(list[171], "Xiaomi Redmi 3S");
  EXPECT_EQ(list[172], "ANE-LX1");
  EXPECT_EQ(list.back(), "VTR-TL00");
  EXPECT_EQ(std::count(list.begin(), list.end(), "samsung SM-G955U"), 3);
  std::set<std::string> distinct(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), 285u);
  EXPECT_TRUE(QuormelSupportedDevices::IsSupported(*engine, "samsung SM-G950F"));
  EXPECT_FALSE(QuormelSupportedDevices::IsSupported(*engine, "Samsung SM-G950F"));  // case counts
}

// The answer is stored as it was received and not written out again from parsed JSON, so spacing
// and key order survive.
TEST_F(SupportedDevicesTest, ARefreshOverHttpsStoresTheAnswerByteForByte) {
  QuormelSupportedDevices::Refresh(*engine);
  ASSERT_TRUE(RunUntil([&] { return engine.Logged("QuormelSupportedDevices Refresh Success"); }));
  // Binary mode keeps line endings as they are, so the comparison is with the file's exact bytes.
  std::ifstream file(std::string(SCULPTORA_CONTENT_DIR) + "/devices_obj.json", std::ios::binary);
  std::string served((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Stored(), served);
  EXPECT_TRUE(QuormelSupportedDevices::IsSupported(*engine, "Desktop PC"));
  EXPECT_TRUE(engine.Logged("QuormelSupportedDevices deviceModel=Test Device"));
  EXPECT_TRUE(engine.Logged("QuormelSupportedDevices json:\n" + served));
  // The shop counts requests to its HTTPS server under the path with "https:" in front.
  EXPECT_EQ(shop->RequestCount("https:/devices_obj.json"), 1);
}

// The stored list is replaced only after a successful fetch, so a device without a connection
// keeps the last list it received.
TEST_F(SupportedDevicesTest, AFailingRefreshKeepsTheOldList) {
  QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Old Phone"]})");
  engine->settings().Set("devices.port", "9");
  QuormelSupportedDevices::Refresh(*engine);
  ASSERT_TRUE(RunUntil([&] { return engine.Logged(LogType::Error, "QuormelSupportedDevices Refresh error: "); }));
  EXPECT_EQ(Stored(), R"({"list":["Old Phone"]})");
}

// Stored text that is not JSON falls back to the 340 built-in names with a warning. A JSON object
// without "list" is different: it counts as a list with no names, so no device is supported.
TEST_F(SupportedDevicesTest, AStoredListThatDoesNotParseFallsBackToTheBuiltInOne) {
  QuormelSupportedDevices::SetDevices(*engine, "<html>oops</html>");
  EXPECT_EQ(QuormelSupportedDevices::GetDevices(*engine).size(), 340u);
  EXPECT_TRUE(engine.Logged(LogType::Warning, "the built-in list is used"));
  QuormelSupportedDevices::SetDevices(*engine, R"({"other":1})");
  EXPECT_TRUE(QuormelSupportedDevices::GetDevices(*engine).empty());  // no "list": an empty one
}

// A devices server with the shop's certificate that answers whatever the
// test puts in `answer`; a "trickle" answer never ends.
class CannedDevicesServer {
 public:
  // Reads the certificate and key from the shop's "tls" folder, so the shop must have made them
  // before this object is constructed. A client set up to trust the shop then accepts this server
  // as well.
  explicit CannedDevicesServer(const std::filesystem::path& shop_data)
      : server(sculptora::shop::CertificatePaths(shop_data / "tls").server_cert.string(),
               sculptora::shop::CertificatePaths(shop_data / "tls").server_key.string()) {
    server.server().Get("/devices_obj.json", [this](const httplib::Request&, httplib::Response& r) {
      std::string body;
      {
        // Copies the answer under the lock and sends it without, so a long response does not block
        // the test from setting the next one.
        std::lock_guard lock(mutex);
        body = answer;
      }
      if (body != "trickle") {
        r.set_content(body, "application/octet-stream");
        return;
      }
      r.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        sink.write("          ", 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.is_writable();
      });
    });
    // Start returns the port in use, which the test puts into the settings to send the client
    // here.
    port = server.Start();
  }
  void Answer(std::string body) {
    std::lock_guard lock(mutex);
    answer = std::move(body);
  }
  int port = 0;

 private:
  testing_support::TestHttpServer server;
  std::mutex mutex;
  std::string answer;
};

// Each answer breaks one rule, and each must leave the old list as it was and log no success.
TEST_F(SupportedDevicesTest, AnAnswerThatIsNotAFittingListIsNotStoredAndTheOldListStays) {
  CannedDevicesServer devices(shop_dir.path() / "shop");
  engine->settings().Set("devices.port", std::to_string(devices.port));
  // 16 KB is 16384 bytes. The name of 20000 characters goes over that, while the 10000 brackets of
  // the nesting case stay below it and are refused for their depth alone.
  engine->settings().Set("devices.max_body_kilobytes", "16");
  ManualWebClock clock(*engine);
  const std::string old_list = R"({"list":["Old Phone"]})";
  struct Case {
    const char* what;
    std::string answer;
    const char* error_part;
  };
  const Case cases[] = {
      {"an error page", "<html>502 Bad Gateway</html>", "not a devices list (not JSON"},
      {"a list that is a text", R"({"list":"Pixel3"})", "not a devices list (\"list\" is not an array)"},
      {"names that are numbers", R"({"list":[1,2]})", "not a devices list"},
      {"deep nesting", "{\"list\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
       "nested deeper than 64 levels"},
      {"more than the size limit", R"({"list":[")" + std::string(20000, 'x') + R"("]})",
       "larger than the limit of 16384 bytes"},
      {"an answer that never ends", "trickle", "timed out: no complete answer within 60 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuormelSupportedDevices::SetDevices(*engine, old_list);
    devices.Answer(c.answer);
    clock.Set(0);
    // The log still holds the errors of earlier cases, so only lines added from here on count for
    // this one.
    size_t log_lines = engine.log().size();
    QuormelSupportedDevices::Refresh(*engine);
    // Gives the first refresh error of this case, or an empty string while there is none yet,
    // which keeps the loop below running.
    auto refresh_error = [&] {
      for (size_t i = log_lines; i < engine.log().size(); ++i)
        if (engine.log()[i].text.rfind("QuormelSupportedDevices Refresh error: ", 0) == 0)
          return engine.log()[i].text;
      return std::string();
    };
    // Two clocks are at work. The client's clock moves 0.25 s a step, so its limit of 60 s is
    // reached after about 240 steps; the real clock ends the loop after 20 s if no error appears.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (refresh_error().empty() && std::chrono::steady_clock::now() < end) {
      engine->Step();
      engine->web().Poll(1);
      clock.Advance(0.25);
    }
    EXPECT_NE(refresh_error().find(c.error_part), std::string::npos) << refresh_error();
    EXPECT_EQ(Stored(), old_list);
    EXPECT_FALSE(engine.Logged("QuormelSupportedDevices Refresh Success"));
  }
  // After all the refusals a fitting list is still accepted, and its extra "version" key is stored
  // with it.
  devices.Answer(R"({"list":["New Phone"],"version":2})");
  QuormelSupportedDevices::Refresh(*engine);
  ASSERT_TRUE(RunUntil([&] { return engine.Logged("QuormelSupportedDevices Refresh Success"); }));
  EXPECT_EQ(Stored(), R"({"list":["New Phone"],"version":2})");
}

// Bases are constructed in the order they are listed, so the shop is running before AppTest
// receives the settings that point at it.
class UntrustingDevicesTest : public testing_support::RunningShop, public testing_support::AppTest {
 protected:
  static platform::Settings WithoutCa(platform::Settings s) {
    // Only the CA file is changed; the address and port still lead to the running shop, so the
    // refresh fails on trust and not on the connection.
    s.Set("net.ca_file", "");
    return s;
  }
  UntrustingDevicesTest() : AppTest(WithoutCa(ShopSettings())) {}
};

TEST_F(UntrustingDevicesTest, AnUntrustedCertificateFailsWithAClearError) {
  StartToMenu();
  QuormelSupportedDevices::Refresh(*engine);
  testing_support::RunUntil(*engine, [&] { return engine.Logged(LogType::Error, "Refresh error"); }, 10);
  EXPECT_TRUE(engine.Logged(LogType::Error, "QuormelSupportedDevices Refresh error: "));
  EXPECT_TRUE(engine.Logged(LogType::Error, "certificate"));
  // Nothing may be stored from a server whose certificate was refused.
  EXPECT_EQ(engine->preferences().GetString(QuormelSupportedDevices::KEY), "");
}

}  // namespace
