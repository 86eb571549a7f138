// A large download over loopback: the web client against the curl program on
// the same file from the same local server.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_engine.h"
#include "bench_main.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/net/web_client.h"

namespace {

// Serves a generated 100 MiB body from an HTTP server on its own thread and times fetching it
// twice over: by a WebClient polled in this process and by a curl process started for each fetch.
// Both benchmarks take the address from Server(), which starts the one shared server on first use.
// main runs them and prints the ratio of their times.
constexpr size_t kBytes = 100u << 20;

struct LocalServer {
  LocalServer() : body(kBytes, '\0') {
    // The cast keeps bits 24 to 31 of the product: i = 1 gives 0x9E and i = 2 gives 0x3C.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
    server.Get("/big.bin", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(body.data(), body.size(), "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until the server stops, so it needs its own thread; binding first
    // means the port is already known.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening thread return; without the join, destroying a joinable std::thread
  // would end the program.
  ~LocalServer() {
    server.stop();
    thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.bin"; }
  std::string body;
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

LocalServer& Server() {
  static LocalServer server;
  return server;
}

void BM_WebClientDownload100MB(benchmark::State& state) {
  bench::TempDir dir;
  platform::Logger log;
  log.set_stderr_enabled(false);
  platform::DataFolder data(dir.path());
  platform::StreamingAssets streaming(dir.path());
  platform::WebClient client({}, log, streaming, data);
  for (auto _ : state) {
    auto r = client.Get(Server().Url());
    client.Send(r);
    // As a frame loop would: poll, with a short wait for the network.
    while (!r->isDone()) client.Poll(1);
    // The size is checked too, so a short reply cannot pass as a fast download.
    if (!r->succeeded() || r->data().size() != kBytes) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
// Wall time is needed, because the server thread's work and the waiting are not in this thread's
// CPU time.
BENCHMARK(BM_WebClientDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CurlProgramDownload100MB(benchmark::State& state) {
  std::string command = "curl -s -o /dev/null " + Server().Url();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_CurlProgramDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  // Curl's time is the numerator, so higher is better for the client: 0.8 means it takes 1.25
  // times as long as curl.
  return bench::RunWithRatios(
      argc, argv,
      {{"curl program time / web client time (goal >= 0.8)", "BM_CurlProgramDownload100MB",
        "BM_WebClientDownload100MB", 0}});
}
