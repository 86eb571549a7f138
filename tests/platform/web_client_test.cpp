// Web requests against real servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/log.h"
#include "platform/formats/image_codec.h"
#include "platform/net/web_client.h"
#include "platform/resource/texture.h"
#include "server/certificates.h"
#include "test_http_server.h"
#include "tools/content/gzip_stream.h"
#include "test_support.h"

using platform::RequestLimits;
using platform::RequestResult;
using platform::WebClient;
using platform::WebLimits;
using platform::WebRequest;
using testing_support::SendAndPoll;
using testing_support::TestHttpServer;

namespace {

// Runs WebClient against a local server that answers, redirects, stalls, trickles or breaks off,
// and checks how each request ends and what it keeps of the body. SetUp writes the files,
// registers the handlers and then starts the server. A test makes a client with the limits it
// needs, takes requests from it and mostly lets SendAndPoll carry them to their end. Tests of time
// limits call Send and Poll themselves and replace the client's clock, so that a minute passes in
// a few polls. The HTTPS test adds a second server with its own certificate.
std::string GzipOfZeros(size_t size) { return content::GzipOfRepeats(std::string(1 << 20, '\0'), size); }

class WebClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.set_stderr_enabled(false);
    // The folders must exist first, because an ofstream does not create them. Each stream below is
    // a temporary that closes at the end of its statement, so the files are complete before a
    // request reads them.
    std::filesystem::create_directories(dir.path() / "streaming" / "Quormel");
    std::ofstream(dir.path() / "streaming" / "Quormel" / "Velcastrum.xml") << "<database/>";
    // Lies beside the streaming folder and not in it, so a request that returns its text has left
    // the folder it may read.
    std::ofstream(dir.path() / "secret.txt") << "outside";
    auto& s = http.server();
    s.Get("/hello", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("hello there", "text/plain");
    });
    // Answers with what arrived, joined by bars: body, content type, cookie and probe header. A
    // missing cookie reads "no cookie", while an empty one would read "cookie=".
    s.Post("/echo", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(q.body + "|" + q.get_header_value("Content-Type") + "|" +
                        (q.has_header("Cookie") ? "cookie=" + q.get_header_value("Cookie") : "no cookie") +
                        "|" + q.get_header_value("X-Probe"),
                    "text/plain");
    });
    s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& r) {
      // Path=/ makes the cookie apply to the whole server, so it also goes to /show-cookie.
      r.set_header("Set-Cookie", "session=abc123; Path=/");
      r.set_content("ok", "text/plain");
    });
    s.Get("/show-cookie", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(q.get_header_value("Cookie"), "text/plain");
    });
    s.Get("/status/(\\d+)", [](const httplib::Request& q, httplib::Response& r) {
      r.status = std::stoi(q.matches[1]);
      r.set_content("status page", "text/plain");
    });
    // Announces 1 MB but sends a single byte, then keeps the connection open without data.
    s.Get("/stall", [](const httplib::Request&, httplib::Response& r) {
      r.set_content_provider(1 << 20, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) sink.write("x", 1);
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               // Turns false once the client has gone, which ends a handler that
                               // would otherwise go on sleeping in a loop.
                               return sink.is_writable();
                             });
    });
    s.Get("/truncated", [](const httplib::Request&, httplib::Response& r) {
      // The announced length of 1000 is what lets the client tell that the 15 bytes it gets are
      // not the whole answer.
      r.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("only part of it", 15);
        return false;  // drop the connection
      });
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
      // A plain body carries its length in the headers, so its size is known before the data
      // comes.
      r.set_content(std::string(3 << 20, 'b'), "application/octet-stream");
    });
    s.Get("/big-unannounced", [](const httplib::Request&, httplib::Response& r) {
      // Chunked, so no length is announced and the limit can only be found broken while data
      // arrives. The offset counts the bytes sent so far: 48 chunks of 64 KB make 3 MB, then
      // done() ends the body.
      r.set_chunked_content_provider("application/octet-stream",
                                     [](size_t offset, httplib::DataSink& sink) {
                                       std::string chunk(64 << 10, 'c');
                                       if (offset < (3u << 20)) sink.write(chunk.data(), chunk.size());
                                       else sink.done();
                                       return true;
                                     });
    });
    s.Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
      // About 2 KB/s, for ever: above the low-speed floor, never done.
      r.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        // The temporary string lives until the end of the full expression, so its data stays valid
        // during the write.
        sink.write(std::string(100, 't').data(), 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.is_writable();
      });
    });
    s.Get("/half-then-stall", [](const httplib::Request&, httplib::Response& r) {
      // Announces 2 MB, sends the first 1 MB at once, then nothing.
      r.set_content_provider(2 << 20, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 std::string half(1 << 20, 'h');
                                 sink.write(half.data(), half.size());
                               }
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return sink.is_writable();
                             });
    });
    s.Get("/half-then-cut", [](const httplib::Request&, httplib::Response& r) {
      // Announces 2.4 MB, sends half, then drops the connection.
      r.set_content_provider(2400000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // Returning false before the announced length is reached drops the
                               // connection. Twelve pieces of 100000 bytes have gone out by then.
                               if (offset >= 1200000) return false;
                               std::string piece(std::min<size_t>(100000, 1200000 - offset), 'p');
                               return sink.write(piece.data(), piece.size());
                             });
    });
    s.Get("/chunked/(\\d+)", [](const httplib::Request& q, httplib::Response& r) {
      size_t total = std::stoul(q.matches[1]);
      r.set_chunked_content_provider("application/octet-stream",
                                     [total](size_t offset, httplib::DataSink& sink) {
                                       if (offset >= total) {
                                         sink.done();
                                         return true;
                                       }
                                       // The last chunk is cut to fit: 1200000 bytes are 24 chunks
                                       // of 49152 and one of 20352.
                                       std::string chunk(std::min<size_t>(48 << 10, total - offset), 'c');
                                       sink.write(chunk.data(), chunk.size());
                                       return true;
                                     });
    });
    s.Get("/bomb", [](const httplib::Request&, httplib::Response& r) {
      // 40 MB of zeros as about 40 KB of gzip.
      static const std::string bomb = GzipOfZeros(40 << 20);
      r.set_header("Content-Encoding", "gzip");
      r.set_content(bomb, "application/octet-stream");
    });
    s.Get("/to-file", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("file://" + (dir.path() / "secret.txt").string());
    });
    s.Get("/to-hello", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hello"); });
    s.Get("/picture.png", [](const httplib::Request&, httplib::Response& r) {
      // Four RGBA pixels. Only the last has an alpha other than 255, which lets the picture test
      // recognise it by that one byte.
      uint8_t px[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
      platform::Bytes png = platform::EncodePng(px, 2, 2);
      r.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    // Comes last, so that every handler is in place before the first request can arrive.
    http.Start();
  }

  std::unique_ptr<WebClient> Client(WebLimits limits = {}) {
    return std::make_unique<WebClient>(limits, log, streaming, data);
  }

  // The order of the members matters. The two folders are built from dir's path, so dir must come
  // before them, and the server is destroyed first, while the folder its handlers use still
  // exists.
  testing_support::TempDir dir;
  platform::Logger log;
  platform::StreamingAssets streaming{dir.path() / "streaming"};
  platform::DataFolder data{dir.path() / "data"};
  TestHttpServer http;
};

TEST_F(WebClientTest, AGetAnswersItsTextAndCompletesAtAPoll) {
  auto client = Client();
  auto r = client->Get(http.Url("/hello"));
  client->Send(r);
  // Sending alone never completes a request: the result shows up only in a later poll, so the
  // caller can still set things up after Send.
  EXPECT_FALSE(r->isDone());
  EXPECT_FLOAT_EQ(r->downloadProgress(), 0);
  // The request handed over here has already been sent above.
  ASSERT_TRUE(SendAndPoll(*client, r));
  EXPECT_TRUE(r->succeeded());
  EXPECT_EQ(r->text(), "hello there");
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_FLOAT_EQ(r->downloadProgress(), 1);
}

TEST_F(WebClientTest, APostSendsItsTextFormEncodedWithItsHeaders) {
  auto client = Client();
  auto r = client->Post(http.Url("/echo"), "a b&c=1");
  r->SetRequestHeader("X-Probe", "probe");
  ASSERT_TRUE(SendAndPoll(*client, r));
  // The whole text is encoded as one value: the blank becomes +, & becomes %26 and = becomes %3D,
  // so it cannot split into several form fields.
  EXPECT_EQ(r->text(), "a+b%26c%3D1|application/x-www-form-urlencoded|no cookie|probe");
}

TEST_F(WebClientTest, AnEmptyHeaderValueIsSentAsAnEmptyHeader) {
  // Looks at the raw request, because httplib's get_header_value gives the same empty string for a
  // missing header as for an empty one.
  testing_support::RawRequestCapture capture;
  auto client = Client();
  auto r = client->Post(capture.Url("/x"), "1");
  r->SetRequestHeader("Cookie", "");
  ASSERT_TRUE(SendAndPoll(*client, r));
  // The line breaks on both sides make this match a complete header line with nothing after the
  // colon.
  EXPECT_NE(capture.Head().find("\r\nCookie:\r\n"), std::string::npos) << capture.Head();
}

TEST_F(WebClientTest, TheCookieCacheIsSharedAndCanBeCleared) {
  auto client = Client();
  ASSERT_TRUE(SendAndPoll(*client, client->Get(http.Url("/set-cookie"))));
  auto with = client->Get(http.Url("/show-cookie"));
  ASSERT_TRUE(SendAndPoll(*client, with));
  EXPECT_EQ(with->text(), "session=abc123");
  client->ClearCookieCache();
  auto without = client->Get(http.Url("/show-cookie"));
  ASSERT_TRUE(SendAndPoll(*client, without));
  // With no Cookie header the handler's answer is empty, so empty text means that nothing was
  // sent.
  EXPECT_EQ(without->text(), "");
  // No cookie jar is ever written.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("cookie"), std::string::npos);
}

TEST_F(WebClientTest, ServerFaultsEndAsErrorsNeverAsAHang) {
  WebLimits tight;
  tight.low_speed_bytes_per_second = 1000;
  tight.low_speed_seconds = 1;
  // Equal to the length /stall announces, so that request is not refused for its size and has to
  // end for its speed. The two big bodies of 3 MB are over it.
  tight.max_body_bytes = 1 << 20;
  auto client = Client(tight);
  struct Case {
    std::string url;
    RequestResult result;
    std::string error_part;
  };
  // A complete answer with an error status is a protocol error; a transfer that fails or is
  // refused on the way is a connection error.
  const Case cases[] = {
      {http.Url("/status/401"), RequestResult::kProtocolError, "HTTP/1.1 401 Unauthorized"},
      {http.Url("/status/500"), RequestResult::kProtocolError, "500"},
      {"http://127.0.0.1:9/", RequestResult::kConnectionError, "onnect"},
      {http.Url("/stall"), RequestResult::kConnectionError, "too slow"},
      {http.Url("/truncated"), RequestResult::kConnectionError, "transfer closed"},
      {http.Url("/big"), RequestResult::kConnectionError, "larger than the limit"},
      {http.Url("/big-unannounced"), RequestResult::kConnectionError, "larger than the limit"},
  };
  for (const Case& c : cases) {
    auto r = client->Get(c.url);
    ASSERT_TRUE(SendAndPoll(*client, r, 20)) << c.url;
    EXPECT_EQ(r->result(), c.result) << c.url << ": " << r->error();
    EXPECT_NE(r->error().find(c.error_part), std::string::npos) << c.url << ": " << r->error();
  }
}

// The time limits read the client's clock; here the test moves it, while
// the server really trickles.
TEST_F(WebClientTest, EachKindOfRequestEndsWithinItsTimeLimitOnATricklingServer) {
  RequestLimits sign_in;
  sign_in.total_seconds = 60;
  // At about 2 KB/s neither this size nor the 1 MB below is reached, so only the time can end
  // these requests.
  sign_in.max_body_bytes = 32 << 20;
  RequestLimits devices;
  devices.total_seconds = 60;
  devices.max_body_bytes = 1 << 20;
  struct Case {
    const char* what;
    RequestLimits limits;
    double not_before, by;
    const char* error_part;
  };
  // The clock moves in steps of 0.25 s, so a limit of 60 s is noticed at 60.25 and falls between
  // the two bounds. The content case has no such total: it ends when its grace time of 30 s is
  // over, as the trickle is far below the average speed asked for.
  const Case cases[] = {
      {"sign-in", sign_in, 60, 61, "timed out: no complete answer within 60 s"},
      {"devices list", devices, 60, 61, "timed out"},
      {"content", WebLimits{}.ForContent(), 30, 31, "came too slowly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Client();
    double now = 0;
    // Set before Send, so that the request is timed by the test's clock from its start.
    client->set_clock([&now] { return now; });
    auto r = client->Get(http.Url("/trickle"));
    r->set_limits(c.limits);
    client->Send(r);
    // The wait for the first bytes needs real time, since the test's clock stands still until they
    // are there.
    auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->downloadedBytes() == 0 && std::chrono::steady_clock::now() < real_end) client->Poll(5);
    ASSERT_GT(r->downloadedBytes(), 0u) << "the trickle never started";
    // The bound of 300 s turns a limit that never takes effect into a failed test instead of an
    // endless loop.
    while (!r->isDone() && now < 300) {
      now += 0.25;
      client->Poll(1);
    }
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), RequestResult::kConnectionError);
    EXPECT_NE(r->error().find(c.error_part), std::string::npos) << r->error();
    EXPECT_GT(now, c.not_before);
    EXPECT_LE(now, c.by);
    EXPECT_EQ(r->data().size(), r->downloadedBytes());  // what came stays, to resume from
    // An ended request must also give up its transfer, or it would go on loading from a server
    // that never finishes.
    EXPECT_EQ(client->activeTransfers(), 0u);
  }
}

