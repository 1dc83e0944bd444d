#pragma once

// Control surface of the fake web engine runtime. Tests reach it through `fake_api()`, which
// the fake loader library exports beside the two loader functions; everything here runs on
// the test's user-interface thread.
#include <windows.h>

#include <cstddef>

namespace webview::abi {
struct ICoreWebView2Environment;
struct ICoreWebView2;
struct ICoreWebView2Controller;
}  // namespace webview::abi

extern "C" {

// How a held or immediate creation completes.
enum FakeCreationMode {
  FAKE_CREATE_COMPLETE = 0,  // completion posted to the caller's message queue
  FAKE_CREATE_HOLD = 1,      // kept until complete_held
  FAKE_CREATE_DROP = 2,      // the handler is released without ever being called
};

struct FakeHeader {
  const wchar_t* name;
  const wchar_t* value;
};

// What the host set on a resource request's event arguments.
struct FakeResponseInfo {
  int has_response;
  int status;
  wchar_t reason[64];
  wchar_t headers[1024];
  unsigned char content[4096];
  int content_length;  // -1: no content stream
  int deferral_taken;
  int deferral_completed;
};

// A cookie the fake cookie manager lists. fail_getter names a getter that fails for it
// ("get_Path", ...), or is null.
struct FakeCookieSpec {
  const wchar_t* name;
  const wchar_t* value;
  const wchar_t* domain;
  const wchar_t* path;
  double expires;
  int is_session;
  int http_only;
  int secure;
  int same_site;
  const char* fail_getter;
};

enum FakeCookieListing {
  FAKE_COOKIES_LIST = 0,       // completes with the configured cookies
  FAKE_COOKIES_NULL_LIST = 1,  // completes successfully without a list
  FAKE_COOKIES_DROP = 2,       // releases the handler uncalled
  FAKE_COOKIES_HOLD = 3,       // kept until complete_held("cookies")
};

struct FakeApi {
  void (*reset)();
  // The calls the host made, one per line, in order.
  size_t (*call_log)(char* buffer, size_t capacity);
  void (*clear_log)();
  // Withholds a later interface version, e.g. "Environment10", "Settings9", "WebView2_13".
  void (*withhold)(const char* name);
  // Makes the named call ("Controller.put_Bounds") answer `hr` from now on.
  void (*fail)(const char* call, HRESULT hr);
  void (*set_version)(const wchar_t* version, HRESULT hr);
  // which: "environment", "controller" or "cookies" (complete_held only). code: the completion's
  // error code; null_object: complete without an object.
  void (*set_creation)(const char* which, int mode, HRESULT code, int null_object);
  // Invokes the held completion now; answers what the host's handler returned.
  HRESULT (*complete_held)(const char* which);
  // Live fake objects of a kind ("Controller", "Environment", "WebView").
  int (*live)(const char* kind);
  // The kinds of fake objects ("Deferral", "ResourceRequestedArgs", ...) of which a reference
  // was released on a thread other than the one that made the object, one a line, since reset.
  size_t (*foreign_releases)(char* buffer, size_t capacity);
  // The most recent objects (new references), or null.
  webview::abi::ICoreWebView2Environment* (*environment)();
  webview::abi::ICoreWebView2Controller* (*controller)();
  webview::abi::ICoreWebView2* (*webview)();
  // A fresh environment as the loader would create it (new reference).
  webview::abi::ICoreWebView2Environment* (*new_environment)();
  // Text options the host gave the environment creation ("AdditionalBrowserArguments",
  // "Language", "UserDataFolder", "ScrollBarStyle", "AreBrowserExtensionsEnabled", ...).
  size_t (*environment_option)(const char* name, wchar_t* buffer, size_t capacity);

  // Events on the most recent web view. Each answers what the host's handler returned.
  HRESULT (*raise_navigation_starting)(const wchar_t* uri, int* cancel_written);
  HRESULT(*raise_simple)
  (const char* event);  // "ContentLoading", "NavigationCompleted",
                        // "DocumentTitleChanged", "WindowCloseRequested"
  void (*set_source)(const wchar_t* source);
  void (*set_title)(const wchar_t* title);
  // Web message: as_string 0 makes TryGetWebMessageAsString fail.
  HRESULT (*raise_web_message)(const wchar_t* source, const wchar_t* message, int as_string);
  // Resource request with a body served in reads of at most `chunk` bytes (0: no content).
  HRESULT(*raise_resource_request)
  (const wchar_t* method, const wchar_t* uri, const FakeHeader* headers, int header_count,
   const unsigned char* body, int body_length);
  void (*last_response)(FakeResponseInfo* info);
  // The sizes the body reads returned, in order; answers their count.
  int (*body_reads)(int* sizes, int capacity);
  // New-window request; features: has_position, left, top, has_size, width, height;
  // features_fail makes get_WindowFeatures fail.
  HRESULT(*raise_new_window)
  (const wchar_t* uri, int has_position, UINT32 left, UINT32 top, int has_size, UINT32 width,
   UINT32 height, int features_fail);
  // What was written on the last new-window arguments: -1 for never written.
  void (*new_window_state)(int* handled, int* new_window_set, int* deferral_completed);
  HRESULT (*raise_download_starting)(const wchar_t* uri, const wchar_t* proposed_path);
  // What was written on the last download: cancel/handled (-1 unwritten) and the path.
  void (*download_state)(int* cancel, int* handled, wchar_t* path, size_t capacity);
  // StateChanged on the last download: 0 in progress, 1 interrupted, 2 completed.
  HRESULT (*raise_download_state)(int state, const wchar_t* uri, const wchar_t* result_path);
  HRESULT (*raise_permission)(int kind, int* state_written);
  // Completes the pending asynchronous calls (document scripts, scripts, cookies) now, in
  // order; document-script completions use this code.
  void (*set_script_completion)(HRESULT code);
  void (*set_cookies)(const FakeCookieSpec* cookies, int count);
  // How GetCookies completes, and with which code.
  void (*set_cookie_listing)(int mode, HRESULT code);
};

__declspec(dllexport) const FakeApi* fake_api();
}
