// AudioSource: plays clips on its object. One main clip (Play, Stop,
// looping, volume) and any number of one-shots over it (PlayOneShot); Stop
// and disabling silence all of them. Whether it plays follows the engine's
// clock, so tests on the virtual clock see clips end on time.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/component.h"

namespace platform {

class AudioSource : public ComponentBase<AudioSource> {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& other);

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;

  float volume() const { return volume_; }
  void set_volume(float volume);

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays `clip` once over whatever this source plays.
  void PlayOneShot(const std::shared_ptr<AudioClip>& one_shot, float volume_scale = 1);
  // The main clip is playing (not paused, not ended).
  bool isPlaying() const;
  // Seconds into the main clip.
  float time() const;

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  struct Playing {
    AudioSystem::Voice voice;
    double started = 0;   // engine time
    float length = 0;
    bool loop = false;
    float volume_scale = 1;
  };
  double Now() const;
  bool Over(const Playing& p) const;
  void Prune();

  float volume_ = 1;
  std::vector<Playing> one_shots_;
  Playing main_;
  bool has_main_ = false;
  bool paused_ = false;
  double paused_at_ = 0;
};

}  // namespace platform