TEST_F(WebClientTest, ContentIsEndedOnlyWhenItsAverageSpeedFallsBelowTheFloor) {
  auto client = Client();  // content: 16 KB/s on average once 30 s have passed
  double now = 0;
  client->set_clock([&now] { return now; });
  auto r = client->Get(http.Url("/half-then-stall"));
  client->Send(r);
  auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // All of the first half must be in before the clock moves. After that the byte count is fixed,
  // and the average depends on the value of now alone.
  while (r->downloadedBytes() < (1u << 20) && std::chrono::steady_clock::now() < real_end)
    client->Poll(5);
  ASSERT_EQ(r->downloadedBytes(), 1u << 20);
  // 1 MB in 60 s is 17 KB/s past the grace time: still fast enough.
  now = 60;
  client->Poll(1);
  EXPECT_FALSE(r->isDone());
  // 1 MB in 100 s is not.
  now = 100;
  // The same 1048576 bytes spread over 100 s are about 10 KB/s, below the floor of 16 KB/s. Sixty
  // seconds gave 17476 bytes per second, just above it.
  client->Poll(1);
  ASSERT_TRUE(r->isDone());
  EXPECT_NE(r->error().find("came too slowly"), std::string::npos) << r->error();
}

TEST_F(WebClientTest, ABodyNeverGrowsPastItsLimitAndARefusedOneIsFreed) {
  WebLimits limits;
  // Only a little above the 1200000 bytes of the accepted body, so a buffer that simply doubled,
  // from 1048576 to 2097152 for example, would break the capacity check below.
  limits.max_body_bytes = 1250000;
  auto client = Client(limits);
  auto accepted = client->Get(http.Url("/chunked/1200000"));
  ASSERT_TRUE(SendAndPoll(*client, accepted));
  ASSERT_TRUE(accepted->succeeded()) << accepted->error();
  EXPECT_EQ(accepted->data().size(), 1200000u);
  EXPECT_LE(accepted->data().capacity(), limits.max_body_bytes);
  EXPECT_EQ(accepted->textView().size(), 1200000u);

  auto small = client->Get(http.Url("/chunked/1000"));
  ASSERT_TRUE(SendAndPoll(*client, small));
  EXPECT_LE(small->data().capacity(), 2000u);  // no reservation kept for a small body

  // One body is over the limit by its announced length, the other only by what has arrived; both
  // must end with the same message.
  for (const char* path : {"/big-unannounced", "/big"}) {
    auto refused = client->Get(http.Url(path));
    ASSERT_TRUE(SendAndPoll(*client, refused));
    EXPECT_NE(refused->error().find("larger than the limit of 1250000 bytes"), std::string::npos)
        << path << ": " << refused->error();
    // Capacity and not size is checked, since a cleared vector can still hold on to its memory.
    EXPECT_EQ(refused->data().capacity(), 0u) << path;
  }
  // Part of an answer cut short is kept (a download may resume from it),
  // without a copy of it.
  auto roomy = Client();
  auto cut = roomy->Get(http.Url("/half-then-cut"));
  ASSERT_TRUE(SendAndPoll(*roomy, cut));
  EXPECT_EQ(cut->result(), RequestResult::kConnectionError);
  ASSERT_EQ(cut->data().size(), 1200000u);
  EXPECT_GE(cut->data().capacity(), 2400000u);  // the announced size, not a copy to fit
}

