/*
 * Builds the shared widgets and the 3D stage of the menu screens out of scene-kit images, texts
 * and components. The widgets stack on each other: a captioned button is a round button plus a
 * one-line label, and rows and pills put an icon and a label on a pressable face. Decorative
 * pictures give up their touches so that the face under them gets the press. Returned pointers are
 * for wiring, since the builders add no click listeners themselves. The stage pairs an orbiting
 * camera with a backdrop whose meshes and pictures are computed here, with no asset files for
 * them.
 */
#include "scenes/menu_kit.h"

#include <cmath>

#include "avatar/walk_follow_camera.h"
#include "menus/camera_controller.h"
#include "menus/side_menu.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace sculptora::scenes::menu_kit {

using platform::Engine;
using platform::GameObject;
using platform::Vec2;
using platform::Vec3;

// Turns a top-left corner into the centre position the layout wants, with y pointing up.
// TopLeft(24, 15, 120, 120) gives the position (84, -75). It relies on a centred pivot, so
// changing the pivot afterwards shifts the box.
Box TopLeft(float x, float y, float w, float h) { return Box::At({0, 1}, {x + w / 2, -(y + h / 2)}, {w, h}); }

// Colour and alignment are set after MakeText and replace whatever it chose; the header's defaults
// give light text aligned left.
platform::Text* Label(Engine& engine, std::string name, GameObject* parent, const Box& box, std::string text, int size,
                      platform::Color color, platform::TextAlignment align) {
  platform::Text* label = MakeText(engine, std::move(name), parent, box, std::move(text), size);
  label->color = color;
  label->alignment = align;
  return label;
}

platform::Text* LineLabel(Engine& engine, std::string name, GameObject* parent, const Box& box, std::string text,
                          int size, platform::Color color, platform::TextAlignment align) {
  platform::Text* label = Label(engine, std::move(name), parent, box, std::move(text), size, color, align);
  // Text too long for the box is cut rather than wrapped, which keeps names from running into
  // their neighbours.
  label->overflow = platform::TextOverflow::kEllipsis;
  return label;
}

platform::Button* RoundButton(Engine& engine, std::string name, GameObject* parent, const Box& box,
                              const std::string& icon, bool accent) {
  platform::Image* face =
      MakeImage(engine, std::move(name), parent, box, accent ? "menu_round_button_accent" : "menu_round_button");
  auto* button = face->gameObject().AddComponent<platform::Button>();
  // The icon is 58% of the face: 69.6 for a 120 box. The share is taken from box.size, so the box
  // needs a fixed size; a stretched one, whose size is only an offset, would give a wrong icon.
  platform::Image* glyph = MakeImage(engine, "Icon", &face->gameObject(),
                                     Box::Centre({box.size.x * 0.58f, box.size.y * 0.58f}), "icon_" + icon);
  // A press on the icon has to reach the face, which holds the button.
  glyph->raycastTarget = false;
  return button;
}

platform::Button* CaptionedButton(Engine& engine, std::string name, GameObject* parent, float x, float y, float size,
                                  const std::string& icon, std::string caption, int caption_size) {
  // The icon's accent flag is left at its default, so captioned buttons have the plain face.
  platform::Button* button = RoundButton(engine, std::move(name), parent, TopLeft(x, y, size, size), icon);
  // Under the button and part of it: hidden with it.
  LineLabel(engine, "Caption", &button->gameObject(), TopLeft(-40, size + 10, size + 80, caption_size + 10),
            std::move(caption), caption_size, kInk, platform::TextAlignment::kCenter);
  return button;
}

