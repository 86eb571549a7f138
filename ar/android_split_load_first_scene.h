// AndroidSplitLoadFirstScene: the one component of the AR wrapper scene
// "QuormelSceneWraper". On an Android build whose data lies in an expansion
// file it first copies the AR target database out of the streaming assets
// into the persistent data folder; then it opens "ARScene_plane" on device
// models of the supported-devices list, "ARScene" elsewhere.
#pragma once

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/task.h"

namespace sculptora {

class AndroidSplitLoadFirstScene : public platform::ComponentBase<AndroidSplitLoadFirstScene> {
 public:
  bool obbisok = false;       // CheckSetUp has been started
  bool loading = false;       // StartApp has run
  bool replacefiles = false;  // set in the scene: extract files that are there already
  std::array<std::string, 2> paths = {"Quormel/Velcastrum.dat", "Quormel/Velcastrum.xml"};

  void Update() override;
  platform::Task CheckSetUp();
  platform::Task PullStreamingAssetFromObb(std::string sapath);
  void StartApp();
};

}  // namespace sculptora
