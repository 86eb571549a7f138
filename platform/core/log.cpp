/*
 * Formats each message for standard error and then hands it to the subscribers, in the order they
 * subscribed, on the calling thread. No lock is taken here, so callers on several threads must
 * take turns.
 */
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

std::string LogExcerpt(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // `text[cut]` is the first byte left out, so the cut is sound once that byte starts a character.
  // With a limit of 4, "abc€" (6 bytes) backs off from 4 to 3 and gives "abc... (6 bytes in all)";
  // the note comes on top of the limit.
  size_t cut = max_bytes;
  // Back off continuation bytes (10xxxxxx) to the start of their character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) +
         " bytes in all)";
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
    // Checked again before each call, since an earlier subscriber may have removed this one. One
    // added during the loop first hears the next message.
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
