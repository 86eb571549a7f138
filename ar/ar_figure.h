// The figure holder as the AR scenes use it. The holder (AvoCharacter) is
// the one persistent object that carries the current figure, a scan or the
// avatar; the AR scenes place, show, hide, turn and scale its scene object,
// set triggers on the avatar's animator and measure the figure it carries.
#pragma once

#include <optional>

#include "platform/resource/mesh.h"

namespace platform {
class Animator;
class GameObject;
}  // namespace platform

namespace sculptora {

class AvoCharacter;

// The live holder's scene object (what AnchorStage names); null when there
// is no holder.
platform::GameObject* FigureHolderObject();

// The animator on the avatar among the holder's children, looked up as the
// overlay does on each showing; null when there is none.
platform::Animator* AvatarAnimatorOf(const AvoCharacter& holder);

// The bounds of everything drawn under `object`, in its own frame before its
// own scale (the figure standing on the holder's origin); nothing when no
// mesh is there. Hidden parts (the avatar while a scan is carried) do not
// count.
std::optional<platform::Bounds> FigureBounds(const platform::GameObject& object);

}  // namespace sculptora
