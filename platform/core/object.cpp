/*
 * Re-points weak references gathered by the thread's innermost clone scope; nested scopes restore
 * their predecessor, so they must end in reverse order.
 */
#include "platform/core/object.h"

namespace platform {

namespace {
thread_local CloneScope* current_clone_scope = nullptr;
}

CloneScope::CloneScope() : previous_(current_clone_scope) { current_clone_scope = this; }

CloneScope::~CloneScope() { current_clone_scope = previous_; }

CloneScope* CloneScope::Current() { return current_clone_scope; }

void CloneScope::RemapReferences() {
  for (WeakRefBase* ref : refs_) {
    Object* target = ref->object();
    if (!target) continue;
    auto it = copies_.find(target);
    // Targets never mapped to a copy stay as they are.
    if (it != copies_.end()) ref->Reset(it->second);
  }
  refs_.clear();
}

}  // namespace platform
