// "CharacterEditor": the avatar editor. Top to bottom (reference pixels of
// the 1080 x 1920 screen): a top bar with the back button and the title;
// the live preview (the editor's own avatar on a round stage, seen by a
// camera with a vignette that the right mouse button turns); the race
// picker and the scrolling "Body" and "Colours" controls; a bottom bar with
// the message line, the name field, "Save" and "Saved avatars", whose list
// opens above the bar.
#include "avatar/avatar_editing_panel.h"
#include "avatar/avatar_editor_preview.h"
#include "avatar/avo_post_process.h"
#include "avatar/button_loader.h"
#include "avatar/character_editor_ui_manager.h"
#include "avatar/character_movement.h"
#include "avatar/look_camera.h"
#include "avatar/race_picker.h"
#include "avatar/save_load_manager.h"
#include "avatar/saved_avatar_to_figure.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/ui/vertical_layout.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "scenes/stage_meshes.h"
#include "shell/scene_names.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// The screen's bands, in reference pixels.
constexpr float kScreenHeight = 1920;
constexpr float kTopBar = 170;
constexpr float kPreview = 840;
constexpr float kBottomBar = 220;
// The controls get what the other bands leave: 1920 - 170 - 840 - 220 = 690. Changing one band's
// height therefore moves the preview, the camera's view and the controls together.
constexpr float kPanel = kScreenHeight - kTopBar - kPreview - kBottomBar;

constexpr float kStageRadius = 2.2f;
constexpr platform::Color kHeadingColour{0.98f, 0.72f, 0.6f, 1};
constexpr platform::Color kQuietText{0.8f, 0.84f, 0.9f, 1};

platform::Image* Invisible(Engine& engine, std::string name, GameObject* parent, const Box& box) {
  platform::Image* catcher = MakeImage(engine, std::move(name), parent, box, "");
  catcher->color = platform::Color::Clear();  // catches the finger, draws nothing
  return catcher;
}

platform::Text* LeftText(Engine& engine, std::string name, GameObject* parent, const Box& box,
                         std::string text, int size) {
  platform::Text* t = MakeText(engine, std::move(name), parent, box, std::move(text), size);
  t->alignment = platform::TextAlignment::kLeft;
  return t;
}

// A vertical scroll view (masked) whose content is a list that grows with
// its rows; returns the content.
GameObject* MakeScrollList(Engine& engine, std::string name, GameObject* parent, const Box& box,
                           float spacing) {
  platform::Image* view = Invisible(engine, std::move(name), parent, box);
  view->gameObject().AddComponent<platform::Mask>();
  auto* scroll = view->gameObject().AddComponent<platform::ScrollRect>();
  GameObject* content =
      MakeUi(engine, "Content", &view->gameObject(), {{0, 1}, {1, 1}, {0, 0}, {0, 0}});
  // The content hangs from the view's top edge with its pivot there, so added rows extend it
  // downwards and the first row stays in place. A centred pivot would make it grow both ways.
  content->GetComponent<platform::RectTransform>()->pivot = {0.5f, 1};
  auto* layout = content->AddComponent<platform::VerticalLayout>();
  layout->spacing = spacing;
  layout->paddingTop = 10;
  layout->paddingBottom = 30;
  // The content box starts with no height of its own; the layout sets it from the rows, which
  // gives the scroll view its range.
  layout->fitHeight = true;
  scroll->content = content->GetComponent<platform::RectTransform>();
  return content;
}

// ---- the stage ----------------------------------------------------------------------------

