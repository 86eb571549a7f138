/*
 * Drives small scenery parts from the frame loop. The shadow and the points text read the running
 * game through GameManager::instanse and do nothing while it is empty. The shadow moves in a
 * post-update hook, the spin and the text in Update, and the shared material is set once at
 * creation.
 */
#include "minigame/game_props.h"

#include "minigame/game_manager.h"
#include "platform/engine/engine.h"
#include "platform/resource/mesh.h"
#include "platform/ui/widgets.h"

namespace sculptora {

void ShadowFollower::OnEnabled() {
  hook_ = engine().AddFrameHook(platform::FrameStage::kPostUpdate, [this] { Follow(); });
}

void ShadowFollower::OnDisabled() {
  if (hook_) engine().RemoveFrameHook(hook_);
  hook_ = 0;
}

void ShadowFollower::Follow() {
  // An empty target is looked up again on each frame, so the follower may be enabled before the
  // game has its player.
  if (!target && GameManager::instanse) target = GameManager::instanse->playerParent;
  if (!target) return;
  const platform::Vec3 root = target->transform().position();
  platform::Transform& own = transform();
  own.SetPosition({root.x, own.position().y, root.z});
}

void SharedMaterial::OnCreated() {
  // Replaces slot 0 alone; further materials of the renderer stay.
  if (auto* renderer = gameObject().GetComponent<platform::MeshRenderer>(); renderer && material) {
    if (renderer->materials.empty())
      renderer->materials.push_back(material);
    else
      renderer->materials.front() = material;
  }
}

void Spinner::Update() {
  transform().Rotate({0, 1, 0}, degreesPerSecond * engine().time().deltaTime());
}

void PointsDisplay::Update() {
  GameManager* game = GameManager::instanse.get();
  if (!text || !game) return;
  // Only while the run is played: the game-over screen shows the result.
  const bool shown = game->gameIsStarted && !game->isGameOver;
  if (text->gameObject().activeSelf() != shown) text->gameObject().SetActive(shown);
  if (shown) text->text = std::to_string(game->currentPoint);
}

}  // namespace sculptora
