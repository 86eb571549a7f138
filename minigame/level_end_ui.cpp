/*
 * Copies the run's numbers into whichever labels are set. The best score comes from the
 * preferences, so it must be stored before the panel is enabled to include this run.
 */
#include "minigame/level_end_ui.h"

#include <string>

#include "minigame/game_manager.h"
#include "minigame/util.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sculptora {

void LevelEndUI::displayUI() {
  GameManager* game = GameManager::instanse.get();
  if (!game) return;
  if (diamantLabel) diamantLabel->SetText("+" + std::to_string(game->currentDiamont));
  if (bestLabel) bestLabel->SetText(std::to_string(Util::GetBestScore(engine().preferences())));
  if (currentLabel) currentLabel->SetText(std::to_string(game->currentPoint));
}

}  // namespace sculptora
