/*
 * Drives the engine by text commands, one JSON object per line, and writes one JSON line in answer
 * to each. Run reads the lines, Handle parses one and looks up its "cmd" in the command table, and
 * the handler found there acts on the engine and returns the fields of the answer. A handler
 * refuses a request by throwing DriverError, which Handle turns into an answer with "ok" false, so
 * the loop goes on. Touch, key and pointer commands only pass input on; "wait" and "frames" let
 * the engine run.
 */
#include "platform/driver/ui_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <typeinfo>

#include "platform/core/json_reader.h"
#include "platform/core/type_name.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/screenshot.h"
#include "platform/resource/texture.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace platform {

using Json = UiDriver::Json;

namespace {

// Microsecond precision keeps answers free of rounding noise.
double Rounded(double v) { return std::round(v * 1e6) / 1e6; }

Json Vec(Vec3 v) { return Json::array({Rounded(v.x), Rounded(v.y), Rounded(v.z)}); }

// Local Euler angles in degrees, in -180 ... 180 so that small turns read
// small either way; a value a rounding step off 0 reads 0.
Vec3 EulerDegrees(const Quat& q) {
  Vec3 e = math::EulerAngles(q);
  for (int i = 0; i < 3; ++i) {
    // 350 becomes -10, while exactly 180 stays.
    if (e[i] > 180) e[i] -= 360;
    if (std::abs(e[i]) < 1e-4f) e[i] = 0;
  }
  return e;
}

// The result refers into the request, which must outlive it.
const Json& Field(const Json& request, const char* name) {
  if (!request.contains(name)) throw DriverError{std::string("missing \"") + name + "\""};
  return request.at(name);
}

std::string Shown(double v) {
  char buf[32];
  // %g drops trailing zeros, so a limit reads "60" and not "60.000000".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Reads up to the next newline, keeping at most `max` bytes of it; false at
// the end of the input.
bool ReadBoundedLine(std::istream& in, std::string& line, size_t max, bool& too_long) {
  line.clear();
  too_long = false;
  bool any = false;
  // The character is kept as an int, so that the byte 0xFF is not taken for the end of the input.
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') return true;
    // Past the limit, bytes are dropped but still read up to the newline, so the next call starts
    // at the next command.
    if (line.size() < max) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
  // A last line without a newline still counts; only an input with no bytes left gives false.
  return any;
}

std::string String(const Json& request, const char* name) {
  const Json& v = Field(request, name);
  if (!v.is_string()) throw DriverError{std::string("\"") + name + "\" must be a text"};
  return v.get<std::string>();
}

}  // namespace

UiDriver::UiDriver(Engine& engine) : engine_(engine) {
  // Messages collect from here on until the "log" command takes them. The callback holds `this`,
  // so the destructor has to unsubscribe.
  log_subscription_ = engine_.log().Subscribe(
      [this](const std::string& message, const std::string&, LogType type) {
        log_.emplace_back(LogTypeName(type), message);
      });
  AddCommand("wait", [this](const Json& r) {
    double seconds = Number(r, "seconds", 0, kMaxWaitSeconds);
    engine_.RunFor(seconds);
    // Read after the run, which may have loaded another scene.
    return Json{{"time", Rounded(engine_.time().time())}, {"scene", engine_.scenes().activeSceneName()}};
  });
  AddCommand("frames", [this](const Json& r) {
    engine_.RunFrames(static_cast<int>(WholeNumber(r, "count", 0, kMaxFrames)));
    return Json{{"time", Rounded(engine_.time().time())}, {"scene", engine_.scenes().activeSceneName()}};
  });
  AddCommand("tap", [this](const Json& r) { return Tap(r); });
  AddCommand("touch", [this](const Json& r) { return Touch(r); });
  AddCommand("key", [this](const Json& r) { return Key(r); });
  AddCommand("pointer", [this](const Json& r) { return Pointer(r); });
  AddCommand("type", [this](const Json& r) { return Type(r); });
  AddCommand("dump", [this](const Json& r) { return Dump(r); });
  AddCommand("prefs", [this](const Json& r) { return Prefs(r); });
  AddCommand("log", [this](const Json& r) { return Log(r); });
  AddCommand("screenshot", [this](const Json& r) {
    std::string path = String(r, "path");
    // The call returns an error text on failure and nothing on success.
    if (auto error = WriteScreenshotPng(engine_, path)) throw DriverError{*error};
    return Json{{"path", path}};
  });
  AddCommand("quit", [this](const Json&) {
    // The answer to "quit" is still written, as Run tests the flag only before it reads the next
    // line.
    done_ = true;
    return Json::object();
  });
}

UiDriver::~UiDriver() { engine_.log().Unsubscribe(log_subscription_); }

void UiDriver::AddCommand(std::string name, Command command) {
  // A name that is already in the table gets the new handler, so a later registration can replace
  // a built-in command.
  commands_[std::move(name)] = std::move(command);
}

double UiDriver::Number(const Json& request, const char* name, double min, double max) {
  const Json& v = Field(request, name);
  // Converting a JSON value that is not a number would throw the library's own error, so the kind
  // is tested first and the message below names the field and its range. Both limits are allowed
  // values.
  double d = v.is_number() ? v.get<double>() : 0;
  if (!v.is_number() || !std::isfinite(d) || d < min || d > max)
    throw DriverError{std::string("\"") + name + "\" must be a number from " + Shown(min) + " to " +
                      Shown(max)};
  return d;
}

// Accepts 2 and 2.0, and refuses 2.5.
int64_t UiDriver::WholeNumber(const Json& request, const char* name, int64_t min, int64_t max) {
  const Json& v = Field(request, name);
  double d = v.is_number() ? v.get<double>() : 0;
  // Checked as a double first: casting one out of range is undefined.
  if (!v.is_number() || !std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) ||
      d > static_cast<double>(max))
    throw DriverError{std::string("\"") + name + "\" must be a whole number from " +
                      std::to_string(min) + " to " + std::to_string(max)};
  // An integer is read directly, because a double cannot hold every whole number above 2^53.
  return v.is_number_integer() ? v.get<int64_t>() : static_cast<int64_t>(d);
}

