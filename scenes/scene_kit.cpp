/*
 * Builds scene objects in layers, each helper adding its component to what the one below returns.
 * MakeObject creates and parents the object, MakeUi places it by a Box, and MakeImage and MakeText
 * put a widget on it. MakeButton combines the last two. The helpers hand back raw pointers to the
 * new object or widget, so callers can go on wiring it.
 */
#include "scenes/scene_kit.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using platform::Vec2;

// With the anchors on opposite corners, size is a difference from the parent's size: a margin of
// 40 gives -80, which leaves 1000 of a width of 1080.
Box Box::Fill(float margin) { return {{0, 0}, {1, 1}, {0, 0}, {-2 * margin, -2 * margin}}; }

// Equal anchors span nothing, so here size is the full size and does not follow the parent's.
Box Box::At(Vec2 anchor, Vec2 position, Vec2 size) { return {anchor, anchor, position, size}; }

Box Box::Centre(Vec2 size, Vec2 offset) { return {{0.5f, 0.5f}, {0.5f, 0.5f}, offset, size}; }

GameObject* MakeObject(Engine& engine, std::string name, GameObject* parent, bool active) {
  GameObject* object = engine.CreateObject(std::move(name), parent);
  // The active state is set before the callers add components, so an inactive object still gets
  // them all.
  object->SetActive(active);
  return object;
}

GameObject* MakeCanvas(Engine& engine, std::string name, int sorting_order) {
  GameObject* root = MakeObject(engine, std::move(name));
  root->AddComponent<platform::Canvas>()->sortingOrder = sorting_order;
  root->AddComponent<platform::RectTransform>()->Stretch();
  return root;
}

GameObject* MakeUi(Engine& engine, std::string name, GameObject* parent, const Box& box,
                   bool active) {
  GameObject* object = MakeObject(engine, std::move(name), parent, active);
  auto* rect = object->AddComponent<platform::RectTransform>();
  rect->anchorMin = box.anchor_min;
  rect->anchorMax = box.anchor_max;
  rect->anchoredPosition = box.position;
  rect->sizeDelta = box.size;
  return object;
}

platform::Image* MakeImage(Engine& engine, std::string name, GameObject* parent, const Box& box,
                           std::string sprite, bool active) {
  auto* image = MakeUi(engine, std::move(name), parent, box, active)->AddComponent<platform::Image>();
  image->sprite = std::move(sprite);
  return image;
}

platform::Text* MakeText(Engine& engine, std::string name, GameObject* parent, const Box& box,
                         std::string text, int font_size) {
  auto* label = MakeUi(engine, std::move(name), parent, box)->AddComponent<platform::Text>();
  label->text = std::move(text);
  label->fontSize = font_size;
  return label;
}

platform::Button* MakeButton(Engine& engine, std::string name, GameObject* parent, const Box& box,
                             std::string label) {
  platform::Image* picture = MakeImage(engine, std::move(name), parent, box, "button");
  // The button shares the picture's object, so hiding that object hides the label child too.
  auto* button = picture->gameObject().AddComponent<platform::Button>();
  MakeText(engine, "Label", &picture->gameObject(), Box::Fill(), std::move(label));
  return button;
}

}  // namespace sculptora::scenes