void BuildStage(Engine& engine) {
  // The stage stays at the origin without rotation or scale, so its children's local positions are
  // also world positions. The wall placement below depends on that.
  GameObject* stage = MakeObject(engine, "Stage");
  auto material = [](platform::Color c) {
    auto m = std::make_shared<platform::Material>();
    m->color = c;
    return m;
  };
  GameObject* platform_top = MakeObject(engine, "Platform", stage);
  // The offsets of the two cylinders match their heights: the rim's -0.3 + 0.18 gives -0.12, where
  // the platform sits, and -0.12 + 0.12 gives 0, the level of the floor collider's top.
  platform_top->transform().SetLocalPosition({0, -0.12f, 0});
  auto* top = platform_top->AddComponent<platform::MeshRenderer>();
  top->mesh = CylinderMesh(kStageRadius, 0.12f, 64);
  top->materials.push_back(material({0.52f, 0.5f, 0.55f, 1}));
  GameObject* rim = MakeObject(engine, "Rim", stage);
  rim->transform().SetLocalPosition({0, -0.3f, 0});
  auto* base = rim->AddComponent<platform::MeshRenderer>();
  base->mesh = CylinderMesh(kStageRadius + 0.25f, 0.18f, 64);
  base->materials.push_back(material({0.93f, 0.45f, 0.29f, 1}));

  auto* floor = MakeObject(engine, "Floor", stage)->AddComponent<platform::BoxCollider>();
  // The box is 0.2 thick and centred at -0.1, so its top is at y = 0. It is 6.6 wide, reaching 3.3
  // from the centre, and so runs on under the walls, whose far side is 2.5 out.
  floor->set_size({3 * kStageRadius, 0.2f, 3 * kStageRadius});
  floor->set_center({0, -0.1f, 0});
  // Invisible walls round the edge keep a walking avatar on the stage.
  constexpr int kWalls = 24;
  for (int i = 0; i < kWalls; ++i) {
    GameObject* wall = MakeObject(engine, "Wall" + std::to_string(i), stage);
    // One wall every 15 degrees; wall 6 is turned by 90. The cast keeps the division in floating
    // point.
    const float a = 360.0f * static_cast<float>(i) / kWalls;
    wall->transform().SetLocalEulerAngles({0, a, 0});
    // The rotation has to be set first, because forward() is what points from the centre to this
    // wall's place. The centre line is 2.2 + 0.15 = 2.35 out, and with a depth of 0.3 the inner
    // face lies exactly on the stage's edge.
    wall->transform().SetLocalPosition(wall->transform().forward() * (kStageRadius + 0.15f));
    auto* box = wall->AddComponent<platform::BoxCollider>();
    // Neighbouring walls need a width of about 0.66 to meet at their outer faces, 2.5 from the
    // centre; 0.7 makes them overlap slightly and leaves no gap. A larger radius needs wider or
    // more walls.
    box->set_size({0.7f, 2.5f, 0.3f});
    box->set_center({0, 1.25f, 0});
  }

  // These settings belong to the engine and not to an object made here. The skybox gets a new
  // material, so one that was set before is replaced and not altered.
  platform::RenderSettings& sky = engine.renderSettings();
  sky.skybox = std::make_shared<platform::Material>();
  sky.skybox->shader = "Skybox";
  sky.skybox->color = {0.16f, 0.22f, 0.33f, 1};
  sky.fogColor = {0.42f, 0.46f, 0.55f, 1};
  sky.ambientSkyColor = {0.5f, 0.5f, 0.56f, 1};
}

// The camera draws only into the preview's band: its rect starts at (220 + 690) / 1920 = 0.474 of
// the screen's height and is 840 / 1920 = 0.4375 high, which leaves the top 170 pixels to the top
// bar. The values are fractions from the bottom, while the Preview object is placed from the top,
// so both have to come from the same constants.
platform::Camera* BuildCamera(Engine& engine) {
  GameObject* camera_object = MakeObject(engine, "EditorCamera");
  // The camera stands 4.5 in front of the stage on the z axis; the half turn makes it look back at
  // the origin, where the avatar is.
  camera_object->transform().SetPosition({0, 0.92f, 4.5f});
  camera_object->transform().SetLocalEulerAngles({0, 180, 0});
  auto* camera = camera_object->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->fieldOfView = 28;
  camera->clearFlags = platform::CameraClear::kSkybox;
  // The upper band of the screen, between the top bar and the controls.
  camera->rect = {0, (kBottomBar + kPanel) / kScreenHeight, 1, kPreview / kScreenHeight};
  camera_object->AddComponent<AvoPostProcess>()->shader = "PostProcess/Vignette";
  // BuildCharacterEditorScene fetches this component from the camera's object to give it to the
  // preview, so it has to be added here.
  camera_object->AddComponent<LookCamera>();
  return camera;
}

