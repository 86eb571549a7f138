/*
 * Keeps one music player per scene through instanse; without a source, a play request does
 * nothing.
 */
#include "minigame/music_ai.h"

#include "platform/audio/audio_source.h"
#include "platform/core/singleton.h"

namespace sculptora {

platform::WeakRef<MusicAI> MusicAI::instanse;

void MusicAI::OnCreated() {
  platform::ClaimSingleInstance(this, instanse, platform::Persistence::kSceneOnly);
}

void MusicAI::onPlayMusic() {
  if (music) music->Play();
}

}  // namespace sculptora
