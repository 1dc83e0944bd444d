#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>
#include <string_view>
#include <utility>

namespace base::native {

// The identifier of an interface: our engine declarations carry `iid`, system interfaces
// are known to the compiler.
template <typename U>
const GUID& iid_of() {
  if constexpr (requires { U::iid; }) {
    return U::iid;
  } else {
    return __uuidof(U);
  }
}

// One counted COM reference. Copying adds a reference, destruction gives it up.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT: implicit on purpose
  // Takes a new reference to `p`.
  static ComPtr add_ref(T* p) {
    ComPtr out;
    out.ptr_ = p;
    if (p) p->AddRef();
    return out;
  }
  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.ptr_ = p;
    return out;
  }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(ptr_, nullptr)) p->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Out-parameter slot; gives up the current reference first.
  T** put() {
    reset();
    return &ptr_;
  }
  T* detach() { return std::exchange(ptr_, nullptr); }

  // QueryInterface for U (identified by U::iid). A success without an interface reads as
  // E_POINTER.
  template <typename U>
  HRESULT query(ComPtr<U>& out) const {
    if (!ptr_) return E_POINTER;
    HRESULT hr = ptr_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(out.put()));
    if (SUCCEEDED(hr) && !out) return E_POINTER;
    return hr;
  }

 private:
  T* ptr_ = nullptr;
};

// A string handed out by the engine, freed with CoTaskMemFree.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(ptr_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(ptr_, nullptr));
    return &ptr_;
  }
  LPCWSTR get() const { return ptr_; }
  // UTF-8 with every unpaired surrogate replaced by U+FFFD; a null string is empty text.
  std::string utf8() const;

 private:
  LPWSTR ptr_ = nullptr;
};

// A NUL-terminated UTF-16 copy of UTF-8 text; empty text stays an empty string.
std::wstring to_wide(std::string_view text);
std::string from_wide(const wchar_t* text);

}  // namespace base::native
