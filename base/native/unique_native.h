#pragma once

#include <utility>

namespace base::native {

// Owns one native handle and gives it back with `Free` exactly once: on reset, on assignment
// and at the end of its life. `Empty` is the value that holds nothing (null for pointers and
// handles, -1 for file descriptors). This is the one shape of every owned native handle in the
// tree; the platform folders only name their handle types and release functions.
template <typename Handle, auto Free, auto Empty = nullptr>
class UniqueNative {
 public:
  UniqueNative() = default;
  explicit UniqueNative(Handle handle) : handle_(handle) {}
  UniqueNative(UniqueNative&& other) noexcept : handle_(other.release()) {}
  UniqueNative& operator=(UniqueNative&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueNative(const UniqueNative&) = delete;
  UniqueNative& operator=(const UniqueNative&) = delete;
  ~UniqueNative() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle(Empty); }
  // Hands the handle to the caller, who releases it from now on.
  Handle release() { return std::exchange(handle_, Handle(Empty)); }
  void reset(Handle handle = Handle(Empty)) {
    const Handle old = std::exchange(handle_, handle);
    if (old != Handle(Empty)) Free(old);
  }

 private:
  Handle handle_ = Handle(Empty);
};

}  // namespace base::native
