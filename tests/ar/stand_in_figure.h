// A stand-in figure holder for the AR scenes' tests: a persistent object with
// a figure 1.7 m tall (a box mesh) or an avatar child with an animator that
// knows the triggers Idle, Dance and Jump.
#pragma once

#include <string>

#include "ar/ar_figure_holder.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"

namespace ar_testing {

class StandInFigure : public platform::ComponentBase<StandInFigure, sculptora::ArFigureHolder> {
 public:
  bool raw = false;
  std::string scan_id, model_name;

  bool IsCurrentModelAreRaw() const override { return raw; }
  platform::Animator* FindAvatarAnimator() const override {
    platform::GameObject* avatar = gameObject().Find("Avatar");
    return avatar ? avatar->GetComponent<platform::Animator>() : nullptr;
  }
  std::string ScanId() const override { return scan_id; }
  std::string ModelName() const override { return model_name; }
};

// Makes the holder ("AvoCharacter", kept across scene loads); `raw` carries
// a scan, otherwise the avatar.
StandInFigure* MakeStandInFigure(platform::Engine& engine, bool raw, std::string scan_id = "10571");
// The same holder carrying a sample scan of the shop's content (OBJ and
// JPG), seated at (0.402, 0, 0) as the figure holder seats scans.
StandInFigure* MakeStandInScan(platform::Engine& engine, const std::string& name,
                               std::string scan_id);

}  // namespace ar_testing
