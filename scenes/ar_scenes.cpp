// The AR scenes: the wrapper "QuormelSceneWraper", which picks the AR
// scene, and the two AR scenes themselves, "ARScene_plane" (the figure on
// the floor) and "ARScene" (the figure on a printed card). Both AR scenes
// have the camera rig (the main camera with the AR camera, video background
// and start-error behaviours) and the same overlay, with the recorder's
// capture controls on it.
#include "account/catalogue.h"
#include "ar/actual_size.h"
#include "ar/android_split_load_first_scene.h"
#include "ar/ar_overlay_hint.h"
#include "ar/arui.h"
#include "ar/image_target_scene_controller.h"
#include "ar/image_trackable.h"
#include "ar/stage_once.h"
#include "capture/recorder.h"
#include "platform/ar/ar_camera.h"
#include "platform/ar/image_target.h"
#include "platform/ar/plane_finder.h"
#include "platform/ar/target_files.h"
#include "platform/formats/image_codec.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "scenes/capture_overlay.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using platform::Vec2;

namespace {

constexpr int kOverlayOrder = 10;  // over the start-error panel (5)

GameObject* MakeCameraRig(Engine& engine, bool load_targets, bool enabled) {
  GameObject* o = MakeObject(engine, "ARCamera");
  auto* camera = o->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->clearFlags = platform::CameraClear::kSolidColor;
  camera->backgroundColor = platform::Color{0.05f, 0.06f, 0.08f, 1};
  camera->nearClipPlane = 0.05f;
  camera->farClipPlane = 100;
  auto* behaviour = o->AddComponent<platform::ar::ArCameraBehaviour>();
  behaviour->loadTargets = load_targets;
  behaviour->set_enabled(enabled);
  o->AddComponent<platform::ar::VideoBackgroundBehaviour>();
  o->AddComponent<platform::ar::DefaultInitializationErrorHandler>();
  return o;
}

// A flat square on the floor, 1 m across, with a blended picture.
GameObject* MakeFloorDecal(Engine& engine, std::string name, const std::string& sprite) {
  GameObject* o = MakeObject(engine, std::move(name));
  auto mesh = std::make_shared<platform::Mesh>();
  mesh->name = sprite;
  mesh->positions = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
  mesh->normals.assign(4, {0, 1, 0});
  mesh->uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
  auto* r = o->AddComponent<platform::MeshRenderer>();
  r->mesh = mesh;
  auto m = std::make_shared<platform::Material>();
  m->name = sprite;
  m->shader = "Unlit/Texture";
  m->alphaMode = platform::AlphaMode::kBlend;
  if (auto png = engine.streamingAssets().ReadAllBytes("sprites/" + sprite + ".png"))
    m->mainTexture = platform::DecodeImage(*png, sprite).texture;
  r->materials.push_back(m);
  return o;
}

// A light pill with a dark label, for controls over the camera picture.
GameObject* MakePill(Engine& engine, std::string name, GameObject* parent, const Box& box,
                     std::string label) {
  platform::Image* picture = MakeImage(engine, std::move(name), parent, box, "ar_pill");
  platform::Text* text =
      MakeText(engine, "Label", &picture->gameObject(), Box::Fill(), std::move(label), 44);
  text->color = platform::Color{0.1f, 0.12f, 0.16f, 1};
  return &picture->gameObject();
}

platform::Button* MakePillButton(Engine& engine, std::string name, GameObject* parent,
                                 const Box& box, std::string label) {
  return MakePill(engine, std::move(name), parent, box, std::move(label))
      ->AddComponent<platform::Button>();
}

struct Overlay {
  ARUI* ui;
  GameObject* root;
};

// The overlay on the canvas "Canvas" (the one a photo hides), its objects
// named after ARUI's fields: the back arrow top left (always shown), the
// hint at the top, and at the bottom the Idle/Dance/Jump bar. The capture
// controls come last (FinishOverlay).
Overlay MakeOverlay(Engine& engine, const std::string& first_hint) {
  GameObject* root = MakeCanvas(engine, "Canvas", kOverlayOrder);
  auto* ui = root->AddComponent<ARUI>();

  platform::Image* back_picture = MakeImage(engine, "BackToMenuButton", root,
                                            Box::At({0, 1}, {96, -96}, {120, 120}), "ar_back");
  ui->BackToMenuButton = back_picture->gameObject().AddComponent<platform::Button>();

  platform::Image* hint =
      MakeImage(engine, "Hint", root, Box::At({0.5f, 1}, {40, -110}, {700, 110}), "ar_hint");
  hint->raycastTarget = false;
  platform::Text* hint_text =
      MakeText(engine, "Label", &hint->gameObject(), Box::Fill(20), first_hint, 40);
  auto* hinting = root->AddComponent<ArOverlayHint>();
  hinting->text = hint_text;
  hinting->firstHint = first_hint;

  GameObject* bar =
      MakeUi(engine, "BottomUiGameObjct", root, Box::At({0.5f, 0}, {0, 520}, {1000, 120}), false);
  ui->IdleButton =
      MakePillButton(engine, "IdleButton", bar, Box::Centre({300, 110}, {-330, 0}), "Idle");
  ui->DanceButton =
      MakePillButton(engine, "DanceButton", bar, Box::Centre({300, 110}, {0, 0}), "Dance");
  ui->JumpButton =
      MakePillButton(engine, "JumpButton", bar, Box::Centre({300, 110}, {330, 0}), "Jump");

  ui->BottomUiGameObjct = bar;
  return {ui, root};
}

// The recorder's controls over everything else on the overlay: the round
// record button is ARUI's Record and the Photo | Video switch its
// PanelPhotoVideo, both hidden until a figure is shown.
void FinishOverlay(Engine& engine, const Overlay& overlay) {
  CaptureOverlay capture = AddCaptureOverlay(engine, overlay.root);
  overlay.ui->Record = capture.recordButton;
  overlay.ui->PanelPhotoVideo = capture.panelPhotoVideo;
  overlay.ui->recorder = capture.recorder;
  capture.recordButton->SetActive(false);
  capture.panelPhotoVideo->SetActive(false);
}

}  // namespace

