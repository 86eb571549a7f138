/*
 * Turns a queue of injected events into one steady picture of the input per frame, and converts
 * keys to names and back. BeginFrame clears the last frame's edges, feeds queued events to Apply
 * in order until one is refused, then works out the pointer delta and the touch list. A refused
 * event stays at the front of the queue and holds back those behind it, so their order survives
 * across frames. Axis values set from outside bypass the queue and count at once.
 */
#include "platform/core/input.h"

#include "platform/core/text.h"

namespace platform {

namespace {

struct KeyNameEntry {
  Key key;
  const char* name;
};

// Names are lower case because KeyFromName lowers its input before comparing; KeyName returns them
// as written here.
constexpr KeyNameEntry kNamedKeys[] = {
    {Key::kEscape, "escape"},       {Key::kSpace, "space"},         {Key::kReturn, "return"},
    {Key::kBackspace, "backspace"}, {Key::kTab, "tab"},             {Key::kLeftShift, "left shift"},
    {Key::kRightShift, "right shift"}, {Key::kLeftControl, "left ctrl"}, {Key::kUp, "up"},
    {Key::kDown, "down"},           {Key::kLeft, "left"},           {Key::kRight, "right"},
};

}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
  std::string n = ToLowerAscii(name);
  if (n == "back" || n == "esc") return Key::kEscape;
  if (n == "enter") return Key::kReturn;
  if (n == "shift" || n == "leftshift") return Key::kLeftShift;
  for (const auto& e : kNamedKeys)
    if (n == e.name) return e.key;
  // Relies on kA to kZ being consecutive in the enum: "w" is 22 past 'a' and so gives kA + 22,
  // which is kW.
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z')
    return static_cast<Key>(static_cast<int>(Key::kA) + (n[0] - 'a'));
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9')
    return static_cast<Key>(static_cast<int>(Key::k0) + (n[0] - '0'));
  return std::nullopt;
}

std::string KeyName(Key key) {
  for (const auto& e : kNamedKeys)
    if (e.key == key) return e.name;
  int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::kA) && k <= static_cast<int>(Key::kZ))
    return std::string(1, static_cast<char>('a' + (k - static_cast<int>(Key::kA))));
  if (k >= static_cast<int>(Key::k0) && k <= static_cast<int>(Key::k9))
    return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::k0))));
  return "unknown";
}

float Input::GetAxis(std::string_view name) const {
  float value = 0;
  auto it = axes_.find(name);
  if (it != axes_.end()) value = it->second;
  // With 0.5 set through SetAxis and the pointer 20 pixels further right, "Mouse X" reads 0.5 + 2
  // = 2.5.
  if (name == "Mouse X") value += pointer_delta_.x * 0.1f;
  if (name == "Mouse Y") value += pointer_delta_.y * 0.1f;
  return value;
}

// False means the event was refused and nothing was changed, so the caller can offer it again next
// frame. An event without effect, such as a move of an unknown finger, still returns true and is
// used up.
bool Input::Apply(const Event& e, std::set<std::pair<int, int>>& changed) {
  // The first number keeps keys, fingers and buttons apart, so key 0 and finger 0 can both change
  // in one frame.
  std::pair<int, int> channel{-1, 0};  // -1: moves never conflict
  switch (e.kind) {
    case EventKind::kKeyDown:
    case EventKind::kKeyUp: channel = {0, e.code}; break;
    case EventKind::kTouchDown:
    case EventKind::kTouchUp: channel = {1, e.code}; break;
    case EventKind::kButtonDown:
    case EventKind::kButtonUp: channel = {2, e.code}; break;
    case EventKind::kTouchMove:
    case EventKind::kPointerMove: break;
  }
  if (channel.first >= 0 && changed.count(channel)) return false;
  // A finger that came down this frame starts moving in the next one, so the
  // first movement is seen as a movement.
  if (e.kind == EventKind::kTouchMove) {
    auto it = fingers_.find(e.code);
    if (it != fingers_.end() && it->second.began) return false;
  }

  switch (e.kind) {
    case EventKind::kKeyDown: {
      Key k = static_cast<Key>(e.code);
      if (!held_.count(k)) {
        held_.insert(k);
        down_.insert(k);
      }
      break;
    }
    case EventKind::kKeyUp: {
      Key k = static_cast<Key>(e.code);
      if (held_.erase(k)) up_.insert(k);
      break;
    }
    case EventKind::kButtonDown:
      if (!buttons_held_.count(e.code)) {
        buttons_held_.insert(e.code);
        buttons_down_.insert(e.code);
      }
      break;
    case EventKind::kButtonUp:
      if (buttons_held_.erase(e.code)) buttons_up_.insert(e.code);
      break;
    case EventKind::kTouchDown: {
      // A finger still listed from an earlier frame must first be lifted.
      auto it = fingers_.find(e.code);
      if (it != fingers_.end() && !it->second.ended) break;
      FingerState f;
      f.position = f.last_frame_position = e.position;
      f.began = true;
      fingers_[e.code] = f;
      break;
    }
    case EventKind::kTouchMove: {
      auto it = fingers_.find(e.code);
      if (it == fingers_.end() || it->second.ended) break;
      it->second.position = e.position;
      it->second.moved = true;
      break;
    }
    case EventKind::kTouchUp: {
      auto it = fingers_.find(e.code);
      if (it == fingers_.end() || it->second.ended) break;
      it->second.position = e.position;
      // The finger stays listed until the next BeginFrame, so this frame can report it as ended.
      it->second.ended = true;
      break;
    }
    case EventKind::kPointerMove: pointer_ = e.position; break;
  }
  if (channel.first >= 0) changed.insert(channel);
  return true;
}

void Input::BeginFrame() {
  down_.clear();
  up_.clear();
  buttons_down_.clear();
  buttons_up_.clear();
  // Fingers lifted in the previous frame are gone now.
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->second.ended) {
      it = fingers_.erase(it);
    } else {
      it->second.began = it->second.moved = false;
      it->second.last_frame_position = it->second.position;
      ++it;
    }
  }
  // Taken before the queue is applied, so the delta covers several moves in one frame: from x 10
  // through 14 to 20 gives 10.
  pointer_last_frame_ = pointer_;

  std::set<std::pair<int, int>> changed;
  while (!queue_.empty()) {
    // After PressKey, this frame applies the key down and refuses the key up, which the next frame
    // then takes first.
    if (!Apply(queue_.front(), changed)) break;
    queue_.pop_front();
  }

  pointer_delta_ = pointer_ - pointer_last_frame_;
  touches_.clear();
  for (auto& [id, f] : fingers_) {
    Touch t;
    t.fingerId = id;
    t.position = f.position;
    t.deltaPosition = f.began ? Vec2(0, 0) : f.position - f.last_frame_position;
    if (f.began) {
      t.phase = TouchPhase::kBegan;
    } else if (f.ended) {
      t.phase = TouchPhase::kEnded;
    } else if (f.moved && t.deltaPosition != Vec2(0, 0)) {
      // A finger that moved and came back to where it was last frame counts as stationary.
      t.phase = TouchPhase::kMoved;
    } else {
      t.phase = TouchPhase::kStationary;
    }
    touches_.push_back(t);
  }
}

}  // namespace platform