platform::Avatar* BuildAvatar(Engine& engine) {
  GameObject* avatar_object = MakeObject(engine, "EditorAvatar");
  avatar_object->AddComponent<platform::Animator>();
  auto* avatar = avatar_object->AddComponent<platform::Avatar>();
  auto* controller = avatar_object->AddComponent<platform::CharacterController>();
  // The capsule is 1.7 high around 0.87, so its lower end is at 0.87 - 0.85 = 0.02, just above the
  // floor. Change height and centre together, or the avatar starts inside the floor or above it.
  controller->set_height(1.7f);
  controller->set_radius(0.3f);
  controller->set_center({0, 0.87f, 0});
  avatar_object->AddComponent<CharacterMovement>();
  avatar_object->AddComponent<WalkAnimation>();
  return avatar;
}

// An editor opened before the menu made the avatar component has one of its own.
void EnsureAvatarComponent(Engine& engine) {
  // A loader is added only if neither the Instance pointer nor a search of the scenes finds one,
  // so an editor opened after the menu does not get a second. The race library is tested
  // separately, as one may be there without the other.
  if (!platform::DynamicPackageLoader::Instance &&
      !engine.scenes().FindFirst<platform::DynamicPackageLoader>(true))
    MakeObject(engine, "AvatarPackages")->AddComponent<platform::DynamicPackageLoader>();
  if (!engine.scenes().FindFirst<platform::RaceLibrary>(true))
    MakeObject(engine, "EditorRaces")->AddComponent<platform::RaceLibrary>();
}

// ---- templates of the lists -----------------------------------------------------------------

std::shared_ptr<platform::Template> HeadingTemplate(Engine& engine) {
  return platform::Template::Build(engine, "Heading", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    // Anchored to both sides of its parent's top edge, a row follows the list's width; the -60
    // makes it 60 narrower than the list, and 70 is its height. The slider, colour and
    // saved-avatar rows work the same way.
    rect->anchorMin = {0, 1}, rect->anchorMax = {1, 1}, rect->sizeDelta = {-60, 70};
    platform::Text* text = LeftText(engine, "Text", &root, Box::Fill(), "", 44);
    text->color = kHeadingColour;
  });
}

std::shared_ptr<platform::Template> SliderRowTemplate(Engine& engine) {
  return platform::Template::Build(engine, "ShapeRow", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->anchorMin = {0, 1}, rect->anchorMax = {1, 1}, rect->sizeDelta = {-60, 120};
    LeftText(engine, "Label", &root, {{0, 1}, {1, 1}, {0, -25}, {0, 50}}, "", 36)->color =
        kQuietText;
    // The slider's touch area is 80 high, though the track it shows is only 24, which makes it
    // easy to hit with a finger. It is 40 narrower than the row, leaving room for the handle,
    // which sticks out by half its width of 72 at either end.
    platform::Image* hit = Invisible(engine, "Slider", &root, {{0, 0}, {1, 0}, {0, 40}, {-40, 80}});
    auto* slider = hit->gameObject().AddComponent<platform::Slider>();
    MakeImage(engine, "Track", &hit->gameObject(), {{0, 0.5f}, {1, 0.5f}, {0, 0}, {0, 24}},
              "slider_track")
        ->raycastTarget = false;
    platform::Image* fill = MakeImage(engine, "Fill", &hit->gameObject(),
                                      {{0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 24}}, "slider_fill");
    // Track, fill and handle let touches through, so that a press on any of them reaches the
    // invisible picture that carries the Slider.
    fill->raycastTarget = false;
    platform::Image* handle = MakeImage(engine, "Handle", &hit->gameObject(),
                                        Box::At({0.5f, 0.5f}, {0, 0}, {72, 72}), "slider_handle");
    handle->raycastTarget = false;
    // The slider needs both rects to show its value. The anchors they are created with stand for
    // the middle, 0.5.
    slider->fillRect = fill->gameObject().GetComponent<platform::RectTransform>();
    slider->handleRect = handle->gameObject().GetComponent<platform::RectTransform>();
  });
}

std::shared_ptr<platform::Template> ColourRowTemplate(Engine& engine) {
  return platform::Template::Build(engine, "ColourRow", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->anchorMin = {0, 1}, rect->anchorMax = {1, 1}, rect->sizeDelta = {-60, 160};
    LeftText(engine, "Label", &root, {{0, 1}, {1, 1}, {0, -25}, {0, 50}}, "", 36)->color =
        kQuietText;
    // An empty holder for the swatches. In the 160-high row it spans 7 to 103 from the bottom,
    // under the label, which starts at 110. Its height of 96 takes a swatch of 84.
    MakeUi(engine, "Swatches", &root, {{0, 0}, {1, 0}, {0, 55}, {0, 96}});
  });
}

