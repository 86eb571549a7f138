// A web request lives as long as something holds it: the frame task that
// awaits it, or whoever kept it. Against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/net/web_client.h"
#include "test_http_server.h"
#include "test_support.h"

using platform::WebRequest;
using testing_support::TestEngine;
using testing_support::TestHttpServer;

namespace {

constexpr size_t kLargeBody = size_t{512} << 20;

class Downloader : public platform::ComponentBase<Downloader> {
 public:
  // `seen` watches the request; `keep`, when given, holds it as well.
  platform::Task Fetch(std::string url, std::weak_ptr<WebRequest>* seen,
                       std::shared_ptr<WebRequest>* keep) {
    auto request = engine().web().Get(url);
    *seen = request;
    if (keep) *keep = request;
    co_await engine().web().Send(request);
    finished = true;
  }
  bool finished = false;
};

class WebRequestOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    auto& s = http.server();
    // Longer than the test waits: only the client going away can end the
    // answer early.
    s.set_write_timeout(20, 0);
    s.Get("/large", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content_provider(
          kLargeBody, "application/octet-stream",
          [this](size_t, size_t length, httplib::DataSink& sink) {
            static const std::string chunk(64 << 10, 'x');
            size_t n = std::min(length, chunk.size());
            if (!sink.write(chunk.data(), n)) return false;
            sent += n;
            return true;
          },
          [this](bool success) {
            finished_early = !success;
            released = true;
          });
    });
    s.Get("/hello", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("hello there", "text/plain");
    });
    http.Start();
  }

  // Starts a download owned by a new object's component.
  platform::GameObject* StartDownload(const std::string& path,
                                      std::shared_ptr<WebRequest>* keep = nullptr) {
    platform::GameObject* owner = engine->CreateObject("Downloader");
    auto* downloader = owner->AddComponent<Downloader>();
    downloader->StartTask(downloader->Fetch(http.Url(path), &seen, keep));
    return owner;
  }

  std::atomic<size_t> sent{0};
  std::atomic<bool> released{false};
  std::atomic<bool> finished_early{false};
  TestHttpServer http;
  // Goes first, closing its connections, so the server stops at once.
  TestEngine engine;
  std::weak_ptr<WebRequest> seen;
};

TEST_F(WebRequestOwnerTest, DestroyingTheOwnerOfALargeDownloadAbortsItAndClosesTheConnection) {
  platform::GameObject* owner = StartDownload("/large");
  ASSERT_TRUE(testing_support::RunUntil(*engine, [&] { return sent > (size_t{4} << 20); }));
  ASSERT_FALSE(seen.expired());
  ASSERT_EQ(engine->web().activeTransfers(), 1u);
  ASSERT_FALSE(released) << "the server is still sending";

  engine->Destroy(owner);
  engine->Step();  // the destroy takes effect at the end of this frame: the task goes
  EXPECT_TRUE(seen.expired()) << "the request and its body are freed with the task";
  engine->Step();  // this frame's poll drops the transfer
  EXPECT_EQ(engine->web().activeTransfers(), 0u);

  EXPECT_TRUE(testing_support::WaitFor([&] { return released.load(); }));
  EXPECT_TRUE(finished_early) << "the server saw the connection closed before the end";
  EXPECT_LT(sent.load(), kLargeBody);
}

TEST_F(WebRequestOwnerTest, ARequestThatIsStillHeldRunsOnAfterItsTaskIsGone) {
  std::shared_ptr<WebRequest> kept;
  platform::GameObject* owner = StartDownload("/hello", &kept);
  engine->Destroy(owner);
  engine->Step();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isDone());
  ASSERT_TRUE(testing_support::RunUntil(*engine, [&] { return kept->isDone(); }));
  EXPECT_TRUE(kept->succeeded());
  EXPECT_EQ(kept->text(), "hello there");
  EXPECT_EQ(engine->web().activeTransfers(), 0u);
}

TEST_F(WebRequestOwnerTest, ALiveOwnerSeesItsRequestThrough) {
  platform::GameObject* owner = StartDownload("/hello");
  auto* downloader = owner->GetComponent<Downloader>();
  ASSERT_TRUE(testing_support::RunUntil(*engine, [&] { return downloader->finished; }));
  EXPECT_TRUE(seen.expired()) << "the finished task let go of its request";
  EXPECT_EQ(engine->web().activeTransfers(), 0u);
}

}  // namespace
