// GooglePlayServices: the app's wrapper of the game-services platform. A
// persistent singleton made by the game scene from its template; it signs
// the local player in once when it starts, turns each game over into
// achievement reports (only the band that holds each value, and nothing
// while signed out), and opens the platform's achievements and leaderboard
// screens.
#pragma once

#include <string>
#include <vector>

#include "gameservices/gpgs_ids.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace sculptora {

class GooglePlayServices : public platform::ComponentBase<GooglePlayServices> {
 public:
  static platform::WeakRef<GooglePlayServices> Instance;

  static constexpr const char* kSignedInLine = "<color=gren> Authenticate succes </color>";
  static constexpr const char* kSignInFailedLine = "<color=red> Authenticate error </color>";

  void Login();
  void OpenLeaderboardUi();
  void OpenAcheivementsUi();
  void UnlockAchievements(int points, int crystals, int totalGameTime);

  // The identifiers of the bands that hold each value, in table order.
  std::vector<std::string> PointsAchievements(int points) const;
  std::vector<std::string> CrystalAchievements(int crystals) const;
  std::vector<std::string> TimeAchievements(int seconds) const;
  const GPGSIds& ids() const { return ids_; }

  void OnCreated() override;
  void Start() override;

 private:
  void Report(const std::vector<std::string>& ids);
  GPGSIds ids_;
};

}  // namespace sculptora
