// MusicAI: the game level's music, started by the first touch. Each load of
// the level brings its own player; a second one in the same scene removes
// itself.
#pragma once

#include "platform/core/component.h"

namespace platform {
class AudioSource;
}

namespace sculptora {

class MusicAI : public platform::ComponentBase<MusicAI> {
 public:
  static platform::WeakRef<MusicAI> instanse;
  platform::WeakRef<platform::AudioSource> music;

  void onPlayMusic();
  void OnCreated() override;
};

}  // namespace sculptora
