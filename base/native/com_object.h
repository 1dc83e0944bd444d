#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "base/native/com_ptr.h"

namespace base::native {

// Base of the host's own COM objects: an atomic reference count starting at 1 and a
// QueryInterface that answers IUnknown and each listed interface (by its `iid`).
template <typename Derived, typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, First::iid)) {
      *out = static_cast<First*>(this);
    } else {
      ((!*out && IsEqualIID(riid, Rest::iid) ? (*out = static_cast<Rest*>(this)) : nullptr), ...);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG left = --refs_;
    if (left == 0) std::unique_ptr<Derived> destroy(static_cast<Derived*>(this));
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// Makes a COM object; the returned pointer owns its first reference.
template <typename T, typename... Args>
ComPtr<T> make_com(Args&&... args) {
  return ComPtr<T>::adopt(std::make_unique<T>(std::forward<Args>(args)...).release());
}

template <typename M>
struct InvokeTraits;
template <typename C, typename... A>
struct InvokeTraits<HRESULT (STDMETHODCALLTYPE C::*)(A...)> {
  using Function = std::move_only_function<HRESULT(A...)>;
  template <typename Iface>
  class Handler final : public ComObject<Handler<Iface>, Iface> {
   public:
    explicit Handler(Function fn) : fn_(std::move(fn)) {}
    // Nothing may unwind into the engine: a failure inside the body answers E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE Invoke(A... args) noexcept override {
      try {
        return fn_ ? fn_(args...) : S_OK;
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    Function fn_;
  };
};

// One handler object implementing the engine interface `Iface` (which has one Invoke) with a
// callable of Invoke's signature.
template <typename Iface, typename Fn>
ComPtr<Iface> make_handler(Fn&& fn) {
  using Traits = InvokeTraits<decltype(&Iface::Invoke)>;
  using H = typename Traits::template Handler<Iface>;
  return ComPtr<Iface>::adopt(
      std::make_unique<H>(typename Traits::Function(std::forward<Fn>(fn))).release());
}

}  // namespace base::native
