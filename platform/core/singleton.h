// The rule of single-instance components: when such a component is created
// while a live instance exists, the new object destroys itself; otherwise it
// becomes the class-wide instance (and, when persistent, is kept across
// scene loads). A destroyed instance reads as absent through the WeakRef.
#pragma once

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/core/object.h"

namespace platform {

enum class Persistence { kKeepAcrossLoads, kSceneOnly };

// Call from OnCreated. Returns false when `self` lost and is being destroyed.
template <class T>
bool ClaimSingleInstance(T* self, WeakRef<T>& instance,
                         Persistence persistence = Persistence::kKeepAcrossLoads) {
  if (instance && instance.get() != self) {
    self->core().Destroy(&self->gameObject());
    return false;
  }
  instance = self;
  if (persistence == Persistence::kKeepAcrossLoads)
    self->core().DontDestroyOnLoad(&self->gameObject());
  return true;
}

}  // namespace platform
