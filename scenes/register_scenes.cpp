/*
 * Ties each scene name to the function that builds it, in the registry the engine owns. The
 * builders are handed over as functions and not called here, so no scene object is made during
 * registration.
 */
#include <string>

#include "scenes/scenes.h"
#include "shell/scene_names.h"

namespace sculptora::scenes {

void RegisterScenes(platform::Engine& engine) {
  using namespace scene_names;
  auto& registry = engine.scenes();
  registry.Register(std::string(kStartScene), BuildStartScene);
  registry.Register(std::string(kMenu), BuildMenuScene);
  registry.Register(std::string(kViewer), BuildViewerScene);
  // One game scene under both of its names.
  registry.Register(std::string(kGame), BuildGameScene);
  // The same builder serves both names, so a change to BuildGameScene shows under either one.
  registry.Register(std::string(kGameLevel), BuildGameScene);
  registry.Register(kLinkViewerScene, BuildLinkViewerScene);
  registry.Register(std::string(kGallery), BuildGalleryScene);
  registry.Register(std::string(kARWrapper), BuildARWrapperScene);
  registry.Register(std::string(kARPlane), BuildARPlaneScene);
  registry.Register(std::string(kARImageTarget), BuildARImageTargetScene);
  registry.Register(std::string(kWebViewDemo), BuildWebblyDemoScene);
  registry.Register(std::string(kCharacterEditor), BuildCharacterEditorScene);
}

}  // namespace sculptora::scenes
