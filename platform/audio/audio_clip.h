// AudioClip: a sound decoded into the mixer's format (WAV or OGG), ready to
// play on any number of sources at once.
#pragma once

#include <memory>
#include <string>

#include "platform/core/files.h"

namespace platform {

class AudioClip {
 public:
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& name() const { return name_; }
  float length() const { return length_; }  // seconds

  // The mixer's own copy of the samples (a Mix_Chunk).
  void* chunk() const { return chunk_; }

 private:
  friend class AudioSystem;
  AudioClip(std::string name, void* chunk, float length) : name_(std::move(name)), chunk_(chunk), length_(length) {}

  std::string name_;
  void* chunk_;
  float length_;
};

}  // namespace platform
