// LocalGameServices: the game-services platform of this build, kept on the
// device. It implements SocialPlatform (social_platform.h):
//   - sign-in of the local player, completed in the next frame; the setting
//     "gameservices.sign_in_fails" = "true" makes every sign-in fail;
//   - achievement progress, checked against the catalogue (the JSON file the
//     setting "gameservices.catalogue" names, by default
//     "gameservices/catalogue.json" of the streaming assets), never lowered,
//     and kept in the data folder ("GameServices/state.json", written
//     through a temporary file and a rename);
//   - the achievements and leaderboard screens, our own UI on a canvas over
//     everything (GameServicesScreens), closed by their Close button and by
//     any scene load.
// A report while signed out, for an identifier the catalogue does not list
// or with a percentage that is no number fails with a warning. A damaged
// state file is moved aside with an error and a fresh state is used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/social/game_services_catalogue.h"
#include "platform/social/social_platform.h"

namespace platform {

class EngineCore;
class GameObject;

class LocalGameServices final : public SocialPlatform {
 public:
  static constexpr const char* kStateFile = "GameServices/state.json";
  static constexpr const char* kDefaultCatalogue = "gameservices/catalogue.json";

  explicit LocalGameServices(EngineCore& core);
  ~LocalGameServices() override;
  LocalGameServices(const LocalGameServices&) = delete;
  LocalGameServices& operator=(const LocalGameServices&) = delete;

  bool localUserAuthenticated() const override { return signed_in_; }
  void Authenticate(Completion done) override;
  void ReportProgress(const std::string& id, double percent, Completion done) override;
  void ShowAchievementsUI() override;
  void ShowLeaderboardUI() override;
  std::vector<AchievementProgress> achievements() const override;
  SocialScreen shownScreen() const override;

  const GameServicesCatalogue& catalogue() const { return catalogue_; }
  // Closes the screen shown (its Close button does this).
  void CloseScreen();

  // Engine frame point: runs the completions asked for in earlier frames.
  void DeliverCompletions();

 private:
  struct Pending {
    int64_t asked_in_frame;
    std::function<void()> run;
  };
  void LoadCatalogue();
  void LoadState();
  bool SaveState();
  void MoveStateAside(const std::string& reason);
  void Finish(Completion done, bool success);
  void Show(SocialScreen screen);

  EngineCore& core_;
  GameServicesCatalogue catalogue_;
  std::map<std::string, double, std::less<>> progress_;
  bool signed_in_ = false;
  bool sign_in_fails_ = false;
  std::vector<Pending> pending_;
  WeakRef<GameObject> screen_object_;
  SocialScreen screen_ = SocialScreen::kNone;
};

}  // namespace platform
