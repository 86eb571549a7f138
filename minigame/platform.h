// Platform: one of the bounce game's fixed pool of platforms. Once it has
// fallen far enough behind the game camera it moves itself to the next free
// slot in front of the figure, dropping in from above and sometimes
// carrying a diamond; when the figure lands on it, it dips, springs back and
// hands over its diamond. Its colliders sit on direct children, so the
// landing test finds it through the parent of what its ray hits.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sculptora {

class GameManager;

class Platform : public platform::ComponentBase<Platform> {
 public:
  platform::WeakRef<GameManager> gameManager;
  platform::WeakRef<platform::GameObject> jumpEffect;
  platform::WeakRef<platform::GameObject> diamond;

  void OnPlayerBounce();
  void DODestroy();

  void OnCreated() override;
  void Start() override;

 private:
  platform::Task CoroutDestroyIfNotVisible();
};

}  // namespace sculptora
