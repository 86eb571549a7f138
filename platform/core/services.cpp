/*
 * Finds engine services by type in a flat list, where adding a type again replaces its entry, so a
 * type has one entry at most.
 */
#include "platform/core/services.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void Services::Add(std::type_index type, void* context, void* (*get)(void*)) {
  for (Entry& e : entries_) {
    if (e.type == type) {
      e.context = context;
      e.get = get;
      return;
    }
  }
  entries_.push_back({type, context, get});
}

const Services::Entry* Services::Lookup(std::type_index type) const {
  for (const Entry& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

void* Services::Find(const std::type_info& type) const {
  if (const Entry* e = Lookup(type)) return e->get(e->context);
  std::fprintf(stderr, "No engine service of type %s is provided\n", type.name());
  // Stopping here lets Get dereference the result without testing for a missing entry.
  std::abort();
}

}  // namespace platform
