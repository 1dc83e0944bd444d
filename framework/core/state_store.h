#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "base/fatal.h"

namespace hostkit {

// Managed state keyed by type. A second registration of a type is refused; looking up a type
// that was never registered is a fatal error.
class StateStore {
 public:
  // False, and nothing changes, when a value of this type is already managed.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <typename T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // Drops every value (the application is being released).
  void clear() {
    std::unordered_map<std::type_index, std::shared_ptr<void>> values;
    {
      std::lock_guard lock(mutex_);
      values.swap(values_);
    }
  }

  template <typename T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    base::fatal(missing_state_text(typeid(T).name()));
  }

 private:
  static std::string missing_state_text(const char* type_name);
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace hostkit
