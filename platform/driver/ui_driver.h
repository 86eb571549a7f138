// UiDriver: drives the app the way a person at the screen would, for tests
// and for anyone testing the app. It reads one JSON command per line and
// answers one JSON line each; see docs/ui-driver.md for the protocol. Taps
// go through real touch input and the UI ray cast, never by calling a
// handler. Other layers add their own commands with AddCommand.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class Engine;
class GameObject;

class UiDriver {
 public:
  using Json = nlohmann::ordered_json;
  // Gets the request; returns the answer's data (without "ok"), or throws
  // DriverError for an answer with "ok": false.
  using Command = std::function<Json(const Json& request)>;

  explicit UiDriver(Engine& engine);
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  void AddCommand(std::string name, Command command);
  // One command line in, one answer line out (without the newline).
  std::string Handle(const std::string& line);
  // Reads commands until "quit", the end of input or the app quitting.
  void Run(std::istream& in, std::ostream& out);
  bool done() const { return done_; }

  // Helpers for commands: the object at a path of names from a root of the
  // active scene or of the persistent objects; the path of an object.
  GameObject* FindByPath(const std::string& path) const;
  GameObject* FindByText(const std::string& text) const;
  static std::string PathOf(const GameObject& object);

 private:
  Json Tap(const Json& request);
  Json Touch(const Json& request);
  Json Key(const Json& request);
  Json Type(const Json& request);
  Json Dump(const Json& request);
  Json Prefs(const Json& request);
  Json Log(const Json& request);
  Json DumpObject(const GameObject& object, bool persistent) const;
  GameObject* Target(const Json& request) const;
  int FreeFinger() const;

  Engine& engine_;
  std::map<std::string, Command> commands_;
  std::vector<std::pair<std::string, std::string>> log_;  // level, text
  int log_subscription_ = 0;
  std::vector<int> fingers_down_;
  bool done_ = false;
};

// Thrown by commands for an answer with "ok": false.
struct DriverError {
  std::string message;
};

}  // namespace platform