void BuildARWrapperScene(Engine& engine) {
  MakeObject(engine, "AndroidSplitLoadFirstScene")->AddComponent<AndroidSplitLoadFirstScene>();
}

void BuildARPlaneScene(Engine& engine) {
  GameObject* rig = MakeCameraRig(engine, false, false);
  Overlay overlay = MakeOverlay(engine, "Tap the floor to place your figure");

  GameObject* stage_object = MakeObject(engine, "StageOnce");
  auto* stage = stage_object->AddComponent<StageOnce>();
  stage->ARui = overlay.ui;
  stage->cameraBehaviour = rig->GetComponent<platform::ar::ArCameraBehaviour>();

  GameObject* finder_object = MakeObject(engine, "PlaneFinder");
  auto* finder = finder_object->AddComponent<platform::ar::PlaneFinderBehaviour>();
  finder->OnInteractiveHitTest.AddSceneListener(stage, &StageOnce::OnInteractiveHit);
  GameObject* reticle = MakeFloorDecal(engine, "Reticle", "ar_reticle");
  reticle->transform().SetLocalScale({0.2f, 1, 0.2f});
  reticle->SetActive(false);
  finder->reticle = reticle;
  MakeFloorDecal(engine, "ContactShadow", "ar_shadow")->AddComponent<ContactShadow>();

  // Where the animation bar is: only scans are offered it, and they have no
  // animations.
  platform::Button* actual = MakePillButton(
      engine, "ActualSize", overlay.root, Box::At({0.5f, 0}, {0, 520}, {420, 110}), "Actual size");
  actual->gameObject().SetActive(false);
  auto* actual_size = overlay.root->AddComponent<ActualSize>();
  actual_size->button = actual;
  actual_size->label = actual->gameObject().Find("Label")->GetComponent<platform::Text>();
  stage->actualSize = actual_size;
  FinishOverlay(engine, overlay);
}

void BuildARImageTargetScene(Engine& engine) {
  MakeCameraRig(engine, true, true);
  Overlay overlay = MakeOverlay(engine, "Point the camera at the printed card");
  // One target object per entry of the installed database; without one the
  // rig's camera reports the error, and there is nothing to find.
  std::vector<platform::ar::TargetInfo> targets;
  if (auto error = platform::ar::ReadInstalledTargetList(engine, targets))
    engine.log().Warning("ARScene: no image targets (" + *error + ")");
  for (const auto& t : targets) {
    GameObject* o = MakeObject(engine, t.name);
    o->AddComponent<platform::ar::ImageTargetBehaviour>()->targetName = t.name;
    o->AddComponent<ImageTrackable>()->ARui = overlay.ui;
  }
  MakeObject(engine, "ImageTargetSceneController")->AddComponent<ImageTargetSceneController>();

  // Below the recorder's notice line.
  GameObject* print = MakePill(engine, "PrintTheCard", overlay.root,
                               Box::At({0.5f, 1}, {40, -470}, {460, 100}), "Print the card");
  auto* link = print->AddComponent<ArLink>();
  link->LinkToClick = engine.settings().Get(
      "ar.card_page_url", engine.settings().Get("shop.base_url") + "/print-card/");
  FinishOverlay(engine, overlay);
}

}  // namespace sculptora::scenes
