// Scene builders: each builds one scene's objects and wires them together,
// as a scene file would. RegisterScenes puts every name of the table of
// scenes into the engine's registry.
#pragma once

#include "platform/engine/engine.h"

namespace sculptora {
class LoadingCanvas;
}

namespace sculptora::scenes {

// Not one of the app's own scenes: the viewer for one typed link, opened
// by `sculptora --link-viewer`.
inline constexpr const char* kLinkViewerScene = "LinkViewer";

void BuildStartScene(platform::Engine& engine);
void BuildMenuScene(platform::Engine& engine);
void BuildViewerScene(platform::Engine& engine);
void BuildGameScene(platform::Engine& engine);
void BuildLinkViewerScene(platform::Engine& engine);
void BuildCharacterEditorScene(platform::Engine& engine);
// The persistent content objects of "Menu" (loaders, avatar component,
// figure holder), and the scene loader's seams they fill.
void BuildContentObjects(platform::Engine& engine);
void WireContentSeams(LoadingCanvas& loader);
// The sign-out clean-up's first step: the shop client of "Menu" goes.
void WireShopClientSeam(LoadingCanvas& loader);
// "02_gallery_sample_offline": the album of captures.
void BuildGalleryScene(platform::Engine& engine);
void BuildARWrapperScene(platform::Engine& engine);
void BuildARPlaneScene(platform::Engine& engine);
void BuildARImageTargetScene(platform::Engine& engine);
void BuildWebblyDemoScene(platform::Engine& engine);
// A scene whose subsystem is not there yet: a titled screen with a way back.
void BuildPlaceholderScene(platform::Engine& engine, const std::string& title);

void RegisterScenes(platform::Engine& engine);

}  // namespace sculptora::scenes
