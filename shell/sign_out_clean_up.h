// The clean-up that follows a sign-out load of "StartScene", step by step in
// its fixed order. Each step belongs to a subsystem above the shell; the app
// composition fills in the steps of the subsystems it has. A step that is not
// provided is reported in the log, so a missing piece never passes silently.
#pragma once

#include <functional>
#include <string_view>

namespace platform {
class Logger;
}

namespace sculptora {

struct SignOutCleanUp {
  std::function<void()> destroy_shop_client;
  std::function<void()> destroy_avatar_package_loader;
  std::function<void()> clear_asset_loader;
  std::function<void()> destroy_raw_model;
  std::function<void()> open_web_sign_in;

  void Run(platform::Logger& log) const;
};

}  // namespace sculptora
