// Logger: the platform log at three levels, with subscribers (the on-screen
// console subscribes) and an optional standard-error sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogType { Log, Warning, Error, Assert, Exception };

const char* LogTypeName(LogType type);

class Logger {
 public:
  using Subscriber = std::function<void(const std::string& message, const std::string& stack_trace,
                                        LogType type)>;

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

 private:
  struct Entry {
    int id;
    Subscriber fn;
  };
  std::vector<Entry> subscribers_;
  int next_id_ = 1;
  bool stderr_enabled_ = true;
};

}  // namespace platform
