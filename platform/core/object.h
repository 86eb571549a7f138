// Object: the base of everything that can be referenced weakly (scene objects
// and components). WeakRef<T> reads as absent once its target is gone.
//
// While a template is being instantiated, weak references copied into the
// clone are collected so that references into the template's own tree can be
// re-pointed at the clone's objects afterwards (see CloneScope).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace platform {

class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  // A copy is a new object with a life of its own.
  Object(const Object&) : life_(std::make_shared<char>(0)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  std::weak_ptr<char> life() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

class WeakRefBase;

// Collects the weak references copied while a tree is cloned, and the mapping
// from original objects to their copies.
class CloneScope {
 public:
  CloneScope();
  ~CloneScope();
  CloneScope(const CloneScope&) = delete;
  CloneScope& operator=(const CloneScope&) = delete;

  static CloneScope* Current();
  void Map(const Object* original, Object* copy) { copies_[original] = copy; }
  void Track(WeakRefBase* ref) { refs_.insert(ref); }
  void Untrack(WeakRefBase* ref) { refs_.erase(ref); }
  // Re-points every collected reference whose target was copied.
  void RemapReferences();

 private:
  CloneScope* previous_;
  std::unordered_map<const Object*, Object*> copies_;
  std::unordered_set<WeakRefBase*> refs_;
};

class WeakRefBase {
 public:
  WeakRefBase() = default;
  explicit WeakRefBase(Object* target) { Reset(target); }
  WeakRefBase(const WeakRefBase& other) : target_(other.target_), life_(other.life_) {
    if (auto* scope = CloneScope::Current()) scope->Track(this);
  }
  WeakRefBase& operator=(const WeakRefBase& other) {
    target_ = other.target_;
    life_ = other.life_;
    return *this;
  }
  ~WeakRefBase() {
    if (auto* scope = CloneScope::Current()) scope->Untrack(this);
  }

  Object* object() const { return life_.expired() ? nullptr : target_; }
  void Reset(Object* target = nullptr) {
    target_ = target;
    life_ = target ? target->life() : std::weak_ptr<char>();
  }

 private:
  Object* target_ = nullptr;
  std::weak_ptr<char> life_;
};

template <class T>
class WeakRef : public WeakRefBase {
 public:
  WeakRef() = default;
  WeakRef(T* target) : WeakRefBase(AsObject(target)) {}  // NOLINT: implicit by design
  template <class U>
  WeakRef(const WeakRef<U>& other) : WeakRefBase(AsObject(static_cast<T*>(other.get()))) {}

  T* get() const { return static_cast<T*>(object()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* other) const { return get() == other; }

 private:
  static Object* AsObject(T* p) { return p; }
};

// A weak reference to an interface that an object implements — typically a
// hook that a lower folder declares and a component of a higher folder
// fills. It reads as absent once the object is gone.
template <class I>
class WeakInterface {
 public:
  WeakInterface() = default;
  template <class T>
  WeakInterface(T* target)  // NOLINT: implicit by design
      : object_(static_cast<Object*>(target)), interface_(target) {}

  I* get() const { return object_.object() ? interface_ : nullptr; }
  I* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  WeakRefBase object_;
  I* interface_ = nullptr;
};

}  // namespace platform
