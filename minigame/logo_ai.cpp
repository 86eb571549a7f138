/*
 * Waits logoTime seconds from creation, then reloads the level, which also stops all tweens.
 */
#include "minigame/logo_ai.h"

#include "minigame/util.h"
#include "platform/engine/engine.h"

namespace sculptora {

void LogoAI::OnCreated() {
  Invoke([this] { loadGame(); }, logoTime);
}

void LogoAI::loadGame() { Util::ReloadLevel(engine()); }

}  // namespace sculptora
