// The table of scene names: every scene the app loads, and where the Back
// key leads from it. Names are exact and case-sensitive.
#pragma once

#include <string_view>
#include <vector>

namespace sculptora {

namespace scene_names {
inline constexpr std::string_view kStartScene = "StartScene";
inline constexpr std::string_view kMenu = "Menu";
inline constexpr std::string_view kARWrapper = "QuormelSceneWraper";
inline constexpr std::string_view kARPlane = "ARScene_plane";
inline constexpr std::string_view kARImageTarget = "ARScene";
inline constexpr std::string_view kCharacterEditor = "CharacterEditor";
inline constexpr std::string_view kGame = "Game";
// The mini-game level as its restart reloads it; the same scene as "Game".
inline constexpr std::string_view kGameLevel = "game";
inline constexpr std::string_view kGallery = "02_gallery_sample_offline";
inline constexpr std::string_view kWebViewDemo = "WebblyDemo";
// The 3D viewer.
inline constexpr std::string_view kViewer = "Viewer";
}  // namespace scene_names

enum class BackAction {
  kNothing,
  kQuit,             // leave the app
  kMenuDirect,       // load "Menu" without the scene-load overlay
  kMenuWithOverlay,  // load "Menu" through the scene loader
};

struct SceneEntry {
  std::string_view name;
  BackAction back;
};

// Every scene, in the order of the table.
const std::vector<SceneEntry>& SceneTable();
// What the Back key does in the named scene; nothing for unknown names.
BackAction BackActionFor(std::string_view active_scene);

}  // namespace sculptora
