// The building blocks of the menu and viewer screens: page boxes measured
// from the screen's top-left corner, round icon buttons with captions, pill
// buttons, side-menu panels and their rows, dialogs, and the 3D stage (a
// camera that orbits the figure, and the studio backdrop). Sizes are
// reference pixels of the 1080 x 1920 portrait screen.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "scenes/scene_kit.h"

namespace sculptora {
class CameraController;
class SideMenu;
}  // namespace sculptora

namespace sculptora::scenes::menu_kit {

// The palette.
inline constexpr platform::Color kInk{0.96f, 0.95f, 0.93f, 1};    // text on dark
inline constexpr platform::Color kMist{0.66f, 0.71f, 0.78f, 1};   // secondary text
inline constexpr platform::Color kCoral{0.91f, 0.45f, 0.29f, 1};  // accent

// A box whose top-left corner is (x, y) from the parent's top-left corner.
Box TopLeft(float x, float y, float w, float h);

platform::Text* Label(platform::Engine& engine, std::string name, platform::GameObject* parent, const Box& box,
                      std::string text, int size, platform::Color color = kInk,
                      platform::TextAlignment align = platform::TextAlignment::kLeft);
// A label kept on one line and cut with an ellipsis (names, titles).
platform::Text* LineLabel(platform::Engine& engine, std::string name, platform::GameObject* parent, const Box& box,
                          std::string text, int size, platform::Color color = kInk,
                          platform::TextAlignment align = platform::TextAlignment::kLeft);

// A round button (160-unit face scaled to the box) with an icon
// ("icon_<icon>") over its face.
platform::Button* RoundButton(platform::Engine& engine, std::string name, platform::GameObject* parent,
                              const Box& box, const std::string& icon, bool accent = false);
// A round button of `size` at (x, y) with its caption under it (a child of
// the button, so that it hides with it).
platform::Button* CaptionedButton(platform::Engine& engine, std::string name, platform::GameObject* parent,
                                  float x, float y, float size, const std::string& icon, std::string caption,
                                  int caption_size = 32);

enum class PillStyle { kAccent, kDark, kDanger };
// A pill-shaped button with an optional icon before its label.
platform::Button* PillButton(platform::Engine& engine, std::string name, platform::GameObject* parent,
                             const Box& box, std::string label, PillStyle style, const std::string& icon = "");

// A side menu: a panel of the full height sliding in from the left,
// inactive, with its title at the top.
SideMenu* SideMenuPanel(platform::Engine& engine, std::string name, platform::GameObject* parent, std::string title);
// A row of a side menu at `row` (0 first) under the title: icon and label.
platform::Button* SideMenuRow(platform::Engine& engine, std::string name, SideMenu& menu, int row,
                              const std::string& icon, std::string label);

// A full-screen dimming catcher with a button (inactive).
platform::Button* DimCatcher(platform::Engine& engine, std::string name, platform::GameObject* parent);

// A camera for the figure at the origin: `distance` in front of it, the
// view centre at `look_height`, turning about it with a horizontal drag.
CameraController* FigureCamera(platform::Engine& engine, float distance, float look_height,
                               platform::GameObject*& orbit_target);
// The studio around the figure when no environment is shown: a dark dome
// and a softly lit floor.
platform::GameObject* StudioBackdrop(platform::Engine& engine, std::string name);

}  // namespace sculptora::scenes::menu_kit
