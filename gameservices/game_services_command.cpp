/*
 * Registers a driver command that reads the engine's social platform at the moment of the call and
 * answers with its state as JSON, changing nothing. The handler holds a reference to the engine,
 * so the engine must live as long as the command can be called.
 */
#include "gameservices/game_services_command.h"

#include "platform/driver/ui_driver.h"
#include "platform/engine/engine.h"
#include "platform/social/social_platform.h"

namespace sculptora {

void AddGameServicesCommand(platform::UiDriver& driver, platform::Engine& engine) {
  driver.AddCommand("gameservices", [&engine](const platform::UiDriver::Json&) {
    using Json = platform::UiDriver::Json;
    platform::SocialPlatform& social = engine.social();
    // Made an object up front, so that no achievements gives {} and not null.
    Json achievements = Json::object();
    for (const platform::AchievementProgress& a : social.achievements())
      achievements[a.id] = a.percent;
    platform::SocialScreen screen = social.shownScreen();
    return Json{{"signedIn", social.localUserAuthenticated()},
                {"achievements", achievements},
                {"screen", screen == platform::SocialScreen::kNone
                               ? Json(nullptr)
                               : Json(platform::SocialScreenName(screen))}};
  });
}

}  // namespace sculptora