// The command object of a line; null with `error` when the line is too
// long, too deeply nested (checked before anything is built) or not one
// JSON object.
UiDriver::Json UiDriver::ReadCommand(const std::string& line, std::string& error) {
  if (line.size() > kMaxLineBytes) {
    error = "a command line is at most " + std::to_string(kMaxLineBytes) + " bytes";
    return nullptr;
  }
  std::string json_error;
  if (!JsonWithinDepth(line, kJsonMaxDepth, json_error)) {
    error = "a command is one JSON object per line (" + json_error + ")";
    return nullptr;
  }
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
  // next.
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    error = "a command is one JSON object per line";
    return nullptr;
  }
  return request;
}

// Gives an answer for bad input too: unreadable lines, a missing or unknown "cmd" and errors
// thrown by the handler each become "ok" false with a text.
std::string UiDriver::Handle(const std::string& line) {
  Json answer;
  std::string error;
  Json request = ReadCommand(line, error);
  if (!error.empty()) {
    answer = {{"ok", false}, {"error", error}};
  } else if (!request.contains("cmd") || !request["cmd"].is_string()) {
    answer = {{"ok", false}, {"error", "a command needs a \"cmd\" text"}};
  } else {
    std::string cmd = request["cmd"].get<std::string>();
    auto it = commands_.find(cmd);
    if (it == commands_.end()) {
      answer = {{"ok", false}, {"error", "unknown command \"" + cmd + "\""}};
    } else {
      try {
        Json data = it->second(request);
        answer = {{"ok", true}};
        // The handler's fields are copied over the answer, so a handler must not return a field
        // named "ok", which would replace the one set above.
        for (auto& [k, v] : data.items()) answer[k] = v;
      } catch (const DriverError& e) {
        answer = {{"ok", false}, {"error", e.message}};
      } catch (const std::exception& e) {
        // Other standard exceptions, such as a JSON type error, end this command but not the
        // session.
        answer = {{"ok", false}, {"error", std::string("command failed: ") + e.what()}};
      }
    }
  }
  // No indent keeps the answer on one line, as the protocol needs. Bytes that are not valid UTF-8,
  // for example in an object's name, are replaced, since dump would otherwise throw outside the
  // try block.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void UiDriver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  bool too_long = false;
  // A line is read only up to the limit (the rest is skipped), so a
  // command without an end cannot take the memory.
  while (!done_ && !engine_.quitRequested() && ReadBoundedLine(in, line, kMaxLineBytes, too_long)) {
    // Blank lines get no answer. An overlong line does, even when the part that was kept is blank.
    if (!too_long && line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // The kept part is exactly at the limit, which ReadCommand would accept; one more byte makes
    // it report the length error.
    if (too_long) line.resize(kMaxLineBytes + 1);
    // Flushed each time, as the other side may wait for the answer before it sends its next
    // command.
    out << Handle(line) << '\n' << std::flush;
  }
}

// For "Menu/Panel/Play" the root must be named "Menu", and "Panel/Play" is looked up below it. The
// active scene is searched before the persistent one.
GameObject* UiDriver::FindByPath(const std::string& path) const {
  auto slash = path.find('/');
  // Without a slash the position is npos, and substr then takes the whole path.
  std::string root_name = path.substr(0, slash);
  for (Scene* scene : {&engine_.scenes().activeScene(), &engine_.scenes().persistentScene()}) {
    for (const auto& root : scene->roots()) {
      if (root->name() != root_name) continue;
      if (slash == std::string::npos) return root.get();
      // A root with the right name but no such child does not end the search, because several
      // roots may share a name.
      if (GameObject* found = root->Find(path.substr(slash + 1))) return found;
    }
  }
  return nullptr;
}

// The whole text must match exactly, case included. A matching Text is preferred to a matching
// Label.
GameObject* UiDriver::FindByText(const std::string& text) const {
  for (Text* t : engine_.scenes().FindAll<Text>())
    if (t->text == text) return &t->gameObject();
  for (Label* l : engine_.scenes().FindAll<Label>())
    if (l->text() == text) return &l->gameObject();
  return nullptr;
}

// Puts each parent's name in front while walking up, which gives the form that FindByPath reads.
// Names need not be unique, so the path may lead back to another object.
std::string UiDriver::PathOf(const GameObject& object) {
  std::string path = object.name();
  for (const GameObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

GameObject* UiDriver::Target(const Json& request) const {
  // The path is tried first, and a wrong path is an error with no fallback to the text. This
  // matters for "type", where "text" holds what to enter and the path picks the object.
  if (request.contains("path")) {
    std::string path = String(request, "path");
    if (GameObject* o = FindByPath(path)) return o;
    throw DriverError{"no object at \"" + path + "\""};
  }
  if (request.contains("text")) {
    std::string text = String(request, "text");
    if (GameObject* o = FindByText(text)) return o;
    throw DriverError{"no visible text \"" + text + "\""};
  }
  throw DriverError{"give \"path\" or \"text\""};
}

// The lowest number not held down: with 0 and 2 down it gives 1. A tap can then run while a
// "touch" command holds other fingers.
int UiDriver::FreeFinger() const {
  int finger = 0;
  while (std::find(fingers_down_.begin(), fingers_down_.end(), finger) != fingers_down_.end())
    ++finger;
  return finger;
}

Json UiDriver::Tap(const Json& request) {
  GameObject* target = Target(request);
  // An object can be found while it is inactive, so this is tested before a touch is sent.
  if (!target->activeInHierarchy()) throw DriverError{"\"" + PathOf(*target) + "\" is not shown"};
  UiFrame frame = engine_.ui().FrameOf(*target);
  if (!frame.valid) throw DriverError{"\"" + PathOf(*target) + "\" is not on a canvas"};
  Vec2 point = frame.ScreenCenter();
  // The touch goes to a point on the screen and not to the target, so the answer names the first
  // object hit there. It differs from the target when something else lies in front.
  auto hits = engine_.ui().Raycast(point);
  // Named now: the tap may load another scene and take the object away.
  Json hit = hits.empty() ? Json(nullptr) : Json(PathOf(*hits.front().object));
  int finger = FreeFinger();
  engine_.input().TouchDown(finger, point);
  engine_.input().TouchUp(finger, point);
  // Frames run before the answer, so the engine can act on the tap before the next command is
  // read.
  engine_.RunFrames(2);
  // Turned back to a count from the top: on a screen 1080 high, an engine y of 1000 is reported as
  // 80.
  Json answer = {{"x", Rounded(point.x)}, {"y", Rounded(engine_.screen().height() - point.y)}};
  answer["hit"] = hit;
  return answer;
}

Json UiDriver::Touch(const Json& request) {
  int finger = static_cast<int>(WholeNumber(request, "finger", 0, kMaxFingers - 1));
  std::string phase = String(request, "phase");
  // Protocol coordinates count from the top-left, as a screenshot does; a
  // finger is on the screen.
  const double width = engine_.screen().width(), height = engine_.screen().height();
  // The engine counts y from the bottom, so on a screen 1080 high a y of 80 becomes 1000. All
  // phases need x and y, "up" included.
  Vec2 p{static_cast<float>(Number(request, "x", 0, width)),
         static_cast<float>(height - Number(request, "y", 0, height))};
  auto down = std::find(fingers_down_.begin(), fingers_down_.end(), finger);
  if (phase == "down") {
    if (down != fingers_down_.end()) throw DriverError{"finger " + std::to_string(finger) + " is already down"};
    // The list lets a second "down" and a stray "move" or "up" be refused, and keeps FreeFinger
    // off this number.
    fingers_down_.push_back(finger);
    engine_.input().TouchDown(finger, p);
  } else if (phase == "move") {
    if (down == fingers_down_.end()) throw DriverError{"finger " + std::to_string(finger) + " is not down"};
    engine_.input().TouchMove(finger, p);
  } else if (phase == "up") {
    if (down == fingers_down_.end()) throw DriverError{"finger " + std::to_string(finger) + " is not down"};
    fingers_down_.erase(down);
    engine_.input().TouchUp(finger, p);
  } else {
    throw DriverError{"\"phase\" is \"down\", \"move\" or \"up\""};
  }
  return Json::object();
}

Json UiDriver::Pointer(const Json& request) {
  // Protocol coordinates count from the top-left, as a screenshot does; the
  // pointer is on the screen.
  const double width = engine_.screen().width(), height = engine_.screen().height();
  const Vec2 p{static_cast<float>(Number(request, "x", 0, width)),
               static_cast<float>(height - Number(request, "y", 0, height))};
  // -1 stands for a request that only moves the pointer.
  int button = -1;
  bool down = false;
  if (request.contains("button")) {
    button = static_cast<int>(WholeNumber(request, "button", 0, 1));  // left or right
    const std::string action = String(request, "action");
    if (action != "down" && action != "up") throw DriverError{"\"action\" is \"down\" or \"up\""};
    down = action == "down";
  } else if (request.contains("action")) {
    throw DriverError{"\"action\" needs a \"button\""};
  }
  // Input is sent only after the whole request has been checked, so a refused one moves nothing.
  // The move comes first, so that the button acts at the new place.
  engine_.input().PointerMove(p);
  if (button >= 0) engine_.input().PointerButton(button, down);
  return Json::object();
}

Json UiDriver::Key(const Json& request) {
  std::string name = String(request, "key");
  auto key = KeyFromName(name);
  if (!key) throw DriverError{"unknown key \"" + name + "\""};
  // Without an "action" the key is pressed; "down" and "up" let a caller hold it across other
  // commands.
  std::string action = request.contains("action") ? String(request, "action") : "press";
  if (action == "press") engine_.input().PressKey(*key);
  else if (action == "down") engine_.input().KeyDown(*key);
  else if (action == "up") engine_.input().KeyUp(*key);
  else throw DriverError{"\"action\" is \"press\", \"down\" or \"up\""};
  return Json::object();
}

Json UiDriver::Type(const Json& request) {
  GameObject* target = Target(request);
  std::string text = String(request, "text");
  InputField* field = target->GetComponentInChildren<InputField>();
  if (!field) throw DriverError{"\"" + PathOf(*target) + "\" has no input field"};
  // The text is set on the field directly and not through touches or keys, so this handler has to
  // respect the flag itself.
  if (!field->interactable) throw DriverError{"\"" + PathOf(*target) + "\" does not take input"};
  field->SetText(text);
  return Json::object();
}

// Describes an object and, by recursion, everything below it. Children are passed false, so only
// the roots carry the "persistent" mark.
Json UiDriver::DumpObject(const GameObject& o, bool persistent) const {
  Json node;
  node["name"] = o.name();
  if (persistent) node["persistent"] = true;
  node["active"] = o.activeSelf();
  node["activeInHierarchy"] = o.activeInHierarchy();
  Json kinds = Json::array();
  // Some kinds write the same field, such as Text and Label or InputField and Slider; when an
  // object has both, the later component's value stays.
  for (const auto& c : o.components()) {
    // typeid on the dereferenced component gives its actual class and not the base class.
    kinds.push_back(ShortTypeName(typeid(*c)));
    if (auto* t = dynamic_cast<const Text*>(c.get())) node["text"] = t->text;
    if (auto* l = dynamic_cast<const Label*>(c.get())) node["text"] = l->text();
    if (auto* i = dynamic_cast<const Image*>(c.get())) {
      node["picture"] = i->sprite;
      // Left out for a full image, so a missing field means 1 or more.
      if (i->fillAmount() < 1) node["fillAmount"] = i->fillAmount();
    }
    if (auto* r = dynamic_cast<const RawImage*>(c.get()))
      node["picture"] = r->texture ? r->texture->name() : "";
    if (auto* b = dynamic_cast<const Button*>(c.get())) node["interactable"] = b->interactable;
    if (auto* t = dynamic_cast<const Toggle*>(c.get())) node["isOn"] = t->isOn();
    if (auto* f = dynamic_cast<const InputField*>(c.get())) node["value"] = f->text();
    if (auto* s = dynamic_cast<const Slider*>(c.get())) node["value"] = Rounded(s->value());
    if (auto* j = dynamic_cast<const Joystick*>(c.get()))
      node["direction"] = Json::array({Rounded(j->Horizontal()), Rounded(j->Vertical())});
  }
  node["components"] = kinds;
  // The position is in world space, while the rotation and scale below are local to the parent.
  node["position"] = Vec(o.transform().position());
  node["rotation"] = Vec(EulerDegrees(o.transform().localRotation()));
  node["scale"] = Vec(o.transform().localScale());
  UiFrame frame = engine_.ui().FrameOf(o);
  if (frame.valid) {
    Rect r = frame.ScreenRect();
    // The protocol gives the top edge, counted from the top: on a screen 1080 high, a y of 100 and
    // a height of 50 give 930.
    node["rect"] = Json::array({Rounded(r.x), Rounded(engine_.screen().height() - (r.y + r.height)),
                                Rounded(r.width), Rounded(r.height)});
  }
  Json children = Json::array();
  for (const auto& child : o.children()) children.push_back(DumpObject(*child, false));
  // Objects without children have no "children" field at all.
  if (!children.empty()) node["children"] = children;
  return node;
}

Json UiDriver::Dump(const Json&) {
  Json objects = Json::array();
  // Lists the active scene before the persistent one, in the order FindByPath searches them.
  for (const auto& root : engine_.scenes().activeScene().roots())
    objects.push_back(DumpObject(*root, false));
  for (const auto& root : engine_.scenes().persistentScene().roots())
    objects.push_back(DumpObject(*root, true));
  return Json{{"scene", engine_.scenes().activeSceneName()},
              {"screen", Json::array({engine_.screen().width(), engine_.screen().height()})},
              {"objects", objects}};
}

Json UiDriver::Prefs(const Json&) {
  Json values = Json::object();
  PreferenceStore& prefs = engine_.preferences();
  for (const std::string& key : prefs.Keys()) {
    // Tested before any value is read, so a secret shows only that it is set.
    if (prefs.IsSecret(key)) {
      values[key] = "<set>";
    } else if (auto i = prefs.FindInt(key)) {
      values[key] = *i;
    } else {
      // Whatever has no integer value is reported as text.
      values[key] = prefs.GetString(key);
    }
  }
  return Json{{"values", values}};
}

Json UiDriver::Log(const Json&) {
  Json lines = Json::array();
  for (const auto& [level, text] : log_) lines.push_back({{"level", level}, {"text", text}});
  // Cleared once copied, so each message is handed out a single time and the next call gives only
  // newer ones.
  log_.clear();
  return Json{{"lines", lines}};
}

}  // namespace platform
