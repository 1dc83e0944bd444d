/*
 * Gives window, menu, icon, accelerator and bitmap handles one owner that can be moved but not
 * copied, with the release function fixed in each alias's type so that an object holds nothing but
 * the handle.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace hostkit::win32 {

// Owns one user-interface or drawing handle and gives it back with `Free` once.
template <typename Handle, auto Free>
class UniqueNative {
 public:
  UniqueNative() = default;
  explicit UniqueNative(Handle handle) : handle_(handle) {}
  UniqueNative(UniqueNative&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  // The source is emptied before reset() runs, so moving an object onto itself keeps the handle
  // instead of freeing it.
  UniqueNative& operator=(UniqueNative&& other) noexcept {
    reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueNative(const UniqueNative&) = delete;
  UniqueNative& operator=(const UniqueNative&) = delete;
  ~UniqueNative() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Gives up ownership without freeing: the caller has to release the handle from here on.
  Handle release() { return std::exchange(handle_, nullptr); }
  // Must not be passed the handle already owned, as that one is freed before the new value is
  // stored.
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

using UniqueWindow = UniqueNative<HWND, &::DestroyWindow>;
using UniqueMenu = UniqueNative<HMENU, &::DestroyMenu>;
using UniqueIcon = UniqueNative<HICON, &::DestroyIcon>;
using UniqueAccelerators = UniqueNative<HACCEL, &::DestroyAcceleratorTable>;
inline BOOL delete_bitmap(HBITMAP bitmap) {
  return ::DeleteObject(bitmap);
}
using UniqueBitmap = UniqueNative<HBITMAP, &delete_bitmap>;

}  // namespace hostkit::win32
