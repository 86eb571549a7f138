/*
 * Runs one round of a hopping game with the app's persistent figure, from borrowing it to giving
 * it back. A press starts the first hop, and the end of each hop's forward tween calls PlayerMove
 * for the next, which first checks the ground under the figure. The root carries steering and
 * forward motion while the body below it carries the height, so the two tweens do not disturb each
 * other. Missing ground leads to GameOver, which stores the results, sinks the body and then shows
 * the result panel. OnDestroyed stops whatever still moves the figure and restores its offset.
 */
#include "minigame/game_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "avatar/avo_character.h"
#include "gameservices/google_play_services.h"
#include "minigame/game_day_night_controller.h"
#include "minigame/music_ai.h"
#include "minigame/platform.h"
#include "minigame/util.h"
#include "platform/audio/audio_source.h"
#include "platform/core/primary_pointer.h"
#include "platform/core/template.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"

namespace sculptora {

using platform::GameObject;
using platform::Vec3;

platform::WeakRef<GameManager> GameManager::instanse;

namespace {

constexpr float kHopLength = 5;
constexpr float kShortestHalfHop = 0.15f;
// Taken off half a hop's time at each hop, so the round speeds up until kShortestHalfHop; a full
// hop of 5 units then takes 2 * 0.15 = 0.3 seconds.
constexpr float kHalfHopShrink = 0.002f;
constexpr float kHopHeight = 2.5f;
constexpr float kSteeringRate = 10;
constexpr float kCameraBehind = 8.63f;
constexpr float kShadowScale = 0.08f;
constexpr float kSinkDepth = -10;
constexpr const char* kFirstStartKey = "c1";

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

}  // namespace

std::vector<platform::Color> GameManager::DefaultPlayerColors() {
  return {{0.95f, 0.33f, 0.29f, 1}, {0.98f, 0.62f, 0.2f, 1}, {0.99f, 0.84f, 0.25f, 1},
          {0.42f, 0.8f, 0.35f, 1},  {0.2f, 0.72f, 0.66f, 1}, {0.25f, 0.6f, 0.93f, 1},
          {0.45f, 0.4f, 0.9f, 1},   {0.8f, 0.38f, 0.86f, 1}, {0.96f, 0.45f, 0.66f, 1},
          {0.93f, 0.93f, 0.95f, 1}};
}

// ---- creation and start -------------------------------------------------------------

void GameManager::OnCreated() {
  platform::Engine& e = engine();
  e.time().set_targetFrameRate(60);
  // Set at creation, so that components such as BackgroundAI find it in their Start.
  instanse = this;
  audioSource = gameObject().GetComponent<platform::AudioSource>();
  e.time().set_fixedDeltaTime(1.0f / 60.0f);
  // However long a stall lasts, one frame counts as at most 1/12 second, which is five fixed steps
  // of 1/60.
  e.time().set_maximumDeltaTime(1.0f / 12.0f);
  if (!graphicRayCaster) graphicRayCaster = &e.ui();
  if (!eventSystem) eventSystem = &e.ui();
  checkStore();
  setPlayerColor(Util::GetPlayerColor(e.preferences()));
  skyboxChanger = e.scenes().FindFirst<GameDayNightController>();
}

// Fills the entries c1 to c10 once: c1 gets 1 and is also the mark that this was done, the others
// get 0. Later starts return at once and keep what is stored.
void GameManager::checkStore() {
  platform::PreferenceStore& prefs = engine().preferences();
  if (prefs.GetInt(kFirstStartKey, 0) != 0) return;
  prefs.SetInt(kFirstStartKey, 1);
  for (int i = 2; i <= 10; ++i) prefs.SetInt("c" + std::to_string(i), 0);
}

void GameManager::setPlayerColor(int col) {
  // The index is a stored value, so it is checked like any outside input.
  if (col < 0 || static_cast<size_t>(col) >= playerColors.size()) {
    engine().log().Warning("Mini-game: the stored player colour " + std::to_string(col) +
                           " is not one of the " + std::to_string(playerColors.size()) +
                           "; colour 0 is used");
    col = 0;
  }
  // With an empty colour list the index has been set to 0 above, but there is nothing at 0 either,
  // so the material keeps its colour.
  if (playerMaterial && !playerColors.empty())
    playerMaterial->color = playerColors[static_cast<size_t>(col)];
}

void GameManager::Start() { StartTask(StartRoutine()); }

platform::Task GameManager::StartRoutine() {
  platform::Engine& e = engine();
  if (!GooglePlayServices::Instance && GooglePlayServicesPref)
    e.Instantiate(*GooglePlayServicesPref);
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // Leaving here keeps player_taken_ false, so OnDestroyed does not touch a figure that was never
  // borrowed.
  if (!holder || !holder->forDiceGame) {
    e.log().Error(std::string("Mini-game: there is no figure to play with (") +
                  (holder ? "the first figure is still on its way" : "no figure holder") +
                  "); back to the menu");
    e.scenes().LoadScene(std::string(scene_names::kMenu));
    co_return;
  }
  // Read before the body is moved below, because OnDestroyed puts the body back to exactly this
  // place. From player_taken_ on, the figure counts as borrowed and has to be given back.
  body_position_before_ = holder->forDiceGame->transform().localPosition();
  holder->DeleteRbAndMover();
  playerParent = &holder->gameObject();
  playerSphere = holder->forDiceGame.get();
  player_taken_ = true;
  platform::Transform& root = playerParent->transform();
  root.SetLocalRotation(platform::Quat(1, 0, 0, 0));
  // A scan is written off its origin and the holder's offset brings it back
  // over it; the body keeps that sideways offset so the figure stands over its
  // shadow and its landing point.
  playerSphere->transform().SetLocalPosition({body_position_before_.x, 0, body_position_before_.z});
  root.SetLocalPosition({0, 0, 0});
  root.SetPosition({0, 0, 0});

  // Loaded before the counter starts: CalculateGameTime stores its value at once and would
  // otherwise overwrite the saved total.
  TimeInGame = e.preferences().GetInt(preference_keys::kTotalGameTime, 0);
  StartTask(CalculateGameTime());
  if (gameOverObject) gameOverObject->SetActive(false);
  TweenPlatformColour();
  if (bestScoreText)
    bestScoreText->text = "best score: " + std::to_string(Util::GetBestScore(e.preferences()));
  if (tutoAtStart) tutoAtStart->SetActive(true);
  diamond = Util::GetDiamond(e.preferences());
  displayDiamontUI();
  for (int i = 0; i < numberOfPlatformToSpawnedAtStart; ++i) SpawnPlatform();

  // Polls once a frame and ends at the first press, wherever it lands. A press on a button or
  // toggle starts the music but not the round, which is then left to ClickStart.
  for (;;) {
    if (platform::PrimaryPointerOf(e.input()).held) {
      if (!gameIsStarted && !IsCanvasButtonPressed()) StartTheGame();
      if (MusicAI::instanse) MusicAI::instanse->onPlayMusic();
      co_return;
    }
    co_await platform::NextFrame();
  }
}

void GameManager::TweenPlatformColour() {
  if (colors.empty() || !plateformMaterial) return;
  // The new colour is the first after a shuffle of the whole list, so it can be the one already
  // showing. The tween shares ownership of the material and so can finish without this
  // controller's pointer to it.
  Util::Shuffle(colors);
  std::shared_ptr<platform::Material> material = plateformMaterial;
  const platform::Color from = material->color, to = colors.front();
  engine().tweens().Value(this, 0, 1, 1, [material, from, to](float k) {
    // This form ends exactly on the new colour.
    auto mix = [k](float a, float b) { return a * (1 - k) + b * k; };
    material->color = {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
  });
}

void GameManager::StartTheGame() {
  // A second call makes no second chain of hops; it only hides the start texts and menu objects
  // again.
  if (!gameIsStarted) {
    PlayerMove();
    gameIsStarted = true;
  }
  if (bestScoreText) bestScoreText->gameObject().SetActive(false);
  if (titleText) titleText->gameObject().SetActive(false);
  if (tutoAtStart) tutoAtStart->SetActive(false);
  hideMenuUI();
}

// ---- the hop -------------------------------------------------------------------------

void GameManager::PlayerMove() {
  // Has to come first: it judges the landing of the previous hop, and when it ends the round the
  // next line stops the chain. On solid ground it also gives the point before the next hop begins.
  CheckIfPlayerIsGrounded();
  if (isGameOver || !playerParent || !playerSphere) return;
  speedBounceInSeconds = std::max(speedBounceInSeconds - kHalfHopShrink, kShortestHalfHop);
  AnimShadow();
  platform::TweenManager& tweens = engine().tweens();
  // Up in one half and back down in the other, so the body lands after 2 * speedBounceInSeconds,
  // just when the root's tween below arrives.
  tweens.MoveAxis(playerSphere->transform(), 1, kHopHeight, speedBounceInSeconds)
      .SetLoops(2, platform::LoopType::kYoyo)
      .SetEase(playerAnimEase);
  platform::Transform& root = playerParent->transform();
  Vec3 p = root.position();
  // Puts the root exactly on the target of the hop just finished before the target moves on, so
  // small tween errors do not add up. A root at 10 then heads for 15, in step with the platforms,
  // which stand 5 apart.
  root.SetPosition({p.x, p.y, posZTarget});
  posZTarget += kHopLength;
  // The tween belongs to the figure, which outlives this scene: its
  // callbacks reach this controller only while it is there.
  platform::WeakRef<GameManager> self = this;
  tweens.MoveAxis(root, 2, posZTarget, 2 * speedBounceInSeconds)
      .SetEase(platform::Ease::kLinear)
      .OnUpdate([self] {
        if (!self) return;
        self->OnUpdate();
        self->UpdateCamPosZ();
      })
      .OnComplete([self] {
        if (!self) return;
        self->PlaySoundJump();
        self->PlayerMove();
      });
}

// Steers the figure while the pointer is held, and runs only as a callback of the forward tween.
// It writes x alone and leaves z to that tween.
void GameManager::OnUpdate() {
  if (isGameOver || !playerParent) return;
  if (!platform::PrimaryPointerOf(engine().input()).held) return;
  if (!gameIsStarted && !IsCanvasButtonPressed()) StartTheGame();
  platform::Transform& root = playerParent->transform();
  Vec3 p = root.position();
  // Closes part of the gap each frame instead of jumping to the pointer: about a sixth at 60
  // frames a second (10 / 60), and 10 / 12 in the longest frame allowed.
  p.x = Lerp(p.x, GetPositionTouchX(), engine().time().deltaTime() * kSteeringRate);
  root.SetPosition(p);
}

// Turns the pointer's place across the screen into a sideways target, with 0 in the middle and
// half of swipeSensibility at either edge. At 810 of 1080 pixels the result is 0.25 *
// swipeSensibility. On a phone with no finger down it is the middle. The width counts as at least
// 1, so the division holds.
float GameManager::GetPositionTouchX() const {
  platform::Engine& e = engine();
  const float width = static_cast<float>(std::max(1, e.screen().width()));
  float normalised;
  const platform::PlatformKind kind = e.system().platform;
  if (kind == platform::PlatformKind::kAndroid || kind == platform::PlatformKind::kIPhone) {
    normalised = e.input().touchCount() == 0 ? 0 : e.input().GetTouch(0).position.x / width - 0.5f;
  } else {
    normalised = platform::PrimaryPointerOf(e.input()).position.x / width - 0.5f;
  }
  return std::clamp(normalised, -0.5f, 0.5f) * swipeSensibility;
}

// Tests everything under the pointer, not just the topmost hit. A button has to be on the hit
// object itself, while a toggle is also looked for among the parents, since the hit may be one of
// its child pictures.
bool GameManager::IsCanvasButtonPressed() {
  platform::UiSystem* caster = graphicRayCaster ? graphicRayCaster : &engine().ui();
  pointerEventData = {};
  pointerEventData.position = platform::PrimaryPointerOf(engine().input()).position;
  for (const platform::UiHit& hit : caster->Raycast(pointerEventData.position)) {
    if (hit.object->GetComponent<platform::Button>()) return true;
    for (GameObject* o = hit.object; o; o = o->parent())
      if (o->GetComponent<platform::Toggle>()) return true;
  }
  return false;
}

void GameManager::UpdateCamPosZ() {
  if (!camGame || !playerParent) return;
  platform::Transform& cam = camGame->transform();
  Vec3 p = cam.position();
  // The camera follows in depth only; its x and height stay, so steering moves the figure across
  // the view.
  cam.SetPosition({p.x, p.y, playerParent->transform().position().z - kCameraBehind});
}

// Casts a ray down from the body and takes the first hit outside the figure. No hit ends the
// round; a hit whose direct parent has a Platform bounces it and gives a point; other ground lets
// the hops go on without a point. A target of 4 or less is not tested, so a round whose target
// begins at 0 makes its first hop unchecked.
void GameManager::CheckIfPlayerIsGrounded() {
  if (isGameOver || !(posZTarget > 4) || !playerSphere || !playerParent) return;
  platform::Transform& body = playerSphere->transform();
  const Vec3 down = body.TransformDirection({0, -1, 0});
  // The figure's own colliders are not ground: a scanned figure keeps one.
  const GameObject* figure = playerParent.get();
  const platform::RaycastHit* ground = nullptr;
  // From the body's height above the root, where the figure is seen.
  const Vec3 root = playerParent->transform().position();
  auto hits = engine().physics().RaycastAll({root.x, body.position().y, root.z}, down);
  for (const platform::RaycastHit& hit : hits) {
    if (hit.gameObject == figure || hit.gameObject->IsChildOf(figure)) continue;
    ground = &hit;
    break;
  }
  if (!ground) return GameOver();
  GameObject* parent = ground->gameObject->parent();
  Platform* platform = parent ? parent->GetComponent<Platform>() : nullptr;
  if (!platform) return;
  platform->OnPlayerBounce();
  Add1Point();
}

void GameManager::AnimShadow() {
  if (isGameOver || !shadow) return;
  platform::WeakRef<GameObject> target = shadow;
  // Copied for the callback, so that shrinking and growing back both last half of this hop, even
  // though the member gets smaller with later hops. PlayerMove therefore shortens the time before
  // it calls this.
  const float half_hop = speedBounceInSeconds;
  engine()
      .tweens()
      .Scale(shadow->transform(), Vec3(0), half_hop)
      .SetEase(platform::Ease::kOutExpo)
      .OnComplete([target, half_hop] {
        if (!target) return;
        target->engine()
            .tweens()
            .Scale(target->transform(), Vec3(kShadowScale), half_hop)
            .SetEase(platform::Ease::kInExpo);
      });
}

// ---- points, diamonds and placement ---------------------------------------------------

void GameManager::Add1Point() {
  if (isGameOver) return;
  point = Util::SaturatingIncrement(point);
  currentPoint = Util::SaturatingIncrement(currentPoint);
  // The two tests are independent: when both counts reach 120, the sky and the platform colour
  // change on the same landing.
  if (currentPoint % 40 == 0 && skyboxChanger) skyboxChanger->ChangeSkyBox();
  if (point % 3 == 0) TweenPlatformColour();
}

void GameManager::Add1Diamond() {
  if (isGameOver) return;
  // The first count is the lasting total read from the preferences, the second belongs to this
  // round. The total is written back in GameOver, not here.
  diamond = Util::SaturatingIncrement(diamond);
  currentDiamont = Util::SaturatingIncrement(currentDiamont);
  displayDiamontUI();
  PlaySoundDiamond();
}

void GameManager::displayDiamontUI() {
  if (diamondText) diamondText->text = std::to_string(diamond);
}

void GameManager::SpawnPlatform() {
  if (isGameOver || !platformTemplate) return;
  SpawnPlatform(engine().Instantiate(*platformTemplate));
}

// Puts an object, new or already in use, on the next place of the track. The count rises before it
// is used, so from 0 the first platform stands at z 5 and the second at 10, where the hops land.
void GameManager::SpawnPlatform(GameObject* t) {
  if (isGameOver || !t) return;
  spawnPlatformCount = Util::SaturatingIncrement(spawnPlatformCount);
  float x = Util::GetRandomNumber(-posXmax, posXmax);
  // In 70 of 100 cases the first draw is replaced by one at least 1 unit off the middle, left or
  // right with equal chance; the rest may lie anywhere in the range. This needs a posXmax of at
  // least 1.
  if (Util::GetRandomNumber(0.0f, 100.0f) < 70) {
    x = Util::GetRandomNumber(0.0f, 100.0f) < 50 ? Util::GetRandomNumber(-posXmax, -1.0f)
                                                 : Util::GetRandomNumber(1.0f, posXmax);
  }
  t->transform().SetPosition({x, 0, static_cast<float>(spawnPlatformCount) * kHopLength});
}

// ---- game over and the time counter ----------------------------------------------------

void GameManager::GameOver() {
  if (isGameOver) return;
  // Set before the rest, so that points, diamonds, hops and new platforms are refused from here
  // on.
  isGameOver = true;
  PlaySoundFall();
  platform::Engine& e = engine();
  Util::SetDiamond(e.preferences(), diamond);
  Util::SetLastScore(e.preferences(), point);
  if (GameOverBestScore)
    GameOverBestScore->text = std::to_string(Util::GetBestScore(e.preferences()));
  if (GameCurrentScore) GameCurrentScore->text = std::to_string(currentPoint);
  if (GameNewDiaamonds) GameNewDiaamonds->text = "+" + std::to_string(currentDiamont);
  // Has to come before the sinking tween is made, which it would otherwise stop as well.
  e.tweens().KillAll();
  KillPlayerTweens();
  if (shadow) shadow->SetActive(false);
  if (playerSphere) {
    platform::WeakRef<GameManager> self = this;
    // The result panel waits for the one second of sinking. The flag tells OnDestroyed that this
    // game over has been counted, so that it is not counted twice.
    e.tweens().MoveLocalAxis(playerSphere->transform(), 1, kSinkDepth, 1).OnComplete([self] {
      if (!self) return;
      self->sink_ended_ = true;
      self->ShowAds();
      self->displayGameOver();
    });
  }
  if (GooglePlayServices::Instance)
    GooglePlayServices::Instance->UnlockAchievements(currentPoint, diamond, TimeInGame);
}

void GameManager::KillPlayerTweens() {
  platform::TweenManager& tweens = engine().tweens();
  if (playerParent) tweens.KillTarget(playerParent.get());
  if (playerSphere) tweens.KillTarget(playerSphere.get());
  if (shadow) tweens.KillTarget(shadow.get());
}

// Keeps a count of finished rounds in the preferences, across runs of the app. With a limit of 3,
// the fourth game over stores 4 and then sets the count back to 0.
void GameManager::ShowAds() {
  platform::PreferenceStore& prefs = engine().preferences();
  int count = Util::SaturatingIncrement(prefs.GetInt(preference_keys::kGameOverCount, 0));
  prefs.SetInt(preference_keys::kGameOverCount, count);
  prefs.Flush();
  if (count > numberOfPlayToShowInterstitial) prefs.SetInt(preference_keys::kGameOverCount, 0);
}

void GameManager::displayGameOver() {
  if (gameOverObject) gameOverObject->SetActive(true);
  showMenuUI();
}

void GameManager::hideMenuUI() {
  for (auto& o : menuObjects)
    if (o) o->SetActive(false);
}

void GameManager::showMenuUI() {
  for (auto& o : menuObjects)
    if (o) o->SetActive(true);
}

platform::Task GameManager::CalculateGameTime() {
  for (;;) {
    // Counts before the first wait, so each second begun is a full one: a visit of 2.5 seconds
    // adds 3.
    TimeInGame = Util::SaturatingIncrement(TimeInGame);
    // Stored at once: an app killed in the game keeps the visit.
    StoreTimeInGame();
    co_await platform::WaitForSeconds{1};
  }
}

void GameManager::StoreTimeInGame() {
  engine().preferences().SetInt(preference_keys::kTotalGameTime, TimeInGame);
}

void GameManager::PlayOnce(const std::shared_ptr<platform::AudioClip>& clip) {
  if (audioSource && clip) audioSource->PlayOneShot(clip);
}

void GameManager::PlaySoundJump() { PlayOnce(soundJump); }
void GameManager::PlaySoundFall() { PlayOnce(soundFall); }
void GameManager::PlaySoundDiamond() { PlayOnce(soundDiamond); }

// ---- buttons ----------------------------------------------------------------------------

void GameManager::ClickStart() {
  // Starts the round directly, without the test for buttons under the pointer that a press
  // elsewhere has to pass.
  if (!gameIsStarted) StartTheGame();
}

void GameManager::reatartLevel() { Util::ReloadLevel(engine()); }

void GameManager::BackToMenu() { engine().scenes().LoadScene(std::string(scene_names::kMenu)); }

void GameManager::ShowAchMenu() {
  if (GooglePlayServices::Instance) GooglePlayServices::Instance->OpenAcheivementsUi();
}

// ---- leaving the scene --------------------------------------------------------------------

void GameManager::OnDestroyed() {
  if (!player_taken_) return;
  StoreTimeInGame();
  // The figure stays in the app: nothing of this run may go on moving it,
  // and a game over whose sinking was cut short still counts.
  KillPlayerTweens();
  if (isGameOver && !sink_ended_) ShowAds();
  // Comes after the tweens are stopped, or a hop or the sinking could move the body away from its
  // restored place.
  if (playerSphere) playerSphere->transform().SetLocalPosition(body_position_before_);
}

}  // namespace sculptora