TEST_F(WebClientTest, ACompressionBombIsRefusedLongBeforeTheSizeLimit) {
  // The 40 MB are far below that limit, so the ratio has to stop the body: 40 MB from about 40 KB
  // is roughly 1000 to 1, and 100 to 1 is the most allowed.
  auto client = Client();  // content: a 512 MB limit
  auto r = client->Get(http.Url("/bomb"));
  ASSERT_TRUE(SendAndPoll(*client, r, 20));
  EXPECT_EQ(r->result(), RequestResult::kConnectionError);
  EXPECT_NE(r->error().find("expands to more than 100 times its compressed size"), std::string::npos)
      << r->error();
  EXPECT_EQ(r->data().capacity(), 0u);
}

TEST_F(WebClientTest, PerUseLimitsComeFromTheSettingsWithSaneDefaults) {
  platform::Settings settings;
  settings.Set("shop.sign_in.timeout_seconds", "20");
  settings.Set("shop.sign_in.max_body_kilobytes", "64");
  settings.Set("devices.timeout_seconds", "-5");      // not a limit: the default
  settings.Set("devices.max_body_kilobytes", "lots");  // not a number: the default
  // The name is the prefix of the two keys, and the numbers are the defaults in seconds and
  // kilobytes. A value of 64 becomes 64 * 1024 = 65536 bytes.
  RequestLimits sign_in = WebLimits::ForUse(settings, "shop.sign_in", 60, 1024);
  EXPECT_EQ(sign_in.total_seconds, 20);
  EXPECT_EQ(sign_in.max_body_bytes, 64u << 10);
  RequestLimits devices = WebLimits::ForUse(settings, "devices", 60, 1024);
  EXPECT_EQ(devices.total_seconds, 60);
  EXPECT_EQ(devices.max_body_bytes, 1024u << 10);
  // Zero is no valid size, so the default of 512 MB stays, unlike the speed floor on the next
  // line, where zero has a meaning of its own.
  settings.Set("net.max_body_megabytes", "0");
  settings.Set("net.min_average_bytes_per_second", "0");  // 0 turns the floor off
  WebLimits net = WebLimits::FromSettings(settings);
  EXPECT_EQ(net.max_body_bytes, 512u << 20);
  EXPECT_EQ(net.ForContent().min_average_bytes_per_second, 0);
  // Turning off the floor leaves the grace time at its default.
  EXPECT_EQ(net.ForContent().grace_seconds, 30);
}

