#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

namespace platform {

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Log: return "info";
    case LogType::Warning: return "warning";
    case LogType::Error: return "error";
    case LogType::Assert: return "assert";
    case LogType::Exception: return "exception";
    case LogType::Debug: return "debug";
  }
  return "info";
}

void Logger::Write(LogType type, std::string_view message, std::string_view stack_trace) {
  if (type == LogType::Debug && !debug_enabled_) return;
  std::string text(message);
  std::string trace(stack_trace);
  if (stderr_enabled_) {
    std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), text.c_str());
    if (!trace.empty()) std::fprintf(stderr, "%s\n", trace.c_str());
  }
  // Copy so that a subscriber may (un)subscribe from inside its call.
  std::vector<Entry> current = subscribers_;
  for (const Entry& e : current) {
    bool still_there = std::any_of(subscribers_.begin(), subscribers_.end(),
                                   [&](const Entry& s) { return s.id == e.id; });
    if (still_there) e.fn(text, trace, type);
  }
}

int Logger::Subscribe(Subscriber subscriber) {
  int id = next_id_++;
  subscribers_.push_back({id, std::move(subscriber)});
  return id;
}

void Logger::Unsubscribe(int id) {
  std::erase_if(subscribers_, [id](const Entry& e) { return e.id == id; });
}

}  // namespace platform
