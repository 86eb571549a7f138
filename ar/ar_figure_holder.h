// The figure holder as the AR scenes see it: the one persistent object that
// carries the current figure (a scan or the avatar). The AR scenes place,
// show, hide, turn and scale that object and set triggers on the avatar's
// animator; they find it here, so that the holder itself need know nothing
// of AR. The app's figure holder provides it by carrying a component that
// implements this interface; tests use a stand-in.
#pragma once

#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/resource/mesh.h"

namespace platform {
class Animator;
class Engine;
}  // namespace platform

namespace sculptora {

class ArFigureHolder : public platform::Component {
 public:
  // The current holder: the first such component, shown or hidden, in the
  // active scene or among the persistent objects; null when there is none.
  static ArFigureHolder* Current(platform::Engine& engine);
  // Its scene object (what AnchorStage names).
  static platform::GameObject* CurrentObject(platform::Engine& engine);

  // True while a scan is carried, false while the avatar is.
  virtual bool IsCurrentModelAreRaw() const = 0;
  // The animator on the avatar among the holder's children; null when there is none.
  virtual platform::Animator* FindAvatarAnimator() const = 0;
  // The current figure's scan identifier and name in the catalogue.
  virtual std::string ScanId() const = 0;
  virtual std::string ModelName() const = 0;
};

// The bounds of everything drawn under `object`, in its own frame before its
// own scale (the figure standing on the holder's origin); nothing when no
// mesh is there.
std::optional<platform::Bounds> FigureBounds(const platform::GameObject& object);

}  // namespace sculptora
