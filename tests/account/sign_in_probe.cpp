// Helper for the sign-in fault test: signs in against the shop at argv[1]
// under a memory limit that the answer's parse cannot fit in, and prints
// which callback ran ("success", "failure: <text>" or "no answer").
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "account/api_controller.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"

namespace {

class Host : public platform::ComponentBase<Host> {};

// The process's address-space size now, in bytes.
size_t VirtualSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) << 10;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // One malloc arena: each further one would reserve 64 MB of the limit.
  mallopt(M_ARENA_MAX, 1);
  platform::EngineOptions options;
  options.data_dir = std::string(argv[2]) + "/data";
  options.streaming_assets_dir = argv[2];
  options.settings.Set("shop.base_url", argv[1]);
  options.log_to_stderr = false;
  platform::Engine engine(std::move(options));
  auto* client = engine.CreateObject("Shop client")->AddComponent<sculptora::APIController>();
  auto* host = engine.CreateObject("Host")->AddComponent<Host>();
  engine.Step();

  auto answer = std::make_shared<std::string>("no answer");
  // Room for the 16 MB answer, not for the document it would parse into.
  rlimit limit{VirtualSize() + (80u << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  host->StartTask(client->Login([answer] { *answer = "success"; },
                                [answer](std::string e) { *answer = "failure: " + e; }, "", "",
                                ""));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (host->taskCount() > 0 && std::chrono::steady_clock::now() < end) {
    engine.Step();
    engine.web().Poll(2);
  }
  std::printf("%s\n", answer->c_str());
  std::fflush(stdout);
  return 0;
}