std::shared_ptr<platform::Template> SwatchTemplate(Engine& engine) {
  return platform::Template::Build(engine, "Swatch", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->sizeDelta = {84, 84};
    root.AddComponent<platform::Image>()->sprite = "swatch";
    root.AddComponent<platform::Button>();
    // The ring is 106 wide around a swatch of 84, so it shows 11 on each side. It takes no
    // touches, or it would lie over the button and over the edges of its neighbours.
    MakeImage(engine, "Selected", &root, Box::Centre({106, 106}), "swatch_selected", false)
        ->raycastTarget = false;
  });
}

std::shared_ptr<platform::Template> RaceButtonTemplate(Engine& engine) {
  return platform::Template::Build(engine, "RaceButton", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    // At 96 high the button fits into the race list's view, which is 110 high and masks what
    // sticks out.
    rect->sizeDelta = {260, 96};
    root.AddComponent<platform::Image>()->sprite = "chip";
    root.AddComponent<platform::Button>();
    MakeText(engine, "Label", &root, Box::Fill(10), "", 36);
  });
}

// Each row carries its own ButtonLoader for its saved avatar, while to_figure is the one component
// shared by the whole scene; it has to exist before this template is built.
std::shared_ptr<platform::Template> EntryTemplate(Engine& engine, SavedAvatarToFigure* to_figure) {
  return platform::Template::Build(engine, "SavedAvatar", [&](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->anchorMin = {0, 1}, rect->anchorMax = {1, 1}, rect->sizeDelta = {-40, 116};
    root.AddComponent<platform::Image>()->sprite = "row";
    auto* entry = root.AddComponent<ButtonLoader>();
    entry->_loadBtnText =
        LeftText(engine, "Label", &root, {{0, 0}, {1, 1}, {-170, 0}, {-400, 0}}, "", 38);
    // Both buttons are placed from the row's right edge: Load covers 230 to 410 from it and Delete
    // 20 to 210, which leaves 20 between them.
    platform::Button* load =
        MakeButton(engine, "Load", &root, {{1, 0.5f}, {1, 0.5f}, {-320, 0}, {180, 88}}, "Load");
    load->onClick.AddSceneListener(entry, &ButtonLoader::ClickLoad);
    // Loading changes the editor's avatar, so the shared component is refreshed as well; it is
    // added after ClickLoad. Delete gets no such listener.
    load->onClick.AddSceneListener(to_figure, &SavedAvatarToFigure::Refresh);
    platform::Button* remove =
        MakeButton(engine, "Delete", &root, {{1, 0.5f}, {1, 0.5f}, {-115, 0}, {190, 88}}, "Delete");
    remove->gameObject().GetComponent<platform::Image>()->sprite = "button_quiet";
    remove->onClick.AddSceneListener(entry, &ButtonLoader::ClickDelete);
  });
}

}  // namespace

