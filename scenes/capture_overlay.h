// The capture controls of the AR overlay, added under a scene's canvas (the
// object named "Canvas"): the recorder and the objects named after its
// fields — `RecordButton`, a round shutter at the bottom centre;
// `PanelPhotoVideo` above it with "Video", "Photo" and the highlight
// `Panel`; `SharePanel` over the view with `PreviewTexture`, `Share`,
// `Save` and `Back`; and the notice line. Add it last, so the share panel
// lies over everything else on the canvas.
#pragma once

#include "platform/engine/engine.h"

namespace sculptora {
class Recorder;
}

namespace sculptora::scenes {

struct CaptureOverlay {
  Recorder* recorder = nullptr;
  platform::GameObject* recordButton = nullptr;     // what the overlay's `Record` shows
  platform::GameObject* panelPhotoVideo = nullptr;  // and its `PanelPhotoVideo`
  platform::GameObject* sharePanel = nullptr;
};

CaptureOverlay AddCaptureOverlay(platform::Engine& engine, platform::GameObject* canvas);

}  // namespace sculptora::scenes
