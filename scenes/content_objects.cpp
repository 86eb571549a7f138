// The content side of "Menu": the asset loader, the avatar-package loader,
// the avatar component's package loader and race library, and the figure
// holder with its avatar — all persistent once made — and the seams of the
// scene loader that they fill.
#include "avatar/avo_character.h"
#include "avatar/player_3d_movement.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

void BuildContentObjects(Engine& engine) {
  MakeObject(engine, "AssetBundleLoader")->AddComponent<AssetBundleLoader>();
  // Its own object: the sign-out clean-up destroys it.
  MakeObject(engine, "AvoAssetBundleLoader")->AddComponent<AvoAssetBundleLoader>();

  GameObject* avatars = MakeObject(engine, "AvatarComponent");
  avatars->AddComponent<platform::DynamicPackageLoader>();
  auto* library = avatars->AddComponent<platform::RaceLibrary>();
  // Persistent like the loader beside it.
  engine.DontDestroyOnLoad(avatars);

  GameObject* holder_object = MakeObject(engine, "AvoCharacter");
  auto* holder = holder_object->AddComponent<AvoCharacter>();
  GameObject* avatar_object = MakeObject(engine, "Avatar", holder_object);
  avatar_object->AddComponent<platform::Animator>();
  auto* avatar = avatar_object->AddComponent<platform::Avatar>();
  avatar->startRace = AvoAssetBundleLoader::kDefaultRace;
  avatar->raceLibrary = library;
  holder->_avatar = avatar;
  // The walking controls' component, found and added through the holder.
  holder->findWalkingComponent = [](GameObject& o) -> platform::Component* {
    return o.GetComponent<Player3DMovement>();
  };
  holder->addWalkingComponent = [](GameObject& o) { o.AddComponent<Player3DMovement>(); };
}

void WireContentSeams(LoadingCanvas& loader) {
  loader.retryLastAssetItem = [] {
    if (AssetBundleLoader::Instance) AssetBundleLoader::Instance->LoadLastAssetItem();
  };
  loader.signOutCleanUp.destroy_avatar_package_loader = [&engine = loader.engine()] {
    if (AvoAssetBundleLoader::Instance) engine.Destroy(&AvoAssetBundleLoader::Instance->gameObject());
  };
  loader.signOutCleanUp.clear_asset_loader = [] {
    if (AssetBundleLoader::Instance) AssetBundleLoader::Instance->ClearAllData();
  };
  loader.signOutCleanUp.destroy_raw_model = [&engine = loader.engine()] {
    AvoCharacter* holder = AvoCharacter::Instance.get();
    if (holder && holder->IsCurrentModelAreRaw && holder->RawModel) engine.Destroy(holder->RawModel.get());
  };
}

}  // namespace sculptora::scenes
