#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "base/native/com_ptr.h"

namespace webview::webview2 {

using base::native::ComPtr;

// References of the engine's objects belong to the apartment of the user-interface thread
// that received them; releasing one on another thread is undefined for the engine. What
// another thread lets go of waits in that thread's release queue until the thread itself
// releases it.

// Lets the calling user-interface thread take releases from other threads: a message-only
// window of the thread is woken for each one. Idempotent.
void prepare_thread_for_releases();

// Releases `reference` on the thread `owner`: at once when called there; otherwise it joins
// that thread's queue and the thread is woken to empty it. A thread that cannot be woken (its
// window is gone) empties the queue the next time it runs a posted task or prepares for
// releases; a reference whose thread has ended is never released, rather than released in the
// wrong apartment.
void release_on_thread(DWORD owner, ComPtr<IUnknown> reference);

// Releases everything other threads left for the calling thread.
void release_pending_references();

// One counted reference that is released on its owner thread however the holder ends: dropped
// on a worker, moved into a task that is never run, or destroyed with a task that could not be
// posted. Its methods may be called only on the owner thread.
template <typename T>
class UiThreadRef {
 public:
  UiThreadRef() = default;
  UiThreadRef(ComPtr<T> reference, DWORD owner) : reference_(std::move(reference)), owner_(owner) {}
  UiThreadRef(UiThreadRef&& other) noexcept
      : reference_(std::move(other.reference_)), owner_(other.owner_) {}
  UiThreadRef& operator=(UiThreadRef&& other) noexcept {
    if (this != &other) {
      reset();
      reference_ = std::move(other.reference_);
      owner_ = other.owner_;
    }
    return *this;
  }
  UiThreadRef(const UiThreadRef&) = delete;
  UiThreadRef& operator=(const UiThreadRef&) = delete;
  ~UiThreadRef() { reset(); }

  void reset() {
    if (T* held = reference_.detach()) {
      release_on_thread(owner_, ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(held)));
    }
  }
  T* get() const { return reference_.get(); }
  T* operator->() const { return reference_.get(); }
  explicit operator bool() const { return static_cast<bool>(reference_); }

 private:
  ComPtr<T> reference_;
  DWORD owner_ = 0;
};

}  // namespace webview::webview2
