// "LinkViewer": the viewer for one typed link (`sculptora --link-viewer`).
// A top bar with the address field and the load button, the error line
// under it, a loading card in the middle while a package comes, and the
// loaded object at the origin in front of an orbit camera.
#include "content/web_gl_controller.h"
#include "platform/avatar/orbit_camera.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

namespace {

void BuildCamera(Engine& engine) {
  GameObject* camera_object = MakeObject(engine, "Main Camera");
  auto* camera = camera_object->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->clearFlags = platform::CameraClear::kSkybox;
  // The controller puts the camera 14.3 units away: a narrow view keeps a
  // person-sized figure large on the screen.
  camera->fieldOfView = 20;
  camera->farClipPlane = 500;
  auto* orbit = camera_object->AddComponent<platform::OrbitCamera>();
  orbit->distance = WebGlController::kCameraDistance;
  orbit->targetOffset = {0, 0.9f, 0};
  orbit->pitch = 8;
  orbit->yaw = 20;
  orbit->Place();

  platform::RenderSettings& sky = engine.renderSettings();
  sky.skybox = std::make_shared<platform::Material>();
  sky.skybox->shader = "Skybox";
  sky.skybox->color = {0.3f, 0.45f, 0.66f, 1};
  sky.fogColor = {0.74f, 0.79f, 0.86f, 1};
}

}  // namespace

void BuildLinkViewerScene(Engine& engine) {
  BuildCamera(engine);
  GameObject* root = MakeCanvas(engine, "LinkViewer", 0);
  auto* controller = root->AddComponent<WebGlController>();

  platform::Image* bar =
      MakeImage(engine, "TopBar", root, {{0, 1}, {1, 1}, {0, -200}, {0, 400}}, "top_bar");
  MakeText(engine, "Title", &bar->gameObject(), {{0, 1}, {1, 1}, {0, -70}, {-80, 90}}, "Open a model by link", 56);
  platform::Text* hint = MakeText(engine, "Hint", &bar->gameObject(), {{0, 1}, {1, 1}, {0, -145}, {-120, 60}},
                                  "Address of a package (.glb)", 34);
  hint->alignment = platform::TextAlignment::kLeft;
  hint->color = {0.75f, 0.8f, 0.88f, 1};

  platform::Image* field_picture =
      MakeImage(engine, "AssetBundleLink", &bar->gameObject(), {{0, 1}, {0, 1}, {420, -270}, {760, 120}}, "text_field");
  auto* field = field_picture->gameObject().AddComponent<platform::InputField>();
  platform::Text* typed = MakeText(engine, "Text", &field_picture->gameObject(), Box::Fill(24), "", 34);
  typed->alignment = platform::TextAlignment::kLeft;
  typed->color = {0.1f, 0.12f, 0.16f, 1};
  field->textComponent = typed;

  platform::Button* load =
      MakeButton(engine, "ButttonLoading", &bar->gameObject(), {{1, 1}, {1, 1}, {-150, -270}, {220, 120}}, "Load");

  platform::Text* error = MakeText(engine, "ErrorText", root, {{0, 1}, {1, 1}, {0, -460}, {-80, 110}}, "", 36);
  error->color = {1, 0.42f, 0.38f, 1};

  platform::Image* panel = MakeImage(engine, "PanelLoading", root, Box::Centre({620, 330}), "card", false);
  platform::Image* ring =
      MakeImage(engine, "LoadingIndicator", &panel->gameObject(), Box::Centre({110, 110}, {0, 70}), "progress_ring");
  ring->set_fillAmount(0.75f);
  MakeText(engine, "Text", &panel->gameObject(), Box::Centre({560, 70}, {0, -40}), "Loading…", 46);
  platform::Text* progress = MakeText(engine, "Progress", &panel->gameObject(), Box::Centre({560, 60}, {0, -110}), "", 36);

  MakeText(engine, "Gestures", root, {{0, 0}, {1, 0}, {0, 90}, {-80, 70}}, "Drag to turn  ·  pinch to zoom", 34)
      ->color = {1, 1, 1, 0.85f};

  controller->AssetBundleLink = field;
  controller->ButttonLoading = load;
  controller->PanelLoading = &panel->gameObject();
  controller->LoadingIndicator = ring;
  controller->ErrorText = error;
  controller->ProgressText = progress;
}

}  // namespace sculptora::scenes
