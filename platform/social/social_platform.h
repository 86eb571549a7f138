// SocialPlatform: what the app asks of a game-services platform — the
// local player's sign-in, achievement progress, and the platform's own
// achievements and leaderboard screens. Every completion arrives on the
// main thread in a later frame than the call, as a device platform's
// callbacks do; none is ever run inside the call.
//
// On this desktop build the platform is LocalGameServices
// (local_game_services.h): no device or account is needed, so CI runs it
// as it is.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class SocialScreen { kNone, kAchievements, kLeaderboard };

struct AchievementProgress {
  std::string id;
  double percent = 0;  // 0 ... 100
};

class SocialPlatform {
 public:
  using Completion = std::function<void(bool success)>;
  virtual ~SocialPlatform() = default;

  virtual bool localUserAuthenticated() const = 0;
  virtual void Authenticate(Completion done) = 0;
  // Progress of one achievement in percent; it never goes down.
  virtual void ReportProgress(const std::string& id, double percent, Completion done) = 0;
  virtual void ShowAchievementsUI() = 0;
  virtual void ShowLeaderboardUI() = 0;

  // What the player has and sees: every achievement of the platform's list
  // with its progress, and the platform screen now shown.
  virtual std::vector<AchievementProgress> achievements() const = 0;
  virtual SocialScreen shownScreen() const = 0;
};

// "achievements", "leaderboard", or empty for none.
const char* SocialScreenName(SocialScreen screen);

}  // namespace platform
