#include "scenes/scene_kit.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

GameObject* MakeObject(Engine& engine, std::string name, GameObject* parent, bool active) {
  GameObject* object = engine.CreateObject(std::move(name), parent);
  object->SetActive(active);
  return object;
}

platform::Image* MakeImage(Engine& engine, std::string name, GameObject* parent,
                           std::string sprite, bool active) {
  GameObject* object = MakeObject(engine, std::move(name), parent, active);
  auto* image = object->AddComponent<platform::Image>();
  image->sprite = std::move(sprite);
  return image;
}

platform::Text* MakeText(Engine& engine, std::string name, GameObject* parent, std::string text) {
  auto* label = MakeObject(engine, std::move(name), parent)->AddComponent<platform::Text>();
  label->text = std::move(text);
  return label;
}

platform::Button* MakeButton(Engine& engine, std::string name, GameObject* parent,
                             std::string label) {
  GameObject* object = MakeObject(engine, std::move(name), parent);
  object->AddComponent<platform::Image>()->sprite = "button";
  auto* button = object->AddComponent<platform::Button>();
  MakeText(engine, "Label", object, std::move(label));
  return button;
}

}  // namespace sculptora::scenes
