// UiDriver: drives the app the way a person at the screen would, for tests
// and for anyone testing the app. It reads one JSON command per line and
// answers one JSON line each; see docs/ui-driver.md for the protocol. Taps
// go through real touch input and the UI ray cast, never by calling a
// handler. Other layers add their own commands with AddCommand.
#pragma once

#include <cstdint>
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

  // Bounds of what the driver can honour; a command outside them gets an
  // error answer.
  static constexpr size_t kMaxLineBytes = 64 << 10;
  static constexpr double kMaxWaitSeconds = 3600;
  static constexpr int64_t kMaxFrames = 100000;
  static constexpr int64_t kMaxFingers = 10;

  void AddCommand(std::string name, Command command);
  // For commands: the number `name` of the request, finite and within
  // [min, max] (WholeNumber: also without a fraction); throw DriverError
  // otherwise.
  static double Number(const Json& request, const char* name, double min, double max);
  static int64_t WholeNumber(const Json& request, const char* name, int64_t min, int64_t max);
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
  static Json ReadCommand(const std::string& line, std::string& error);
  Json Tap(const Json& request);
  Json Touch(const Json& request);
  Json Key(const Json& request);
  Json Pointer(const Json& request);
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
