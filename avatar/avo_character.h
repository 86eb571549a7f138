// AvoCharacter: the one persistent figure holder. It carries whatever the
// user looks at — his scanned figure (the raw model, a child of the holder)
// or his avatar (the avatar component's character, also a child) — for the
// menu, the viewer, AR and the mini-game, which reach it through Instance.
//
// It asks the main menu to refresh its raw-or-avatar button through
// FigureHolderMenu (figure_holder_menu.h). The walking component
// (Player3DMovement) comes with the walking controls: it is found and added
// through two hooks that their scene builder fills (left empty, that is
// logged once).
#pragma once

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace platform {
class Animator;
class Avatar;
}  // namespace platform

namespace sculptora {

class AvoCharacter : public platform::ComponentBase<AvoCharacter> {
 public:
  static platform::WeakRef<AvoCharacter> Instance;

  platform::WeakRef<platform::GameObject> RawModel;
  bool IsCurrentModelAreRaw = false;
  std::string modelName;
  std::string scan_id;
  // The body the mini-game moves: its transform is the object's.
  platform::WeakRef<platform::GameObject> forDiceGame;
  platform::WeakRef<platform::Animator> avoAnimationController;
  platform::Vec3 startPoint{0, 0, 0};
  // Set in the scene: the avatar, a child of the holder.
  platform::WeakRef<platform::Avatar> _avatar;

  // Hooks (see above).
  std::function<platform::Component*(platform::GameObject&)> findWalkingComponent;
  std::function<void(platform::GameObject&)> addWalkingComponent;

  void CreateCharacter(platform::GameObject* _RawModel, std::string _name, std::string _scan_id);
  void EnableAvo();
  void FindAnimationController();
  void LoadIfExist(const std::string& raceName);
  void RigidBodyKinematicStatus(bool flag);
  void DeleteRbAndMover();
  void SetUpOnDefaultPosition();

  // Through the walking hooks.
  bool HasWalkingComponent();
  void AddWalkingComponent();

  static constexpr platform::Vec3 kRawModelPosition{0.402f, 0, 0};
  static constexpr const char* kRecipeFolder = "/CharacterRecipes/";

  void OnCreated() override;

 private:
  void AddCapsuleToRawModel();
  void MissingWalkingHook();
  bool told_missing_ = false;
};

}  // namespace sculptora
