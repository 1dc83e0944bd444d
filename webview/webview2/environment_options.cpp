/*
 * Supplies the settings object that is handed over when a WebView2 environment is created. The
 * caller's values are moved into one COM object that answers all eight options interfaces from a
 * single shared record, so a value written through one interface is what a later read returns.
 * Getters go through two helpers that refuse a null output pointer, and text setters go through
 * one that keeps exceptions inside the object. Custom scheme registration is the exception: reads
 * report an empty list and writes are refused.
 */
#include "webview/webview2/environment_options.h"

#include "base/native/com_object.h"

namespace webview::webview2 {

using base::native::ComObject;
using base::native::ComPtr;
using base::native::make_com;
namespace {

// Hands out a copy that the receiver owns and must free with CoTaskMemFree, the COM rule for
// returned strings. On failure `out` is left untouched.
HRESULT give_text(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // One extra unit is allocated for the terminator, and the size is in bytes: "en-US" has 5 units,
  // so 6 * 2 = 12 bytes are requested.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  // std::wstring::copy writes no terminator, so it is added separately below.
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

// T is deduced from the output pointer, which lets one helper serve both flags and numbers: a bool
// becomes a BOOL of exactly 1 or 0, and an int passes through as it is.
template <typename T, typename V>
HRESULT give(const V& value, T* out) {
  if (!out) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, abi::ICoreWebView2EnvironmentOptions,
                       abi::ICoreWebView2EnvironmentOptions2, abi::ICoreWebView2EnvironmentOptions3,
                       abi::ICoreWebView2EnvironmentOptions4, abi::ICoreWebView2EnvironmentOptions5,
                       abi::ICoreWebView2EnvironmentOptions6, abi::ICoreWebView2EnvironmentOptions7,
                       abi::ICoreWebView2EnvironmentOptions8> {
 public:
  // Taken by value and moved, so the object keeps its own strings and does not depend on the
  // caller's record staying alive.
  explicit EnvironmentOptions(EnvironmentOptionValues values) : v_(std::move(values)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) noexcept override {
    return give_text(v_.additional_browser_arguments, out);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) noexcept override {
    return set_text(v_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) noexcept override {
    return give_text(v_.language, out);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) noexcept override {
    return set_text(v_.language, value);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) noexcept override {
    return give_text(v_.target_compatible_browser_version, out);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) noexcept override {
    return set_text(v_.target_compatible_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE
  get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* out) noexcept override {
    return give(v_.allow_single_sign_on, out);
  }
  HRESULT STDMETHODCALLTYPE
  put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) noexcept override {
    // Stored as a bool, so any nonzero BOOL counts as true: writing 5 here makes the getter return
    // 1.
    v_.allow_single_sign_on = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* out) noexcept override {
    return give(v_.exclusive_user_data_folder_access, out);
  }
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) noexcept override {
    v_.exclusive_user_data_folder_access = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* out) noexcept override {
    return give(v_.custom_crash_reporting, out);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) noexcept override {
    v_.custom_crash_reporting = value;
    return S_OK;
  }
  // No custom scheme registrations.
  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, IUnknown*** registrations) noexcept override {
    // Both pointers are checked before either is written, so a rejected call changes neither
    // output.
    if (!count || !registrations) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, IUnknown**) noexcept override {
    // Refused rather than silently accepted, because the getter above would go on reporting an
    // empty list.
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* out) noexcept override {
    return give(v_.enable_tracking_prevention, out);
  }
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) noexcept override {
    v_.enable_tracking_prevention = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* out) noexcept override {
    return give(v_.browser_extensions_enabled, out);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) noexcept override {
    v_.browser_extensions_enabled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(int* out) noexcept override {
    return give(v_.channel_search_kind, out);
  }
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(int value) noexcept override {
    // Numbers are stored without a range check, so the reader gets back exactly what was written.
    v_.channel_search_kind = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(int* out) noexcept override {
    return give(v_.release_channels, out);
  }
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(int value) noexcept override {
    v_.release_channels = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(int* out) noexcept override {
    return give(v_.scroll_bar_style, out);
  }
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(int value) noexcept override {
    v_.scroll_bar_style = value;
    return S_OK;
  }

 private:
  // A null pointer is stored as an empty string, since building a std::wstring from null is
  // undefined.
  static HRESULT set_text(std::wstring& field, LPCWSTR value) noexcept {
    try {
      field = value ? value : L"";
      return S_OK;
    } catch (...) {
      // The assignment may allocate and throw. The setters are noexcept, so an exception that got
      // out would end the process; it becomes an error code instead.
      return E_OUTOFMEMORY;
    }
  }
  EnvironmentOptionValues v_;
};

}  // namespace

// The result is the base options interface; the later ones are reached from it through
// QueryInterface.
ComPtr<abi::ICoreWebView2EnvironmentOptions> make_environment_options(
    EnvironmentOptionValues values) {
  auto options = make_com<EnvironmentOptions>(std::move(values));
  // detach gives up the reference and adopt takes it over, so ownership moves to the returned
  // pointer without being counted twice or released early.
  return ComPtr<abi::ICoreWebView2EnvironmentOptions>::adopt(
      static_cast<abi::ICoreWebView2EnvironmentOptions*>(options.detach()));
}

}  // namespace webview::webview2
