/*
 * Keeps a list of device models as JSON text in the preference store and answers membership
 * questions from it. Refresh starts a task on a persistent object; the task downloads a new text,
 * checks it with the same reader GetDevices uses, and stores it as received. Each query parses the
 * stored text again, so a finished refresh takes effect at the next IsSupported call without any
 * cache to invalidate.
 */
#include "account/supported_devices.h"

#include <algorithm>

#include "platform/core/json_reader.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"

namespace sculptora {

using platform::Engine;

namespace {
// The host object of the refreshes, made on the first one.
platform::WeakRef<platform::GameObject> host;
}  // namespace

// Builds a local record and moves it to `out` only at the end, so a failed read leaves `out`
// untouched. A "list" of null counts as missing and reads as empty; a single entry that is not a
// string refuses the whole text.
bool ReadResponseData(std::string_view json, ResponseData& out, std::string& error) {
  auto doc = platform::JsonDocument::Parse(json, &error);
  if (!doc) return false;
  if (!doc->root().isObject()) {
    error = "not a JSON object";
    return false;
  }
  ResponseData data;
  auto list = doc->root().Find("list");
  if (list && !list->isNull()) {
    if (!list->isArray()) {
      error = "\"list\" is not an array";
      return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
      auto name = (*list)[i].StringValue();
      if (!name) {
        error = "\"list\" holds something that is not a text";
        return false;
      }
      data.list.emplace_back(*name);
    }
  }
  out = std::move(data);
  return true;
}

std::string QuormelSupportedDevices::URL(const Engine& engine) {
  std::string host = engine.settings().Get("devices.host");
  if (host.empty()) return "";
  return "https://" + host + ":" +
         std::to_string(engine.settings().GetInt("devices.port", 8088)) + "/devices_obj.json";
}

std::vector<std::string> QuormelSupportedDevices::GetDevices(Engine& engine) {
  std::string stored = engine.preferences().GetString(KEY);
  ResponseData data;
  std::string error;
  if (!stored.empty() && ReadResponseData(stored, data, error)) return data.list;
  if (!stored.empty())
    engine.log().Warning("QuormelSupportedDevices: the stored list cannot be read (" + error +
                         "); the built-in list is used");
  // The result is not checked here, so DefaultJson must itself be in the list format; otherwise
  // the list would come back empty and no model would be supported.
  ReadResponseData(DefaultJson, data, error);
  return data.list;
}

void QuormelSupportedDevices::SetDevices(Engine& engine, const std::string& text) {
  engine.preferences().SetString(KEY, text);
}

bool QuormelSupportedDevices::IsSupported(Engine& engine, const std::string& model) {
  auto list = GetDevices(engine);
  // The comparison is exact, including case and spaces.
  return std::find(list.begin(), list.end(), model) != list.end();
}

void QuormelSupportedDevices::Refresh(Engine& engine) {
  // The object survives scene changes, so a request started in one scene can finish in another.
  // The weak reference is tested on each call, and a host that has gone is made again.
  if (!host) {
    platform::GameObject* object = engine.CreateObject("QuormelSupportedDevices");
    object->AddComponent<SupportedDevicesHost>();
    engine.DontDestroyOnLoad(object);
    host = object;
  }
  std::string url = URL(engine);
  if (url.empty()) {
    // A deployment without a devices server keeps the list it has.
    engine.log().Error("QuormelSupportedDevices Refresh error: no devices server is set (setting devices.host)");
    return;
  }
  auto request = engine.web().Get(url);
  request->set_limits(platform::WebLimits::ForUse(engine.settings(), "devices", 60, 1024));
  // Calls are not merged: with two refreshes running, the last one to store a valid list wins.
  host->GetComponent<SupportedDevicesHost>()->StartTask(WaitResponse(&engine, request));
}

// The task holds a plain engine pointer across the wait, so the engine must outlive it; the shared
// request keeps the body that `text` views alive.
platform::Task QuormelSupportedDevices::WaitResponse(Engine* engine,
                                                     std::shared_ptr<platform::WebRequest> kivoRequest) {
  engine->log().Info("QuormelSupportedDevices deviceModel=" + engine->system().deviceModel);
  co_await engine->web().Send(kivoRequest);
  if (!kivoRequest->isDone() || !kivoRequest->succeeded()) {
    engine->log().Error("QuormelSupportedDevices Refresh error: " + kivoRequest->error());
    co_return;
  }
  // Only a list is stored: anything else would replace a good list with
  // one that no later read can use.
  std::string_view text = kivoRequest->textView();
  ResponseData checked;
  std::string error;
  if (!ReadResponseData(text, checked, error)) {
    engine->log().Error("QuormelSupportedDevices Refresh error: the answer is not a devices list (" +
                        error + ")");
    co_return;
  }
  SetDevices(*engine, std::string(text));
  engine->log().Info("QuormelSupportedDevices Refresh Success");
  engine->log().Info("QuormelSupportedDevices json:\n" + platform::LogExcerpt(text));
}

}  // namespace sculptora
