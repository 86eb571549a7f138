/*
 * Puts the reload off to a task, so the holder and the editor's avatar are looked at only once the
 * frame is over.
 */
#include "avatar/saved_avatar_to_figure.h"

#include "avatar/avo_character.h"
#include "platform/avatar/avatar.h"

namespace sculptora {

void SavedAvatarToFigure::Refresh() { StartTask(RefreshAtEndOfFrame()); }

platform::Task SavedAvatarToFigure::RefreshAtEndOfFrame() {
  co_await platform::EndOfFrame{};
  AvoCharacter* holder = AvoCharacter::Instance.get();
  platform::Avatar* edited = editorAvatar.get();
  if (!holder || !edited || holder->IsCurrentModelAreRaw || !holder->_avatar) co_return;
  const std::string race = edited->activeRace();
  // Without the empty test, two avatars with no race would match.
  if (race.empty() || holder->_avatar->activeRace() != race) co_return;
  holder->LoadIfExist(race);
}

}  // namespace sculptora
