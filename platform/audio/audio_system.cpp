/*
 * Plays decoded sounds on a fixed set of mixer channels shared by the whole process. The first use
 * opens the mixer, on a real driver if possible and otherwise on SDL's silent one. Load reads a
 * file, has Decode turn it into a clip and caches it; Play starts a clip on a free channel and
 * returns a voice, the channel plus a token. Stop, Pause and SetVolume act on a voice while its
 * token still matches the one stored for the channel.
 */
#include "platform/audio/audio_system.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"

namespace platform {

namespace {

constexpr int kChannels = 32;

// SDL's audio is one per process: opened once, on first use, and kept.
struct Mixer {
  bool open = false;
  bool audible = false;
  std::string driver;
  std::string error;
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // Token of the voice last started on each channel, or 0 if there was none or it was stopped. A
  // sound that ends by itself leaves its token here until the channel is used again.
  std::vector<uint64_t> owner = std::vector<uint64_t>(kChannels, 0);

  static Mixer& Get() {
    static Mixer mixer;
    return mixer;
  }

 private:
  Mixer() {
    if (TryOpen()) {
      audible = driver != "dummy" && driver != "disk";
      return;
    }
    // No device (a server, CI): the dummy driver keeps timing and decoding.
    const std::string first_error = error;
    // SDL picks its driver when audio starts, so a half-opened subsystem has to be shut down
    // before the hint can take effect.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (TryOpen()) {
      // The first failure is kept because it tells why no real device is in use.
      error = first_error;
      audible = false;
    }
  }
  bool TryOpen() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      error = Mix_GetError();
      return false;
    }
    // The channel count has to equal the size of owner, which is indexed by channel number.
    Mix_AllocateChannels(kChannels);
    // The device may settle on other values than those asked for, and Decode computes clip lengths
    // from these.
    Mix_QuerySpec(&frequency, &format, &channels);
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name ? name : "";
    open = true;
    return true;
  }
};

// Maps 0 to 1 onto the mixer's 0 to 128: 0.5 gives 64, and 1.5 is clamped and gives 128.
int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

AudioClip::~AudioClip() {
  if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

AudioSystem::AudioSystem(EngineCore& core) : core_(core) {
  Mixer& mixer = Mixer::Get();
  available_ = mixer.open;
  audible_ = mixer.audible;
  if (!mixer.open) {
    core_.log().Error("No sound: the audio mixer cannot start (" + mixer.error + ")");
  } else if (!mixer.audible) {
    core_.log().Info("No sound device (" + (mixer.error.empty() ? mixer.driver : mixer.error) +
                       "); sounds play silently");
  }
}

AudioSystem::~AudioSystem() {
  Mixer& mixer = Mixer::Get();
  if (!mixer.open) return;
  // This runs before cache_ is destroyed, so the channels fall silent before the cached clips can
  // free their chunks.
  for (int c = 0; c < kChannels; ++c)
    if (mixer.owner[c] != 0) Mix_HaltChannel(c);
}

std::shared_ptr<AudioClip> AudioSystem::Decode(const Bytes& bytes, const std::string& name, std::string& error) {
  Mixer& mixer = Mixer::Get();
  if (!mixer.open) {
    error = "the audio mixer is not running";
    return nullptr;
  }
  if (bytes.empty()) {
    error = "the file is empty";
    return nullptr;
  }
  // The stream points into bytes without copying. That is enough, because the loader decodes into
  // a buffer of its own and, with 1 as its second argument, closes the stream.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    error = std::string("not a WAV or OGG sound: ") + Mix_GetError();
    return nullptr;
  }
  // The chunk is already in the mixer's output format, so its size gives the length: at 44100 Hz,
  // two channels of 16 bits make 4 bytes a frame, and 176400 bytes last 1 second.
  const int frame_bytes = mixer.channels * (SDL_AUDIO_BITSIZE(mixer.format) / 8);
  float length = frame_bytes > 0 && mixer.frequency > 0
                     ? static_cast<float>(chunk->alen) / static_cast<float>(frame_bytes * mixer.frequency)
                     : 0;
  return std::shared_ptr<AudioClip>(new AudioClip(name, chunk, length));
}

std::shared_ptr<AudioClip> AudioSystem::Load(const std::string& relative_path) {
  if (auto it = cache_.find(relative_path); it != cache_.end()) return it->second;
  auto bytes = core_.streamingAssets().ReadAllBytes(relative_path);
  if (!bytes) {
    core_.log().Error("Sound \"" + relative_path + "\" is missing from the app's assets");
    return nullptr;
  }
  std::string error;
  auto clip = Decode(*bytes, relative_path, error);
  if (!clip) {
    core_.log().Error("Sound \"" + relative_path + "\" cannot be read: " + error);
    return nullptr;
  }
  cache_[relative_path] = clip;
  return clip;
}

AudioSystem::Voice AudioSystem::Play(const AudioClip& clip, bool loop, float volume, const Started& record) {
  // Recorded before the checks, so the list also holds sounds that found no running mixer or no
  // free channel.
  started_.push_back(record);
  Mixer& mixer = Mixer::Get();
  if (!mixer.open || !clip.chunk()) return {};
  int channel = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(clip.chunk()), loop ? -1 : 0);
  if (channel < 0 || channel >= kChannels) {
    core_.log().Warning("Sound \"" + clip.name() + "\" not played: all " + std::to_string(kChannels) +
                          " voices are busy");
    return {};
  }
  // The channel is known only after the start, and it still has the volume of the sound before it.
  Mix_Volume(channel, MixVolume(volume));
  Voice voice{channel, next_token_++};
  mixer.owner[channel] = voice.token;
  return voice;
}

// A channel may have been taken by a later sound since this voice ended.
bool AudioSystem::Owns(const Voice& voice) const {
  // Token 0 marks an unclaimed channel, so it is ruled out first. Example: voice {3, 7} ends, a
  // later sound takes channel 3 with token 9, and 7 no longer matches.
  return voice.token != 0 && voice.channel >= 0 && voice.channel < kChannels &&
         Mixer::Get().owner[voice.channel] == voice.token;
}

void AudioSystem::Stop(const Voice& voice) {
  if (!Owns(voice)) return;
  Mix_HaltChannel(voice.channel);
  Mixer::Get().owner[voice.channel] = 0;
}

void AudioSystem::Pause(const Voice& voice, bool paused) {
  if (!Owns(voice)) return;
  if (paused) Mix_Pause(voice.channel);
  else Mix_Resume(voice.channel);
}

void AudioSystem::SetVolume(const Voice& voice, float volume) {
  if (Owns(voice)) Mix_Volume(voice.channel, MixVolume(volume));
}

}  // namespace platform
