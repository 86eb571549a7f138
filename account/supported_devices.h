// QuormelSupportedDevices: the list of device models that support
// ground-plane AR. A built-in default list, replaced by a fresher copy from
// the devices server each time the main menu starts; the AR entry asks
// whether the current device model is on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/engine/engine.h"
#include "platform/net/web_request.h"

namespace sculptora {

// The record the list format is read into.
struct ResponseData {
  std::vector<std::string> list;
};

// Reads the list format ({"list": [...]}, other keys ignored, a missing
// "list" is empty); false, with `error`, when the text is not of that form.
bool ReadResponseData(std::string_view json, ResponseData& out, std::string& error);

class QuormelSupportedDevices {
 public:
  static constexpr std::string_view KEY = "QuormelSupportedDevicesList__";
  static const std::string DefaultJson;

  // HTTPS, the devices host and port (settings), path "/devices_obj.json";
  // empty when no host is set (there is no built-in one).
  static std::string URL(const platform::Engine& engine);
  // The stored list, or the default one when nothing is stored (or when the
  // stored text is not in the list format, with a warning).
  static std::vector<std::string> GetDevices(platform::Engine& engine);
  static void SetDevices(platform::Engine& engine, const std::string& text);
  static bool IsSupported(platform::Engine& engine, const std::string& model);
  // Fetches the list and stores it; returns at once. The request may take
  // a minute and a megabyte (settings "devices.timeout_seconds",
  // "devices.max_body_kilobytes"); an answer that is not in the list format
  // is refused, and the stored list stays.
  static void Refresh(platform::Engine& engine);
  static platform::Task WaitResponse(platform::Engine* engine,
                                     std::shared_ptr<platform::WebRequest> kivoRequest);
};

// The empty component of the persistent object that refreshes run on.
class SupportedDevicesHost : public platform::ComponentBase<SupportedDevicesHost> {};

}  // namespace sculptora
