#pragma once
// One value per type for the life of the application. Commands and handlers find shared
// objects by type; placing a second value of a type keeps the first.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class ManagedState {
 public:
  // Places `value` unless a value of type T is already there; answers whether it was placed.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    auto [it, placed] = values_.try_emplace(std::type_index(typeid(T)));
    if (placed) it->second = std::make_shared<T>(std::move(value));
    return placed;
  }

  // Constructs the value in place (for types that hold a mutex or an atomic); same rule.
  template <class T, class... Args>
  bool emplace(Args&&... args) {
    std::lock_guard lock(mutex_);
    auto [it, placed] = values_.try_emplace(std::type_index(typeid(T)));
    if (placed) it->second = std::make_shared<T>(std::forward<Args>(args)...);
    return placed;
  }

  // The value of type T, or null when none was placed. Values are never removed, so the pointer
  // stays valid for the life of this registry.
  template <class T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
