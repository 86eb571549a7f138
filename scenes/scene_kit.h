// Small helpers for scene builders: canvases and UI objects placed by a Box
// (anchors, position and size in reference pixels of a 1080 x 1920 screen).
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sculptora::scenes {

struct Box {
  platform::Vec2 anchor_min{0.5f, 0.5f};
  platform::Vec2 anchor_max{0.5f, 0.5f};
  platform::Vec2 position{0, 0};
  platform::Vec2 size{100, 100};

  // Fills the parent, less `margin` on every side.
  static Box Fill(float margin = 0);
  // A fixed size at one point of the parent (0..1 each way).
  static Box At(platform::Vec2 anchor, platform::Vec2 position, platform::Vec2 size);
  // Centred in the parent.
  static Box Centre(platform::Vec2 size, platform::Vec2 offset = {0, 0});
};

platform::GameObject* MakeObject(platform::Engine& engine, std::string name,
                                 platform::GameObject* parent = nullptr, bool active = true);
// A root object with a canvas; higher sorting orders are drawn on top.
platform::GameObject* MakeCanvas(platform::Engine& engine, std::string name, int sorting_order);
platform::GameObject* MakeUi(platform::Engine& engine, std::string name,
                             platform::GameObject* parent, const Box& box, bool active = true);
platform::Image* MakeImage(platform::Engine& engine, std::string name, platform::GameObject* parent,
                           const Box& box, std::string sprite, bool active = true);
platform::Text* MakeText(platform::Engine& engine, std::string name, platform::GameObject* parent,
                         const Box& box, std::string text, int font_size = 48);
// A button with a picture and a label child named "Label".
platform::Button* MakeButton(platform::Engine& engine, std::string name,
                             platform::GameObject* parent, const Box& box, std::string label);

}  // namespace sculptora::scenes