TEST_F(WebClientTest, AddressesSpeakOnlyHttpAndHttpsAndRedirectsStayThere) {
  auto client = Client();
  auto followed = client->Get(http.Url("/to-hello"));
  ASSERT_TRUE(SendAndPoll(*client, followed));
  EXPECT_EQ(followed->text(), "hello there");
  auto to_file = client->Get(http.Url("/to-file"));
  ASSERT_TRUE(SendAndPoll(*client, to_file));
  EXPECT_FALSE(to_file->succeeded());
  // Failing is not enough: the text of the file must not be in the answer either.
  EXPECT_EQ(to_file->text().find("outside"), std::string::npos);
  for (const char* url : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    auto r = client->Get(url);
    ASSERT_TRUE(SendAndPoll(*client, r));
    EXPECT_EQ(r->result(), RequestResult::kConnectionError) << url;
  }
}

TEST_F(WebClientTest, FileAddressesReadOnlyTheStreamingAssets) {
  auto client = Client();
  std::string root = (dir.path() / "streaming").string();
  auto inside = client->Get("file://" + root + "/Quormel/Velcastrum.xml");
  ASSERT_TRUE(SendAndPoll(*client, inside));
  EXPECT_EQ(inside->text(), "<database/>");
  auto plain_path = client->Get(root + "/Quormel/Velcastrum.xml");
  ASSERT_TRUE(SendAndPoll(*client, plain_path));
  EXPECT_TRUE(plain_path->succeeded());
  // Three ways to fail: a file outside the folder, a path that begins with the folder but climbs
  // out through "..", and a file that does not exist. Comparing only the start of the path would
  // let the second one through.
  for (std::string bad : {"file://" + (dir.path() / "secret.txt").string(),
                          "file://" + root + "/../secret.txt", "file://" + root + "/missing.dat"}) {
    auto r = client->Get(bad);
    ASSERT_TRUE(SendAndPoll(*client, r));
    EXPECT_FALSE(r->succeeded()) << bad;
    EXPECT_TRUE(r->data().empty()) << bad;
  }
}

