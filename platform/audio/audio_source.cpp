/*
 * Plays clips through AudioSystem voices and works out from the clock what is still sounding: a
 * voice counts as over once its clip's length has passed since its start. Play owns a single main
 * voice, which can loop and pause, while PlayOneShot adds independent voices beside it. Stop,
 * disabling and destruction end both kinds.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"

namespace platform {

// Copies the settings but not the voices in play, which stay with the original.
AudioSource::AudioSource(const AudioSource& other)
    : ComponentBase(other),
      clip(other.clip),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      mute(other.mute),
      volume_(other.volume_) {}

double AudioSource::Now() const { return core().time().realtimeSinceStartup(); }

bool AudioSource::Over(const Playing& p) const {
  if (p.loop) return false;
  return Now() - p.started >= p.length;
}

// Called before a new one-shot is added, so the list doesn't grow with finished sounds.
void AudioSource::Prune() {
  std::erase_if(one_shots_, [this](const Playing& p) { return Over(p); });
}

void AudioSource::set_volume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (!has_main_ && one_shots_.empty()) return;
  AudioSystem& audio = core().service<AudioSystem>();
  if (has_main_) audio.SetVolume(main_.voice, mute ? 0 : volume_);
  for (const Playing& p : one_shots_) audio.SetVolume(p.voice, mute ? 0 : volume_ * p.volume_scale);
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) return;
  if (!clip) {
    core().log().Warning("Audio source on \"" + gameObject().name() + "\" has no clip to play");
    return;
  }
  AudioSystem& audio = core().service<AudioSystem>();
  // A second Play restarts from the beginning instead of layering; one-shots carry on.
  if (has_main_) audio.Stop(main_.voice);
  AudioSystem::Started record{clip->name(), gameObject().name(), false, loop, volume_, Now()};
  main_ = {audio.Play(*clip, loop, mute ? 0 : volume_, record), Now(), clip->length(), loop, 1};
  has_main_ = true;
  paused_ = false;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& one_shot, float volume_scale) {
  if (!isActiveAndEnabled()) return;
  if (!one_shot) {
    core().log().Warning("Audio source on \"" + gameObject().name() + "\" was given no clip to play once");
    return;
  }
  Prune();
  AudioSystem& audio = core().service<AudioSystem>();
  const float scale = std::max(0.0f, volume_scale);
  AudioSystem::Started record{one_shot->name(), gameObject().name(), true, false, volume_ * scale, Now()};
  // The scale is kept so that set_volume can apply it again later. What is played is capped: 0.8 x
  // 2 gives 1.
  one_shots_.push_back(
      {audio.Play(*one_shot, false, mute ? 0 : std::min(1.0f, volume_ * scale), record), Now(),
       one_shot->length(), false, scale});
}

void AudioSource::Stop() {
  if (!has_main_ && one_shots_.empty()) return;
  AudioSystem& audio = core().service<AudioSystem>();
  if (has_main_) audio.Stop(main_.voice);
  for (const Playing& p : one_shots_) audio.Stop(p.voice);
  one_shots_.clear();
  has_main_ = false;
  paused_ = false;
}

void AudioSource::Pause() {
  // Only the main voice pauses.
  if (!has_main_ || paused_ || Over(main_)) return;
  core().service<AudioSystem>().Pause(main_.voice, true);
  paused_ = true;
  paused_at_ = Now();
}

void AudioSource::UnPause() {
  if (!paused_) return;
  core().service<AudioSystem>().Pause(main_.voice, false);
  // Moves the start by the pause's length: started at 10, paused at 12 and resumed at 20 gives 18,
  // so 2 seconds have still been played.
  main_.started += Now() - paused_at_;
  paused_ = false;
}

bool AudioSource::isPlaying() const { return has_main_ && !paused_ && !Over(main_); }

float AudioSource::time() const {
  if (!has_main_) return 0;
  double elapsed = (paused_ ? paused_at_ : Now()) - main_.started;
  // A 3 second loop that began 7.5 seconds ago is at 1.5.
  if (main_.loop && main_.length > 0) elapsed = std::fmod(elapsed, static_cast<double>(main_.length));
  return static_cast<float>(std::clamp(elapsed, 0.0, static_cast<double>(main_.length)));
}

void AudioSource::OnEnabled() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisabled() { Stop(); }
void AudioSource::OnDestroyed() { Stop(); }

}  // namespace platform
