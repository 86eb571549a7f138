// Notifier: an ordered list of handlers of one notification, each with an
// id to remove it by. Handlers run in the order they were added; a handler
// added or removed while the list runs takes effect from the next call, as
// with a copied list.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

namespace platform {

template <class Result, class... Args>
class NotifierOf {
 public:
  using Handler = std::function<Result(Args...)>;

  NotifierOf() = default;
  // A copy (a template copy of its owner) starts without handlers: they
  // belong to the object they were added to.
  NotifierOf(const NotifierOf&) {}
  NotifierOf& operator=(const NotifierOf&) { return *this; }

  int Add(Handler handler) {
    handlers_.push_back({next_id_, std::move(handler)});
    return next_id_++;
  }
  void Remove(int id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
  }
  size_t size() const { return handlers_.size(); }

  // Runs every handler in order; true unless one of them answered false
  // (for handlers that answer a question; none at all is a yes).
  bool InvokeAll(Args... args) const
    requires std::is_same_v<Result, bool>
  {
    std::vector<Entry> copy = handlers_;
    bool yes = true;
    for (const Entry& e : copy) yes = e.fn(args...) && yes;
    return yes;
  }
  void Invoke(Args... args) const {
    std::vector<Entry> copy = handlers_;
    for (const Entry& e : copy) e.fn(args...);
  }

 private:
  struct Entry {
    int id;
    Handler fn;
  };
  std::vector<Entry> handlers_;
  int next_id_ = 1;
};

template <class... Args>
using Notifier = NotifierOf<void, Args...>;

}  // namespace platform
