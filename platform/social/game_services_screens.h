// The screens of the local game services: the achievements list (each
// achievement's title, description and state) and the leaderboards ("No
// scores yet" while a board is empty), each on a canvas drawn over every
// other and with a Close button. They are modal: a backdrop that takes
// every tap lies under the panel. They are objects of the active scene, so
// any scene load takes them away.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/social/game_services_catalogue.h"

namespace platform {

class EngineCore;
class GameObject;

inline constexpr int kGameServicesScreenOrder = 30000;

struct ScreenContent {
  const GameServicesCatalogue* catalogue = nullptr;
  const std::map<std::string, double, std::less<>>* progress = nullptr;
  bool signed_in = false;
};

GameObject* BuildAchievementsScreen(EngineCore& core, const ScreenContent& content,
                                    std::function<void()> on_close);
GameObject* BuildLeaderboardScreen(EngineCore& core, const ScreenContent& content,
                                   std::function<void()> on_close);

// "Unlocked", "Locked" or the share done ("45 %").
std::string AchievementStateText(double percent);

}  // namespace platform
