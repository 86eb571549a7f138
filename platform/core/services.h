// Services: the engine's services by type, for the code below the engine
// that needs one — a canvas joining the UI system, a collider the physics
// world, the renderer drawing the GUI. The engine (platform/engine) composes
// the services and provides each here when it is made; code above the
// engine uses its named accessors instead (engine.ui(), engine.web()).
//
//   core().service<UiSystem>().AddCanvas(this);
//
// Asking for a service that nothing provides is a programming error: it
// stops the program with the service's name.
#pragma once

#include <typeindex>
#include <typeinfo>
#include <vector>

namespace platform {

class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // A service that lives as long as its provider.
  template <class S>
  void Provide(S& service) {
    Add(typeid(S), &service, [](void* context) { return context; });
  }
  // A service made on first use, or one that can be replaced: `get` is asked
  // on every lookup, with `context`.
  template <class S>
  void ProvideOnDemand(void* context, void* (*get)(void* context)) {
    Add(typeid(S), context, get);
  }

  template <class S>
  S& Get() const {
    return *static_cast<S*>(Find(typeid(S)));
  }
  template <class S>
  bool Has() const {
    return Lookup(typeid(S)) != nullptr;
  }

 private:
  struct Entry {
    std::type_index type;
    void* context;
    void* (*get)(void* context);
  };
  void Add(std::type_index type, void* context, void* (*get)(void*));
  const Entry* Lookup(std::type_index type) const;
  void* Find(const std::type_info& type) const;

  std::vector<Entry> entries_;
};

}  // namespace platform
