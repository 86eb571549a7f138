// Logger: the platform log at three levels, with subscribers (the on-screen
// console subscribes) and an optional standard-error sink. A fourth, debug
// level carries libraries' chatter about inputs that still work; it is
// dropped unless debug logging is on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogType { Log, Warning, Error, Assert, Exception, Debug };

const char* LogTypeName(LogType type);

// A text from outside for a log line: as it is when short, else its first
// `max_bytes` (cut before a partial UTF-8 character) and its full size, so
// one large answer cannot fill the log and the memory behind it.
std::string LogExcerpt(std::string_view text, size_t max_bytes = 4096);

class Logger {
 public:
  using Subscriber = std::function<void(const std::string& message, const std::string& stack_trace,
                                        LogType type)>;

  void Debug(std::string_view message) { Write(LogType::Debug, message); }
  void Info(std::string_view message) { Write(LogType::Log, message); }
  void Warning(std::string_view message) { Write(LogType::Warning, message); }
  void Error(std::string_view message) { Write(LogType::Error, message); }
  void Exception(std::string_view message, std::string_view stack_trace = {}) {
    Write(LogType::Exception, message, stack_trace);
  }
  void Write(LogType type, std::string_view message, std::string_view stack_trace = {});

  // Returns an id for Unsubscribe. Subscribers may unsubscribe while called.
  int Subscribe(Subscriber subscriber);
  void Unsubscribe(int id);

  void set_stderr_enabled(bool enabled) { stderr_enabled_ = enabled; }
  void set_debug_enabled(bool enabled) { debug_enabled_ = enabled; }
  bool debugEnabled() const { return debug_enabled_; }

 private:
  struct Entry {
    int id;
    Subscriber fn;
  };
  std::vector<Entry> subscribers_;
  int next_id_ = 1;
  bool stderr_enabled_ = true;
  bool debug_enabled_ = false;
};

}  // namespace platform
