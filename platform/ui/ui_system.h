// UiSystem: the UI's event system. Once per frame it follows every touch,
// and the mouse's left button as one more finger, through the UI ray cast:
// a press goes to the nearest pressable component up from the topmost
// element under the finger, a press and release over the same component is
// a click, and a movement past the drag threshold hands the finger to the
// nearest draggable component (a scroll view, a stick).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/input.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/widgets.h"

namespace platform {

class EngineCore;

struct UiHit {
  Graphic* graphic;
  GameObject* object;
};

class UiSystem {
 public:
  explicit UiSystem(EngineCore& core) : core_(core) {}
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Live root canvases, lowest sorting order first.
  std::vector<const Canvas*> RootCanvases() const;
  // Canvases tell the system when they are live.
  void AddCanvas(Canvas* canvas);
  void RemoveCanvas(Canvas* canvas);
  // Elements under a screen point (pixels, origin bottom-left), topmost first.
  std::vector<UiHit> Raycast(Vec2 screen_point) const;
  Vec2 screenSize() const;
  UiFrame FrameOf(const GameObject& object) const { return ComputeFrame(object, screenSize()); }

  // Engine frame point: delivers this frame's touches.
  void ProcessPointers();

  InputField* focusedField() const { return focused_.get(); }
  void Focus(InputField* field);
  // Text typed on the keyboard goes to the focused field.
  void TypeText(const std::string& text);

  float dragThreshold = 10.0f;  // screen pixels
  static constexpr int kMousePointerId = -1;

 private:
  struct Press {
    WeakRef<Component> press;
    WeakRef<Component> drag;
    Vec2 press_position{0, 0};
    bool dragging = false;
    bool eligible_for_click = true;
  };
  std::vector<Touch> PointersThisFrame() const;
  Component* FindHandler(GameObject* from, int interest) const;
  PointerEventData MakeEvent(const Touch& t, const Press& p) const;

  EngineCore& core_;
  std::map<int, Press> presses_;
  std::vector<WeakRef<Canvas>> canvases_;  // in the order they became live
  WeakRef<InputField> focused_;
};

}  // namespace platform
