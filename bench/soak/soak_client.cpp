/*
 * Runs one request through the app's own engine, or one parse of a saved answer, and prints the
 * outcome and the process's memory as a JSON line. The client run builds an engine on a temporary
 * folder, starts the request for its use, then steps the engine until a shared Result is marked
 * done or 180 seconds pass. Callbacks, log messages or the request itself fill that Result,
 * depending on the use. Both runs take the baseline memory just before the measured work and the
 * peak when printing.
 */
#include "bench/soak/soak_client.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "account/api_controller.h"
#include "account/catalogue.h"
#include "account/supported_devices.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/core/log.h"

namespace fs = std::filesystem;

namespace sculptora::soak {

namespace {

// Has no behaviour of its own; it is the component that Login's task is started on.
class Host : public platform::ComponentBase<Host> {};

// Two flags give three states: not done means no end came, done without accepted is an error, and
// both set is an accepted answer.
struct Result {
  bool done = false;
  bool accepted = false;
  std::string error;
  uint64_t bytes = 0;
};

fs::path TempFolder(const char* what) {
  std::string pattern = (fs::temp_directory_path() / (std::string("sculptora-soak-") + what + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
  char* made = mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path(pattern);
}

// Peak memory is read from the process itself: the system's account of a
// child's peak also counts what the parent held when it forked.
void Print(const Result& r, double seconds, long baseline_kb) {
  nlohmann::json line = {{"outcome", r.accepted ? "accepted" : r.done ? "error" : "no end"},
                         {"error", r.error.substr(0, 200)},
                         {"seconds", seconds},
                         {"bytes", r.bytes},
                         {"baseline_kb", baseline_kb},
                         {"peak_kb", PeakResidentKilobytes()}};
  // The cut at 200 bytes can split a multi-byte character, on which a strict dump would throw; the
  // replace handler substitutes it instead. The indent of -1 keeps everything on one line, since
  // the parent reads only up to the first line break.
  std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

}  // namespace

namespace {

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  // The colon makes the whole field name match. stol then skips the blanks before the number and
  // stops at the unit after it.
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

}  // namespace

long ResidentKilobytes() { return StatusKilobytes("VmRSS"); }
long PeakResidentKilobytes() { return StatusKilobytes("VmHWM"); }

int RunClient(const std::string& use, const std::string& target, const std::string& ca_file) {
  const fs::path dir = TempFolder("client");
  platform::EngineOptions options;
  options.data_dir = dir / "data";
  options.streaming_assets_dir = dir;
  options.log_to_stderr = false;
  if (use == "sign-in") options.settings.Set("shop.base_url", target);
  if (use == "devices") {
    options.settings.Set("devices.host", "127.0.0.1");
    options.settings.Set("devices.port", target);
    options.settings.Set("net.ca_file", ca_file);
  }
  auto engine = std::make_unique<platform::Engine>(std::move(options));
  engine->Step();
  // Shared with the callbacks, so a late one still has a valid Result to write to.
  auto result = std::make_shared<Result>();
  std::shared_ptr<platform::WebRequest> request;
  // Refresh takes no callback here, so the end of a devices run is recognised by its log messages.
  // The subscription must be in place before the refresh starts.
  engine->log().Subscribe([result](const std::string& m, const std::string&, platform::LogType) {
    if (m == "QuormelSupportedDevices Refresh Success") {
      result->done = result->accepted = true;
    } else if (m.rfind("QuormelSupportedDevices Refresh error: ", 0) == 0) {
      result->done = true;
      // 39 is the length of the prefix matched above, so only the message itself remains.
      result->error = m.substr(39);
    }
  });

  const long baseline_kb = ResidentKilobytes();
  const auto start = std::chrono::steady_clock::now();
  if (use == "sign-in") {
    auto* client = engine->CreateObject("Shop client")->AddComponent<APIController>();
    auto* host = engine->CreateObject("Host")->AddComponent<Host>();
    host->StartTask(client->Login([result] { result->done = result->accepted = true; },
                                  [result](std::string e) {
                                    result->done = true;
                                    result->error = std::move(e);
                                  },
                                  "", "", ""));
  } else if (use == "devices") {
    QuormelSupportedDevices::Refresh(*engine);
  } else {
    request = engine->web().Get(target);
    engine->web().Send(request);
  }
  const auto give_up = start + std::chrono::seconds(180);
  // If the time runs out, done stays false and the outcome is printed as "no end", which the
  // parent does not accept for any case.
  while (!result->done && std::chrono::steady_clock::now() < give_up) {
    engine->Step();
    engine->web().Poll(2);
    if (request && request->isDone()) {
      result->done = true;
      result->accepted = request->succeeded();
      result->error = request->error();
    }
  }
  if (request) result->bytes = request->downloadedBytes();
  // For sign-in, "bytes" carries the number of models in the database, not a size.
  if (use == "sign-in" && result->accepted)
    result->bytes = APIController::Instance ? APIController::Instance->ModelsDatabase.size() : 0;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Print(*result, seconds, baseline_kb);
  // The engine goes first because its data folder lies inside the folder removed next.
  engine.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  // The status is 0 even for a failed request: the parent counts any other status as a crash and
  // takes the outcome from the printed line.
  return 0;
}

int RunParse(const std::string& use, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // Taken after the text is in memory, so holding the answer is part of the baseline and not of
  // the parse's cost.
  const long baseline_kb = ResidentKilobytes();
  Result r;
  r.done = true;
  if (use == "sign-in") {
    Catalogue catalogue;
    r.accepted = ParseCatalogueText(text, catalogue, r.error);
    r.bytes = catalogue.models.size();
  } else {
    // What an accepted list becomes: checked, then stored.
    ResponseData list;
    r.accepted = ReadResponseData(text, list, r.error);
    const fs::path dir = TempFolder("parse");
    {
      // The inner scope closes the store and its logger before their folder is removed.
      platform::Logger log;
      log.set_stderr_enabled(false);
      platform::PreferenceStore store(dir, log);
      store.SetString(QuormelSupportedDevices::KEY, std::string(text));
      store.Flush();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    r.bytes = list.list.size();
  }
  Print(r, 0, baseline_kb);
  return 0;
}

}  // namespace sculptora::soak
