// Small helpers for scene builders: objects with the UI elements they carry.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/widgets.h"

namespace sculptora::scenes {

platform::GameObject* MakeObject(platform::Engine& engine, std::string name,
                                 platform::GameObject* parent = nullptr, bool active = true);
platform::Image* MakeImage(platform::Engine& engine, std::string name, platform::GameObject* parent,
                           std::string sprite, bool active = true);
platform::Text* MakeText(platform::Engine& engine, std::string name, platform::GameObject* parent,
                         std::string text);
// A button with a label child named "Label".
platform::Button* MakeButton(platform::Engine& engine, std::string name,
                             platform::GameObject* parent, std::string label);

}  // namespace sculptora::scenes