TEST_F(WebClientTest, APictureDecodesIntoATextureAndGarbageIsAnError) {
  auto client = Client();
  auto picture = client->Get(http.Url("/picture.png"), platform::ResponseKind::kTexture);
  ASSERT_TRUE(SendAndPoll(*client, picture));
  ASSERT_TRUE(picture->texture());
  EXPECT_EQ(picture->texture()->width(), 2);
  // Byte 4 * 3 + 3 = 15 is the alpha of the fourth pixel. Finding 128 there also shows that the
  // rows were not swapped, as the second pixel would then be last, with 255.
  EXPECT_EQ(picture->texture()->pixels()[4 * 3 + 3], 128);
  // The answer itself arrives whole with status 200; only turning plain text into a picture fails,
  // which has a result of its own.
  auto garbage = client->Get(http.Url("/hello"), platform::ResponseKind::kTexture);
  ASSERT_TRUE(SendAndPoll(*client, garbage));
  EXPECT_EQ(garbage->result(), RequestResult::kDataProcessingError);
}

// Adds nothing to the fixture but a suite name, so the plain server of SetUp runs here too, beside
// the HTTPS one the test starts.
class HttpsTest : public WebClientTest {};

TEST_F(HttpsTest, ACertificateIsTrustedOnlyThroughTheAddedAuthority) {
  std::string error;
  // Must come before the server is made, which needs the certificate and key files. They go into
  // the temporary folder, not into the system's certificates.
  ASSERT_TRUE(sculptora::shop::EnsureLocalCertificates(dir.path() / "tls", error)) << error;
  auto files = sculptora::shop::CertificatePaths(dir.path() / "tls");
  TestHttpServer https(files.server_cert.string(), files.server_key.string());
  https.server().Get("/devices_obj.json", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"list":["Pixel3"]})", "application/json");
  });
  https.Start();

  // With default limits the client does not know the local authority, so the request must end with
  // an error that names the certificate.
  auto untrusting = Client();
  auto refused = untrusting->Get(https.Url("/devices_obj.json"));
  ASSERT_TRUE(SendAndPoll(*untrusting, refused));
  EXPECT_EQ(refused->result(), RequestResult::kConnectionError);
  EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();

  WebLimits trusting;
  // Names the authority's certificate and not the server's own, so the connection is accepted
  // because the authority vouches for the server.
  trusting.extra_ca_file = files.ca_cert.string();
  auto client = Client(trusting);
  auto ok = client->Get(https.Url("/devices_obj.json"));
  ASSERT_TRUE(SendAndPoll(*client, ok));
  EXPECT_TRUE(ok->succeeded()) << ok->error();
  EXPECT_EQ(ok->text(), R"({"list":["Pixel3"]})");
}

}  // namespace
