#pragma once

#include <glib-object.h>

#include <utility>

#include "base/native/unique_native.h"

namespace base::native {

// Owns one reference of a GObject and drops it once.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own to an object someone else owns.
  static GObjectPtr retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectPtr& operator=(const GObjectPtr& other) {
    if (this != &other) *this = retain(other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(T* object = nullptr) {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = object;
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// The GLib values that are not objects, each with its own release function.
using GCharPtr = UniqueNative<gchar*, &g_free>;
using GErrorPtr = UniqueNative<GError*, &g_error_free>;
using GBytesPtr = UniqueNative<GBytes*, &g_bytes_unref>;
using GMainLoopPtr = UniqueNative<GMainLoop*, &g_main_loop_unref>;

}  // namespace base::native
