/*
 * Builds the recorder's controls as children of a given canvas and connects them to one Recorder
 * component. AddCaptureOverlay adds the Recorder first and fills in its pointers as the objects
 * are made, so it is fully connected only when the function returns. The order of creation matters
 * for what lies on top: the share panel comes after the shutter, mode switch and notice, so it
 * covers them. The caller gets the recorder and the main objects back to connect to its own
 * overlay.
 */
#include "scenes/capture_overlay.h"

#include "capture/recorder.h"
#include "scenes/scene_kit.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using platform::Vec2;

namespace {

// The mode switch is laid out in its own units, where the highlight's two
// places are (-38, 191) and (52.9, 191) from its bottom centre, and shown
// enlarged so that the two words sit readably apart.
constexpr float kModeSwitchScale = 1.6f;
// The two places are 90.9 units apart and a label is 86 wide, so the tap areas do not overlap.
constexpr Vec2 kModeLabelSize{86, 38};
constexpr int kModeFontSize = 24;

platform::Button* MakeModeButton(Engine& engine, const char* name, GameObject* parent, Vec2 at,
                                 const char* label) {
  GameObject* object = MakeUi(engine, name, parent, Box::At({0.5f, 0}, at, kModeLabelSize));
  // A clear picture catches the tap over the whole word.
  auto* hit = object->AddComponent<platform::Image>();
  hit->color = {1, 1, 1, 0};
  auto* button = object->AddComponent<platform::Button>();
  platform::Text* text = MakeText(engine, "Label", object, Box::Fill(), label, kModeFontSize);
  text->color = {1, 1, 1, 1};
  return button;
}

}  // namespace

CaptureOverlay AddCaptureOverlay(Engine& engine, GameObject* canvas) {
  CaptureOverlay out;
  GameObject* holder = MakeUi(engine, "Recorder", canvas, Box::Fill());
  auto* recorder = holder->AddComponent<Recorder>();
  out.recorder = recorder;

  platform::Image* shutter =
      MakeImage(engine, "RecordButton", canvas, Box::At({0.5f, 0}, {0, 200}, {210, 210}), "shutter");
  recorder->RecordButton = shutter->gameObject().AddComponent<platform::Button>();
  // The idle name has to match the picture the shutter is created with above, or its look would
  // change after the first recording.
  recorder->UnActiveRecord = "shutter";
  recorder->ActiveRecord = "shutter_recording";
  out.recordButton = &shutter->gameObject();

  GameObject* modes = MakeUi(engine, "PanelPhotoVideo", canvas, Box::At({0.5f, 0}, {0, 40}, {240, 240}));
  auto* modes_rect = modes->GetComponent<platform::RectTransform>();
  // With the pivot at the bottom centre, position and enlargement both start from there. A word at
  // height 191 ends up 40 + 191 * 1.6 = 345.6 above the canvas's bottom; it is 38 * 1.6 = 60.8
  // high, so its lower edge is at about 315, just clear of the shutter, which ends at 200 + 105 =
  // 305.
  modes_rect->pivot = {0.5f, 0};
  modes->transform().SetLocalScale({kModeSwitchScale, kModeSwitchScale, 1});
  // Made before the two buttons so that it lies behind their words. It starts at the Photo place,
  // which has to agree with the mode the recorder starts in.
  platform::Image* highlight = MakeImage(engine, "Panel", modes, Box::At({0.5f, 0}, Recorder::kPhotoHighlight,
                                                                          kModeLabelSize), "mode_highlight");
  recorder->Panel = highlight->gameObject().GetComponent<platform::RectTransform>();
  recorder->VideoToogle = MakeModeButton(engine, "VideoToogle", modes, Recorder::kVideoHighlight, "Video");
  recorder->PhotoToogle = MakeModeButton(engine, "PhotoToogle", modes, Recorder::kPhotoHighlight, "Photo");
  out.panelPhotoVideo = modes;

  platform::Image* notice =
      MakeImage(engine, "Notice", canvas, Box::At({0.5f, 1}, {0, -330}, {900, 130}), "notice", false);
  recorder->Notice = &notice->gameObject();
  recorder->NoticeText = MakeText(engine, "Text", &notice->gameObject(), Box::Fill(20), "", 42);

  platform::Image* panel = MakeImage(engine, "SharePanel", canvas, Box::Fill(), "share_backdrop", false);
  GameObject* panel_object = &panel->gameObject();
  recorder->SharePanel = panel_object;
  // On a 1920-high canvas this spans 370 to 1730 from the bottom, between the Share and Save row,
  // which ends at 220, and the back arrow, which starts at 1760.
  GameObject* area = MakeUi(engine, "PreviewArea", panel_object, Box::At({0.5f, 0.5f}, {0, 90}, {880, 1360}));
  auto* preview = MakeUi(engine, "PreviewTexture", area, Box::Fill())->AddComponent<platform::RawImage>();
  preview->raycastTarget = false;
  recorder->PreviewTexture = preview;
  recorder->Share = MakeButton(engine, "Share", panel_object, Box::At({0.5f, 0}, {-230, 150}, {400, 140}), "Share");
  recorder->Save = MakeButton(engine, "Save", panel_object, Box::At({0.5f, 0}, {230, 150}, {400, 140}), "Save");
  platform::Image* back =
      MakeImage(engine, "Back", panel_object, Box::At({0, 1}, {95, -95}, {130, 130}), "back_arrow");
  recorder->Back = back->gameObject().AddComponent<platform::Button>();
  out.sharePanel = panel_object;
  return out;
}

}  // namespace sculptora::scenes
