/*
 * Runs the five sign-out steps in a fixed order. An empty step is logged as a warning and the next
 * one still runs; an exception from a step would leave the later ones undone.
 */
#include "shell/sign_out_clean_up.h"

#include <string>

#include "platform/core/log.h"

namespace sculptora {

void SignOutCleanUp::Run(platform::Logger& log) const {
  auto step = [&log](const std::function<void()>& action, std::string_view name) {
    if (action) {
      action();
    } else {
      log.Warning("Sign-out clean-up: nothing provides the step \"" + std::string(name) + "\"");
    }
  };
  step(destroy_shop_client, "destroy the shop client");
  step(destroy_avatar_package_loader, "destroy the avatar-package loader");
  step(clear_asset_loader, "clear the asset loader");
  step(destroy_raw_model, "destroy the raw model");
  step(open_web_sign_in, "open the web sign-in page");
}

}  // namespace sculptora