// Builds the 3D part first, because the interface needs the avatar and the camera, and then the
// canvas from back to front. Components on the canvas are added early and connected as their
// objects come into being. The single avatar made here is shared by the preview, the race picker,
// the editing panel and SavedAvatarToFigure, so they all work on the same figure.
void BuildCharacterEditorScene(Engine& engine) {
  EnsureAvatarComponent(engine);
  BuildStage(engine);
  platform::Camera* camera = BuildCamera(engine);
  platform::Avatar* avatar = BuildAvatar(engine);

  GameObject* root = MakeCanvas(engine, "CharacterEditor", 0);
  auto* ui = root->AddComponent<CharacterEditorUIManager>();
  auto* saves = root->AddComponent<SaveLoadManager>();
  saves->_characterEditorUI = ui;
  auto* to_figure = root->AddComponent<SavedAvatarToFigure>();
  to_figure->editorAvatar = avatar;

  // Top bar.
  platform::Image* bar = MakeImage(engine, "TopBar", root,
                                   {{0, 1}, {1, 1}, {0, -kTopBar / 2}, {0, kTopBar}}, "top_bar");
  platform::Button* back = MakeButton(engine, "BackButton", &bar->gameObject(),
                                      Box::At({0, 0.5f}, {140, 0}, {220, 104}), "Back");
  // The listener keeps a reference to the engine, which therefore has to outlive this button.
  back->onClick.AddSceneListener(
      [&engine] { engine.scenes().LoadScene(std::string(scene_names::kMenu)); });
  MakeText(engine, "Title", &bar->gameObject(), Box::Centre({560, 100}), "Avatar editor", 56);

  // The preview: nothing there catches a finger but its own button.
  GameObject* preview = MakeUi(engine, "Preview", root,
                               {{0, 1}, {1, 1}, {0, -(kTopBar + kPreview / 2)}, {0, kPreview}});
  // The preview has two helpers: this one holds the avatar and the look camera and answers the
  // reset button, while PreviewTurner below is given the avatar's object and the camera itself.
  auto* look = preview->AddComponent<AvatarEditorPreview>();
  look->avatar = avatar;
  look->lookCamera = camera->gameObject().GetComponent<LookCamera>();
  auto* turner = preview->AddComponent<PreviewTurner>();
  turner->target = &avatar->gameObject();
  turner->camera = camera;
  platform::Button* reset = MakeButton(engine, "ResetView", preview,
                                       {{1, 1}, {1, 1}, {-150, -70}, {260, 92}}, "Reset view");
  reset->gameObject().GetComponent<platform::Image>()->sprite = "button_quiet";
  // Relies on MakeButton naming its text object "Label"; the saved-avatars button further down
  // does too.
  reset->gameObject().Find("Label")->GetComponent<platform::Text>()->fontSize = 36;
  reset->onClick.AddSceneListener(look, &AvatarEditorPreview::ResetView);
  platform::Text* hint = MakeText(engine, "Hint", preview, {{0, 0}, {1, 0}, {0, 45}, {-80, 60}},
                                  "Drag to turn  ·  W A S D to walk", 32);
  hint->color = {1, 1, 1, 0.8f};

  // Races, then the body and colour controls.
  platform::Image* panel =
      MakeImage(engine, "Controls", root,
                {{0, 0}, {1, 0}, {0, kBottomBar + kPanel / 2}, {0, kPanel}}, "editor_panel");
  platform::Image* race_view =
      Invisible(engine, "Races", &panel->gameObject(), {{0, 1}, {1, 1}, {0, -75}, {-60, 110}});
  // The mask cuts off race buttons that run past the view's sides, and the scroll view moves them
  // sideways only.
  race_view->gameObject().AddComponent<platform::Mask>();
  auto* race_scroll = race_view->gameObject().AddComponent<platform::ScrollRect>();
  race_scroll->horizontal = true;
  race_scroll->vertical = false;
  GameObject* race_list =
      MakeUi(engine, "List", &race_view->gameObject(), {{0, 0}, {0, 1}, {0, 0}, {0, 0}});
  // The list is held at the view's left edge with its pivot there, so it widens to the right as
  // races are added and the first button stays where it is.
  race_list->GetComponent<platform::RectTransform>()->pivot = {0, 0.5f};
  race_scroll->content = race_list->GetComponent<platform::RectTransform>();
  auto* picker = panel->gameObject().AddComponent<RacePicker>();
  picker->avatar = avatar;
  picker->list = race_list;
  picker->raceButtonTemplate = RaceButtonTemplate(engine);

  // The panel is 690 high, so this view is 690 - 150 = 540 high. Shifted down by 70, it starts 145
  // below the panel's top, 15 under the race list, which ends at 130, and stops 5 above the
  // panel's bottom.
  GameObject* edits = MakeScrollList(engine, "Edits", &panel->gameObject(),
                                     {{0, 0}, {1, 1}, {0, -70}, {0, -150}}, 6);
  // Shares the panel's object with RacePicker and gets the same avatar. It holds one template for
  // each kind of element in its list: headings, slider rows, colour rows and swatches.
  auto* editing = panel->gameObject().AddComponent<AvatarEditingPanel>();
  editing->avatar = avatar;
  editing->content = edits;
  editing->headingTemplate = HeadingTemplate(engine);
  editing->sliderRowTemplate = SliderRowTemplate(engine);
  editing->colourRowTemplate = ColourRowTemplate(engine);
  editing->swatchTemplate = SwatchTemplate(engine);

  // The saved avatars' list, above the bottom bar.
  platform::Image* list_panel =
      MakeImage(engine, "LoadPanel", root,
                {{0.5f, 0}, {0.5f, 0}, {0, kBottomBar + 380}, {1000, 760}}, "sheet", false);
  // The sheet spans 220 to 980 from the bottom of the screen, resting on the bottom bar. It is
  // created after the preview and the controls, so it lies over both when it is open.
  MakeText(engine, "Title", &list_panel->gameObject(), {{0, 1}, {1, 1}, {0, -60}, {-60, 80}},
           "Saved avatars", 46);
  // The view is 760 - 140 = 620 high and shifted down by 55: it starts 125 below the sheet's top,
  // clear of the title, which ends at 100, and leaves 15 at the bottom.
  GameObject* entries = MakeScrollList(engine, "Entries", &list_panel->gameObject(),
                                       {{0, 0}, {1, 1}, {0, -55}, {-30, -140}}, 12);
  platform::Text* empty = MakeText(engine, "Empty", &list_panel->gameObject(),
                                   Box::Centre({800, 80}, {0, -20}), "No saved avatars yet", 40);
  empty->color = kQuietText;

  // Bottom bar: message, name, save, list.
  platform::Image* bottom =
      MakeImage(engine, "BottomBar", root, {{0, 0}, {1, 0}, {0, kBottomBar / 2}, {0, kBottomBar}},
                "bottom_bar");
  platform::Text* message = MakeText(engine, "Message", &bottom->gameObject(),
                                     {{0, 1}, {1, 1}, {0, -38}, {-60, 56}}, "", 34);
  // The lower row of the bar, on a width of 1080: the field covers 30 to 490, Save 505 to 745 and
  // the list button 755 to 1055. All three reach from 28 to 128 above the bottom, below the
  // message line, which starts at 154.
  platform::Image* field_picture = MakeImage(engine, "NameField", &bottom->gameObject(),
                                             {{0, 0}, {0, 0}, {260, 78}, {460, 100}}, "text_field");
  auto* field = field_picture->gameObject().AddComponent<platform::InputField>();
  platform::Text* typed =
      LeftText(engine, "Text", &field_picture->gameObject(), Box::Fill(22), "", 36);
  typed->color = {0.1f, 0.12f, 0.16f, 1};
  platform::Text* placeholder = LeftText(engine, "Placeholder", &field_picture->gameObject(),
                                         Box::Fill(22), "Name (saves go by race)", 32);
  placeholder->color = {0.45f, 0.5f, 0.58f, 1};
  field->textComponent = typed;
  // The field takes the placeholder as a whole object, but the typed text as a component. Both
  // texts fill the same box, so only one of them should show at a time.
  field->placeholder = &placeholder->gameObject();
  platform::Button* save = MakeButton(engine, "SaveButton", &bottom->gameObject(),
                                      {{0, 0}, {0, 0}, {625, 78}, {240, 100}}, "Save");
  // This listener only refreshes SavedAvatarToFigure. The button itself is handed to
  // CharacterEditorUIManager below, as _saveBtn.
  save->onClick.AddSceneListener(to_figure, &SavedAvatarToFigure::Refresh);
  platform::Button* open = MakeButton(engine, "LoadButton", &bottom->gameObject(),
                                      {{0, 0}, {0, 0}, {905, 78}, {300, 100}}, "Saved avatars");
  open->gameObject().GetComponent<platform::Image>()->sprite = "button_quiet";
  open->gameObject().Find("Label")->GetComponent<platform::Text>()->fontSize = 36;

  // The manager was added to the canvas first because SaveLoadManager points to it; its own fields
  // can be filled only now that the objects exist. A control added to this scene for the manager
  // has to be connected here as well.
  ui->_saveBtn = save;
  ui->_loadBtn = open;
  ui->_loadPanel = &list_panel->gameObject();
  ui->_InputFieldFileName = field;
  ui->_errorText = message;
  ui->_loadBtnsParent = entries;
  ui->_loadBtnTemplate = EntryTemplate(engine, to_figure);
  ui->emptyListNote = &empty->gameObject();
}

}  // namespace sculptora::scenes
