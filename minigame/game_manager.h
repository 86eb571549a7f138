// GameManager: the bounce game's controller, one in the game scene. It
// turns the persistent figure (AvoCharacter) into the player: the figure's
// root hops along +Z from platform to platform, 5 units a hop, while a
// finger steers it sideways; each landing scores, a landing on nothing ends
// the run. It owns the waiting screen, the hop loop, steering, the camera
// along Z, scores, platform colours and sky changes, placement, the game
// over with its saving and achievement reports, and the buttons' actions.
//
// Sections of game_manager.cpp: creation and start; the hop (PlayerMove,
// steering, camera, landing, shadow); points, diamonds and placement; game
// over and the time counter; buttons; leaving the scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/tween/ease.h"
#include "platform/ui/pointer.h"

namespace platform {
class AudioClip;
class AudioSource;
class Camera;
class Material;
class Template;
class Text;
class UiSystem;
}  // namespace platform

namespace sculptora {

class GameDayNightController;

class GameManager : public platform::ComponentBase<GameManager> {
 public:
  static platform::WeakRef<GameManager> instanse;
  static constexpr float posXmax = 3.0f;

  int numberOfPlayToShowInterstitial = 5;
  platform::WeakRef<platform::Text> titleText;
  platform::WeakRef<platform::Text> bestScoreText;
  platform::WeakRef<platform::Text> diamondText;
  platform::WeakRef<platform::GameObject> tutoAtStart;
  platform::WeakRef<platform::GameObject> gameOverObject;
  std::vector<platform::WeakRef<platform::GameObject>> menuObjects;
  platform::WeakRef<platform::GameObject> playerParent;
  platform::WeakRef<platform::GameObject> playerSphere;
  platform::WeakRef<platform::GameObject> shadow;
  std::vector<platform::Color> colors;
  std::vector<platform::Color> playerColors = DefaultPlayerColors();
  std::shared_ptr<platform::Material> playerMaterial;
  int numberOfPlatformToSpawnedAtStart = 6;
  float speedBounceInSeconds = 0.3f;
  float swipeSensibility = 10;
  int point = 0;
  int currentPoint = 0;
  int diamond = 0;
  int currentDiamont = 0;
  std::shared_ptr<platform::Template> platformTemplate;
  std::shared_ptr<platform::Material> plateformMaterial;
  platform::WeakRef<platform::AudioSource> audioSource;
  std::shared_ptr<platform::AudioClip> soundJump, soundFall, soundDiamond;
  bool gameIsStarted = false;
  bool isGameOver = false;
  int spawnPlatformCount = 0;
  float posZTarget = 0;
  platform::WeakRef<platform::Camera> camGame;
  std::shared_ptr<platform::Template> GooglePlayServicesPref;
  int TimeInGame = 0;
  platform::WeakRef<GameDayNightController> skyboxChanger;
  platform::Ease playerAnimEase = platform::Ease::kOutCubic;
  platform::WeakRef<platform::Text> GameOverBestScore, GameCurrentScore, GameNewDiaamonds;
  platform::UiSystem* graphicRayCaster = nullptr;
  platform::PointerEventData pointerEventData;
  platform::UiSystem* eventSystem = nullptr;

  // Called by the platforms.
  void Add1Diamond();
  void SpawnPlatform(platform::GameObject* t);
  // The buttons of the game screens.
  void ClickStart();
  void reatartLevel();
  void BackToMenu();
  void ShowAchMenu();
  void displayDiamontUI();

  // The steps below are public for the scene's wiring and for tests.
  void StartTheGame();
  void PlayerMove();
  void OnUpdate();
  float GetPositionTouchX() const;
  bool IsCanvasButtonPressed();
  void UpdateCamPosZ();
  void CheckIfPlayerIsGrounded();
  void AnimShadow();
  void Add1Point();
  void SpawnPlatform();
  void GameOver();
  void ShowAds();
  void displayGameOver();
  void hideMenuUI();
  void showMenuUI();
  void PlaySoundJump();
  void PlaySoundFall();
  void PlaySoundDiamond();

  // The sinking after a game over has ended (the game-over screen is up).
  bool sinkEnded() const { return sink_ended_; }

  static std::vector<platform::Color> DefaultPlayerColors();

  void OnCreated() override;
  void Start() override;
  void OnDestroyed() override;

 private:
  void checkStore();
  void setPlayerColor(int col);
  void TweenPlatformColour();
  platform::Task StartRoutine();
  platform::Task CalculateGameTime();
  void StoreTimeInGame();
  void KillPlayerTweens();
  void PlayOnce(const std::shared_ptr<platform::AudioClip>& clip);

  bool sink_ended_ = false;
  bool player_taken_ = false;
  platform::Vec3 body_position_before_{0, 0, 0};
};

}  // namespace sculptora