platform::Button* PillButton(Engine& engine, std::string name, GameObject* parent, const Box& box, std::string label,
                             PillStyle style, const std::string& icon) {
  // A style that is neither accent nor danger gets the dark picture, so a new style needs its own
  // case here.
  const char* sprite = style == PillStyle::kAccent ? "pill_accent" : style == PillStyle::kDanger ? "pill_danger" : "pill_dark";
  platform::Image* face = MakeImage(engine, std::move(name), parent, box, sprite);
  auto* button = face->gameObject().AddComponent<platform::Button>();
  // Text and icon scale with the height. A 600 x 112 pill has text of size 43, and with an icon, a
  // 62.72 glyph starting at 47.04. Like the round button, it needs a box of fixed size.
  const float h = box.size.y, w = box.size.x;
  const int text_size = static_cast<int>(std::lround(h * 0.38f));
  if (icon.empty()) {
    LineLabel(engine, "Label", &face->gameObject(), Box::Fill(h * 0.3f), std::move(label), text_size, kInk,
              platform::TextAlignment::kCenter);
  } else {
    const float glyph = h * 0.56f;
    platform::Image* picture =
        MakeImage(engine, "Icon", &face->gameObject(), TopLeft(h * 0.42f, (h - glyph) / 2, glyph, glyph), "icon_" + icon);
    picture->raycastTarget = false;
    // The label takes what is left after the glyph: in the 600 x 112 pill it starts at 129.92 and
    // is 430.88 wide. The width must exceed about 1.51 times the height, or nothing remains for
    // the text.
    const float text_x = h * 0.42f + glyph + h * 0.18f;
    LineLabel(engine, "Label", &face->gameObject(), TopLeft(text_x, 0, w - text_x - h * 0.35f, h), std::move(label),
              text_size, kInk, platform::TextAlignment::kLeft);
  }
  return button;
}

namespace {
// Distance from the screen's top to a side panel, in reference pixels; the panel's upper anchor is
// derived from it.
constexpr float kSideMenuTop = 224;
}  // namespace

// The width equals the slide distance, so a slide of that length takes the panel exactly out of
// view. The upper anchor is 1 - 224 / 1920, about 0.883, a share of the canvas height and not a
// fixed offset.
SideMenu* SideMenuPanel(Engine& engine, std::string name, GameObject* parent, std::string title) {
  constexpr float kWidth = SideMenu::kSlideDistance;
  constexpr float kTop = kSideMenuTop;
  // Under the top bar (and clear of the console's toggle), to the bottom.
  // The slide sets its anchored position to (x, 0): the top is kept by the
  // anchors.
  platform::Image* panel = MakeImage(engine, std::move(name), parent,
                                     {{0, 0}, {0, 1 - kTop / 1920}, {0, 0}, {kWidth, 0}}, "side_panel", false);
  auto* menu = panel->gameObject().AddComponent<SideMenu>();
  menu->OpenSpeed = 0.25f;
  // Slides by its anchored position: its pivot is its left edge.
  auto* rect = panel->gameObject().GetComponent<platform::RectTransform>();
  // With the pivot on the left edge, x = 0 puts the panel flush with the screen's edge; a centred
  // pivot would leave half of it outside.
  rect->pivot = {0, 0.5f};
  MakeImage(engine, "Logo", &panel->gameObject(), TopLeft(48, 44, 96, 96), "logo")->raycastTarget = false;
  // The title starts 24 after the logo, and the 216 taken off the width is the 168 before it plus
  // a margin of 48.
  LineLabel(engine, "Title", &panel->gameObject(), TopLeft(168, 54, kWidth - 216, 76), std::move(title), 50);
  MakeImage(engine, "Divider", &panel->gameObject(), TopLeft(48, 172, kWidth - 96, 2), "divider")->raycastTarget =
      false;
  return menu;
}

// Rows are placed by number alone: each is 108 high and they repeat every 116, so row 0 covers 196
// to 304 and row 1 starts at 312. The caller keeps numbers unique. On a 1920-high canvas row 12
// ends at the panel's bottom.
platform::Button* SideMenuRow(Engine& engine, std::string name, SideMenu& menu, int row, const std::string& icon,
                              std::string label) {
  constexpr float kWidth = SideMenu::kSlideDistance;
  platform::Image* face =
      MakeImage(engine, std::move(name), &menu.gameObject(), TopLeft(24, 196 + row * 116.0f, kWidth - 48, 108),
                "menu_item_normal");
  auto* button = face->gameObject().AddComponent<platform::Button>();
  MakeImage(engine, "Icon", &face->gameObject(), TopLeft(30, 20, 68, 68), "icon_" + icon)->raycastTarget = false;
  LineLabel(engine, "Label", &face->gameObject(), TopLeft(128, 0, kWidth - 48 - 150, 108), std::move(label), 42);
  return button;
}

