// AudioSystem: the engine's sound, on SDL2_mixer. It opens the sound device
// on first use; where there is none (CI) it falls back to SDL's dummy
// driver, so sounds are decoded, timed and recorded but not heard.
//
// What was started is kept in `started()` so that tests can tell which
// clips played, in order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/files.h"

namespace platform {

class EngineCore;

class AudioSystem {
 public:
  explicit AudioSystem(EngineCore& core);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // True when the mixer runs (on a device, or on the dummy driver).
  bool available() const { return available_; }
  // True when the sounds reach a real device.
  bool audible() const { return audible_; }

  // Decodes WAV or OGG bytes; null (with `error`) when they are neither.
  std::shared_ptr<AudioClip> Decode(const Bytes& bytes, const std::string& name, std::string& error);
  // A clip from the streaming assets, e.g. "sounds/jump.ogg"; decoded once.
  // Null, with an error logged, when it is missing or unreadable.
  std::shared_ptr<AudioClip> Load(const std::string& relative_path);

  struct Started {
    std::string clip;
    std::string object;  // the playing source's object
    bool one_shot = false;
    bool loop = false;
    float volume = 1;
    double time = 0;  // engine time since start-up
  };
  const std::vector<Started>& started() const { return started_; }
  void ClearStarted() { started_.clear(); }

  // A voice playing `clip`; a token to stop it or change its volume with.
  // 0 when nothing could be played.
  struct Voice {
    int channel = -1;
    uint64_t token = 0;
  };
  Voice Play(const AudioClip& clip, bool loop, float volume, const Started& record);
  void Stop(const Voice& voice);
  void Pause(const Voice& voice, bool paused);
  void SetVolume(const Voice& voice, float volume);

 private:
  bool Owns(const Voice& voice) const;

  EngineCore& core_;
  bool available_ = false;
  bool audible_ = false;
  std::vector<uint64_t> channel_owner_;  // the token that last took each channel
  uint64_t next_token_ = 1;
  std::map<std::string, std::shared_ptr<AudioClip>> cache_;
  std::vector<Started> started_;
};

}  // namespace platform
