/*
 * Finds where the Back key leads from a scene by comparing its exact name with a static table.
 * Case matters: "Game" gives kMenuDirect, while "game" gives kNothing. A name missing from the
 * table also gives kNothing.
 */
#include "shell/scene_names.h"

namespace sculptora {

const std::vector<SceneEntry>& SceneTable() {
  using namespace scene_names;
  static const std::vector<SceneEntry> table = {
      {kStartScene, BackAction::kNothing},
      {kMenu, BackAction::kQuit},
      {kARWrapper, BackAction::kNothing},
      {kARPlane, BackAction::kMenuDirect},
      {kARImageTarget, BackAction::kMenuDirect},
      {kCharacterEditor, BackAction::kMenuDirect},
      {kGame, BackAction::kMenuDirect},
      {kGameLevel, BackAction::kNothing},
      {kGallery, BackAction::kMenuWithOverlay},
      {kWebViewDemo, BackAction::kNothing},
      {kViewer, BackAction::kNothing},
  };
  return table;
}

BackAction BackActionFor(std::string_view active_scene) {
  for (const auto& entry : SceneTable())
    if (entry.name == active_scene) return entry.back;
  return BackAction::kNothing;
}

}  // namespace sculptora
