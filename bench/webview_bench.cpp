// The web sign-in page, from GoClick to the page-finished report, on the
// headless and on the desktop web view, against fetching the same page with
// the bare web client, all from the local shop server in this process.
// The desktop view needs a display (run under xvfb-run without one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench_engine.h"
#include "bench_main.h"
#include "platform/net/web_client.h"
#include "platform/webview/web_view_system.h"
#include "scenes/scenes.h"
#include "server/shop_server.h"
#include "webpages/web_view_controller.h"

namespace {

struct Shop {
  Shop() {
    sculptora::shop::ShopOptions options;
    options.port = 0;
    options.devices_port = -1;
    options.data_dir = dir.path() / "shop";
    options.content_dir = SCULPTORA_CONTENT_DIR;
    options.fast_hashing = true;
    server = std::make_unique<sculptora::shop::ShopServer>(options);
    std::string error;
    if (!server->Start(error)) std::fprintf(stderr, "the shop does not start: %s\n", error.c_str());
  }
  ~Shop() { server->Stop(); }
  bench::TempDir dir;
  std::unique_ptr<sculptora::shop::ShopServer> server;
};

Shop& TheShop() {
  static Shop shop;
  return shop;
}

// The app's engine pointed at the shop, in "StartScene".
struct App {
  explicit App(const std::string& kind) {
    platform::EngineOptions options;
    options.data_dir = dir.path() / "data";
    options.streaming_assets_dir = dir.path();
    options.log_to_stderr = false;
    const auto settings = TheShop().server->AppSettings();
    for (const auto& [name, value] : settings.items())
      options.settings.Set(name, value.is_string() ? value.get<std::string>() : value.dump());
    options.settings.Set("webview.kind", kind);
    engine = std::make_unique<platform::Engine>(std::move(options));
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
  }
  ~App() { engine.reset(); }
  bool Start(std::string& error) {
    if (engine->settings().Get("webview.kind") == "desktop") {
      sculptora::AppOptions windowed;
      if (!sculptora::AttachDisplay(*engine, windowed, error)) return false;
      if (engine->webViews().kind() != platform::WebViewSystem::Kind::kDesktop) {
        error = engine->webViews().desktopUnavailableReason();
        return false;
      }
    }
    engine->scenes().LoadSceneNow("StartScene");
    engine->Step();
    return true;
  }
  bench::TempDir dir;  // outlives the engine
  std::unique_ptr<platform::Engine> engine;
};

// GoClick, then frames until the sign-in page has finished loading.
void GoClickToPageFinished(benchmark::State& state, const std::string& kind) {
  App app(kind);
  std::string error;
  if (!app.Start(error)) {
    state.SkipWithError(("no " + kind + " web view: " + error).c_str());
    return;
  }
  platform::Engine& engine = *app.engine;
  auto& pages = *sculptora::WebViewController::Instance;
  for (auto _ : state) {
    bool finished = false, failed = false;
    pages.GoClick(nullptr, false);
    pages.webView->onPageFinished.Add([&](platform::WebView&, int, const std::string&) { finished = true; });
    pages.webView->onPageFailed.Add([&](platform::WebView&, const std::string&, const std::string&) { failed = true; });
    while (!finished && !failed) {
      engine.Step();
      if (!finished) engine.webViews().Poll(1);  // waits on the network, as a frame loop would
    }
    state.PauseTiming();
    if (failed) state.SkipWithError("the sign-in page failed to load");
    pages.DestroyWebView();
    engine.Step();
    state.ResumeTiming();
    if (failed) break;
  }
}

void BM_HeadlessGoClickToPageFinished(benchmark::State& state) { GoClickToPageFinished(state, "headless"); }
BENCHMARK(BM_HeadlessGoClickToPageFinished)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

void BM_DesktopGoClickToPageFinished(benchmark::State& state) { GoClickToPageFinished(state, "desktop"); }
BENCHMARK(BM_DesktopGoClickToPageFinished)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// The same page with the bare web client, polled as the frame loop polls.
void BM_BareWebClientSignInPage(benchmark::State& state) {
  App app("headless");
  platform::Engine& engine = *app.engine;
  const std::string address = engine.settings().Get("shop.sign_in_url");
  for (auto _ : state) {
    auto request = engine.web().Get(address);
    engine.web().Send(request);
    while (!request->isDone()) engine.web().Poll(1);
    if (!request->succeeded()) state.SkipWithError("the sign-in page failed to load");
  }
}
BENCHMARK(BM_BareWebClientSignInPage)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {{"headless GoClick to page-finished / bare web client (goal <= 1.5)",
        "BM_HeadlessGoClickToPageFinished", "BM_BareWebClientSignInPage", 1.5},
       {"desktop GoClick to page-finished / bare web client", "BM_DesktopGoClickToPageFinished",
        "BM_BareWebClientSignInPage", 0}});
}