// Add it before the panels it belongs to, so that they lie over it and only presses beside them
// reach its button.
platform::Button* DimCatcher(Engine& engine, std::string name, GameObject* parent) {
  platform::Image* dim = MakeImage(engine, std::move(name), parent, Box::Fill(), "dim", false);
  return dim->gameObject().AddComponent<platform::Button>();
}

// Writes the new target object into orbit_target, replacing any earlier value, and returns the
// controller for further tuning.
CameraController* FigureCamera(Engine& engine, float distance, float look_height, GameObject*& orbit_target) {
  orbit_target = MakeObject(engine, "OrbitTarget");
  orbit_target->transform().SetLocalPosition({0, 0.9f, 0});
  GameObject* object = MakeObject(engine, "Main Camera");
  auto* camera = object->AddComponent<platform::Camera>();
  camera->isMain = true;
  camera->fieldOfView = 40;
  camera->farClipPlane = 500;
  camera->clearFlags = platform::CameraClear::kSkybox;
  // The figure holder faces -z in the menus: the camera looks at its front.
  constexpr float kPitch = 5;
  // The camera is raised so that its tilted centre line meets look_height above the origin. With
  // distance 4.5 and look_height 0.6 it stands at about 0.994, and the 5 degree tilt drops the
  // line by 0.394 on the way.
  object->transform().SetLocalPosition({0, look_height + distance * std::tan(kPitch * 3.14159265f / 180), -distance});
  object->transform().SetLocalEulerAngles({kPitch, 0, 0});
  auto* orbit = object->AddComponent<CameraController>();
  orbit->_target = orbit_target;
  // About the vertical axis only: a turntable.
  orbit->_speedRotationX = 24;
  orbit->_speedRotationY = 0;
  // Drags that begin on a control must not turn the figure as well.
  orbit->ignoreTouchesOverUi = true;
  // A walking figure stays in view.
  object->AddComponent<WalkFollowCamera>()->orbitTarget = orbit_target;
  return orbit;
}

