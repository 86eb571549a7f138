// Input: the state of keys, touches, pointer and named axes for the current
// frame. Events are injected at any time (by the window layer, the UI driver
// or tests) and take effect when the next frame begins; each key or finger
// changes at most once per frame, so a press made between two frames is seen
// as "pressed this frame" and released in the frame after.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace platform {

enum class Key {
  kEscape, kSpace, kReturn, kBackspace, kTab, kLeftShift, kRightShift, kLeftControl,
  kUp, kDown, kLeft, kRight,
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM, kN, kO, kP, kQ, kR, kS, kT, kU, kV,
  kW, kX, kY, kZ,
  k0, k1, k2, k3, k4, k5, k6, k7, k8, k9,
};

// The device's Back key (Android's back button arrives as Escape).
inline constexpr Key kBackKey = Key::kEscape;

// Names such as "escape", "space", "left shift", "w", "1"; case-insensitive.
std::optional<Key> KeyFromName(std::string_view name);
std::string KeyName(Key key);

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCanceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};       // screen pixels, origin bottom-left
  Vec2 deltaPosition{0, 0};  // movement since the previous frame
  TouchPhase phase = TouchPhase::kBegan;
};

class Input {
 public:
  // Frame state.
  bool GetKey(Key key) const { return held_.count(key) != 0; }
  bool GetKeyDown(Key key) const { return down_.count(key) != 0; }
  bool GetKeyUp(Key key) const { return up_.count(key) != 0; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(static_cast<size_t>(index)); }
  const std::vector<Touch>& touches() const { return touches_; }
  Vec2 pointerPosition() const { return pointer_; }
  Vec2 pointerDelta() const { return pointer_delta_; }
  bool GetMouseButton(int button) const { return buttons_held_.count(button) != 0; }
  bool GetMouseButtonDown(int button) const { return buttons_down_.count(button) != 0; }
  bool GetMouseButtonUp(int button) const { return buttons_up_.count(button) != 0; }
  // "Mouse X" / "Mouse Y" follow the pointer (0.1 per pixel) plus any value
  // set with SetAxis; other names read what SetAxis gave them, else 0.
  float GetAxis(std::string_view name) const;

  // Injection; applied at the next BeginFrame.
  void KeyDown(Key key) { Queue({EventKind::kKeyDown, static_cast<int>(key)}); }
  void KeyUp(Key key) { Queue({EventKind::kKeyUp, static_cast<int>(key)}); }
  void PressKey(Key key) { KeyDown(key); KeyUp(key); }
  void TouchDown(int finger, Vec2 position) { Queue({EventKind::kTouchDown, finger, position}); }
  void TouchMove(int finger, Vec2 position) { Queue({EventKind::kTouchMove, finger, position}); }
  void TouchUp(int finger, Vec2 position) { Queue({EventKind::kTouchUp, finger, position}); }
  void PointerMove(Vec2 position) { Queue({EventKind::kPointerMove, 0, position}); }
  void PointerButton(int button, bool down) {
    Queue({down ? EventKind::kButtonDown : EventKind::kButtonUp, button});
  }
  void SetAxis(std::string name, float value) { axes_[std::move(name)] = value; }

  bool HasQueuedEvents() const { return !queue_.empty(); }
  void BeginFrame();

 private:
  enum class EventKind { kKeyDown, kKeyUp, kTouchDown, kTouchMove, kTouchUp, kPointerMove,
                         kButtonDown, kButtonUp };
  struct Event {
    EventKind kind;
    int code = 0;
    Vec2 position{0, 0};
  };
  struct FingerState {
    Vec2 position{0, 0};
    Vec2 last_frame_position{0, 0};
    bool began = false;
    bool moved = false;
    bool ended = false;
  };
  void Queue(Event e) { queue_.push_back(e); }
  // Applies one event unless its key/finger already changed this frame.
  bool Apply(const Event& e, std::set<std::pair<int, int>>& changed);

  std::deque<Event> queue_;
  std::set<Key> held_, down_, up_;
  std::set<int> buttons_held_, buttons_down_, buttons_up_;
  std::map<int, FingerState> fingers_;  // by finger id, in id order
  std::vector<Touch> touches_;
  Vec2 pointer_{0, 0};
  Vec2 pointer_last_frame_{0, 0};
  Vec2 pointer_delta_{0, 0};
  std::map<std::string, float, std::less<>> axes_;
};

}  // namespace platform