namespace {

// A sphere seen from inside, v running from its top (0) to its bottom (1).
std::shared_ptr<platform::Mesh> Dome(float radius, int around, int rings) {
  // Both loops include their end value, so the seam has two columns of vertices, one with u = 0
  // and one with u = 1; sharing them would squeeze the picture backwards across the last strip.
  // With 48 and 24 that makes 49 x 25 = 1225 vertices. Both counts must be above zero.
  auto mesh = std::make_shared<platform::Mesh>();
  for (int r = 0; r <= rings; ++r) {
    float v = static_cast<float>(r) / rings, polar = v * 3.14159265f;
    for (int a = 0; a <= around; ++a) {
      float u = static_cast<float>(a) / around, azimuth = u * 2 * 3.14159265f;
      Vec3 n{std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
      mesh->positions.push_back(n * radius);
      // Normals point to the centre, since the dome is looked at from inside.
      mesh->normals.push_back(-n);
      mesh->uvs.push_back({u, v});
    }
  }
  auto& tris = mesh->submeshes.emplace_back();
  for (int r = 0; r < rings; ++r)
    for (int a = 0; a < around; ++a) {
      // A row holds around + 1 vertices, so j is the vertex straight below i. Each cell gives two
      // triangles.
      uint32_t i = static_cast<uint32_t>(r * (around + 1) + a), j = i + static_cast<uint32_t>(around + 1);
      tris.insert(tris.end(), {i, j, i + 1, i + 1, j, j + 1});
    }
  return mesh;
}

// A fan around a centre vertex. The rim repeats its first point at the end, so with 64 segments
// there are 66 vertices and the largest index, a + 2, is 65.
std::shared_ptr<platform::Mesh> Floor(float radius, int around) {
  auto mesh = std::make_shared<platform::Mesh>();
  mesh->positions.push_back({0, 0, 0});
  mesh->normals.push_back({0, 1, 0});
  mesh->uvs.push_back({0.5f, 0.5f});
  for (int a = 0; a <= around; ++a) {
    float t = static_cast<float>(a) / around * 2 * 3.14159265f;
    mesh->positions.push_back({radius * std::cos(t), 0, radius * std::sin(t)});
    mesh->normals.push_back({0, 1, 0});
    mesh->uvs.push_back({0.5f + 0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)});
  }
  auto& tris = mesh->submeshes.emplace_back();
  for (int a = 0; a < around; ++a) tris.insert(tris.end(), {0u, static_cast<uint32_t>(a + 1), static_cast<uint32_t>(a + 2)});
  return mesh;
}

// Calls colour once for each pixel, at the pixel's centre, with u and v between 0 and 1.
std::shared_ptr<platform::Texture2D> Paint(int w, int h, const char* name,
                                           const std::function<platform::Color(float, float)>& colour) {
  auto t = std::make_shared<platform::Texture2D>(w, h, name);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      platform::Color c = colour((x + 0.5f) / w, (y + 0.5f) / h);
      uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * w + x) * 4];
      // Clamping comes before the conversion, as a value outside 0 to 1 would wrap in a byte. A
      // channel of 0.12 becomes 31.
      p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
      p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
      p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
      // The backdrop is opaque whatever alpha the colour function returns.
      p[3] = 255;
    }
  // Comes after the last pixel is written, so that the texture is marked changed with its picture
  // complete.
  t->MarkChanged();
  return t;
}

// Each object gets its own material. The unlit shader shows the painted colours as they are, so
// the scene's lights do not alter the backdrop.
void Dress(GameObject* object, std::shared_ptr<platform::Mesh> mesh, std::shared_ptr<platform::Texture2D> picture) {
  auto* renderer = object->AddComponent<platform::MeshRenderer>();
  renderer->mesh = std::move(mesh);
  auto material = std::make_shared<platform::Material>();
  material->name = object->name();
  material->shader = "Unlit/Texture";
  material->mainTexture = std::move(picture);
  renderer->materials.push_back(std::move(material));
}

}  // namespace

// Dome and floor are children of the returned object, so hiding it hides both. They share the
// radius 14 and the centre, so the floor's rim meets the dome at its equator, v = 0.5.
GameObject* StudioBackdrop(Engine& engine, std::string name) {
  GameObject* studio = MakeObject(engine, std::move(name));
  // Night blue at the top, lighter towards the horizon, where it meets the
  // floor's own colour.
  Dress(MakeObject(engine, "Dome", studio), Dome(14, 48, 24), Paint(4, 256, "studio_dome", [](float, float v) {
          // The blend runs from 0 at v = 0.05 to 1 at v = 0.5 and is squared to keep the upper
          // part dark longer. At the equator it gives 0.12, 0.15, 0.2.
          float t = std::clamp((v - 0.05f) / 0.45f, 0.0f, 1.0f);
          t = t * t;
          return platform::Color{0.035f + 0.085f * t, 0.05f + 0.1f * t, 0.08f + 0.12f * t, 1};
        }));
  // A pool of light where the figure stands, fading into the dark.
  Dress(MakeObject(engine, "Floor", studio), Floor(14, 64), Paint(256, 256, "studio_floor", [](float u, float v) {
          // r is 0 at the centre and 1 at the rim. There the light has all but vanished and the
          // floor has the dome's equator colour; changing either end colour alone would draw a
          // visible edge.
          float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
          float light = std::exp(-r * r * 30.0f);
          return platform::Color{0.12f + 0.3f * light, 0.15f + 0.3f * light, 0.2f + 0.3f * light, 1};
        }));
  return studio;
}

}  // namespace sculptora::scenes::menu_kit
