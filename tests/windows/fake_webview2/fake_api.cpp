/*
 * Stands in for the WebView2 loader so that tests can run a host without a real runtime. The host
 * calls the two loader exports, while the test calls fake_api to get a table of functions that set
 * up behaviour, raise events and read back what happened. Both sides meet in the shared state()
 * and world() objects: settings made through the table steer later loader calls, and those calls
 * leave logs and captured options for the test to read. Call reset between tests, since these
 * settings otherwise carry over.
 */
#include "tests/windows/fake_webview2/fake_api.h"

#include <fmt/format.h>

#include <cstring>

#include "tests/windows/fake_webview2/fake_events.h"
#include "tests/windows/fake_webview2/fake_objects.h"

using namespace fake_webview2;

namespace {

// Copies a string returned by a COM getter and frees the original, so the caller must not use the
// pointer again. Null becomes an empty string, and CoTaskMemFree accepts null.
std::wstring take(LPWSTR text) {
  std::wstring out = text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

// Reads every option the host set on its environment-options object.
void read_environment_options(ICoreWebView2EnvironmentOptions* options) {
  auto& o = world().environment_options;
  // Clearing first keeps options from an earlier creation out of this one. An option is stored
  // only if its getter succeeds, so a missing key means it could not be read, not that it was
  // empty.
  o.clear();
  if (!options) return;
  LPWSTR text = nullptr;
  if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text))) {
    o["AdditionalBrowserArguments"] = take(text);
  }
  if (SUCCEEDED(options->get_Language(&text))) o["Language"] = take(text);
  if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text))) {
    o["TargetCompatibleBrowserVersion"] = take(text);
  }
  BOOL flag = FALSE;
  int value = 0;
  // The numbered option interfaces are queried one by one, and each may be absent. A null result
  // simply leaves its keys out of the map.
  auto o6 = query_published<ICoreWebView2EnvironmentOptions6>(options,
                                                              "ICoreWebView2EnvironmentOptions6");
  if (o6 && SUCCEEDED(o6->get_AreBrowserExtensionsEnabled(&flag))) {
    // A BOOL may hold any nonzero value for true, so it is reduced to "1" or "0" to give tests a
    // fixed text to compare.
    o["AreBrowserExtensionsEnabled"] = std::to_wstring(flag ? 1 : 0);
  }
  auto o8 = query_published<ICoreWebView2EnvironmentOptions8>(options,
                                                              "ICoreWebView2EnvironmentOptions8");
  if (o8 && SUCCEEDED(o8->get_ScrollBarStyle(&value))) {
    o["ScrollBarStyle"] = std::to_wstring(value);
  }
  auto o5 = query_published<ICoreWebView2EnvironmentOptions5>(options,
                                                              "ICoreWebView2EnvironmentOptions5");
  if (o5 && SUCCEEDED(o5->get_EnableTrackingPrevention(&flag))) {
    o["EnableTrackingPrevention"] = std::to_wstring(flag ? 1 : 0);
  }
  auto o7 = query_published<ICoreWebView2EnvironmentOptions7>(options,
                                                              "ICoreWebView2EnvironmentOptions7");
  if (o7) {
    if (SUCCEEDED(o7->get_ReleaseChannels(&value))) o["ReleaseChannels"] = std::to_wstring(value);
    if (SUCCEEDED(o7->get_ChannelSearchKind(&value))) {
      o["ChannelSearchKind"] = std::to_wstring(value);
    }
  }
}

// Picks the settings for one kind of asynchronous creation. Any name other than "cookies" or
// "environment" selects the controller.
Creation& creation_of(const char* which) {
  if (std::strcmp(which, "cookies") == 0) return world().cookie_creation;
  return std::strcmp(which, "environment") == 0 ? world().environment_creation
                                                : world().controller_creation;
}

// Adds a reference before handing out a shared object, so the caller owns one and must release it.
// Null passes through.
template <typename T>
T* new_ref(T* object) {
  if (object) object->AddRef();
  return object;
}

// Copies as much as fits, always terminated, and returns the full length without the terminator.
// With "hello" and a capacity of 4, the buffer gets "hel" and the result is 5. A caller can pass a
// null buffer first to learn the size, then allocate one more than that.
size_t copy_text(const std::string& text, char* buffer, size_t capacity) {
  if (buffer && capacity) {
    size_t n = std::min(text.size(), capacity - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
  }
  return text.size();
}

// Works like copy_text for wide text. The capacity counts characters, not bytes.
size_t copy_out(const std::wstring& text, wchar_t* buffer, size_t capacity) {
  if (buffer && capacity) {
    size_t n = std::min(text.size(), capacity - 1);
    text.copy(buffer, n);
    buffer[n] = L'\0';
  }
  return text.size();
}

// The entries are positional, so their order must match the fields of FakeApi. The names in
// comments are not checked by the compiler. The lambdas capture nothing, which lets them convert
// to plain function pointers.
const FakeApi api = {
    /*reset=*/[] {
      // Reset also wipes what the environment variables set at load time, as it clears the
      // withheld names, the failures and the version code.
      state().log.clear();
      state().withheld.clear();
      state().failures.clear();
      world().environment_creation = {};
      world().controller_creation = {};
      world().version = L"143.0.3650.58";
      world().version_code = S_OK;
      world().version_null = false;
      world().script_completion = S_OK;
      world().source.clear();
      world().title.clear();
      world().response = {};
      world().body_reads.clear();
      world().cookies.clear();
      world().cookie_texts.clear();
      world().cookie_listing = FAKE_COOKIES_LIST;
      world().cookie_code = S_OK;
      world().cookie_creation = {};
      clear_foreign_releases();
      reset_events();
    },
    /*call_log=*/
    [](char* buffer, size_t capacity) -> size_t {
      std::string joined;
      for (auto& line : state().log)
        joined += line + "\n";
      return copy_text(joined, buffer, capacity);
    },
    /*clear_log=*/[] { state().log.clear(); },
    /*withhold=*/[](const char* name) { state().withheld.insert(name); },
    /*fail=*/[](const char* call, HRESULT hr) { state().failures[call] = hr; },
    /*set_version=*/
    [](const wchar_t* version, HRESULT hr) {
      // A null version is remembered in its own flag because the stored string cannot tell null
      // from empty.
      world().version_null = version == nullptr;
      world().version = version ? version : L"";
      world().version_code = hr;
    },
    /*set_creation=*/
    [](const char* which, int mode, HRESULT code, int null_object) {
      Creation& c = creation_of(which);
      c.mode = mode;
      c.code = code;
      c.null_object = null_object != 0;
      // Setting a new mode discards a completion still being held, so its handler is never
      // invoked.
      c.held = nullptr;
    },
    /*complete_held=*/
    [](const char* which) -> HRESULT {
      Creation& c = creation_of(which);
      // The held work is moved out before it runs, so it can run only once and its callback may
      // store new held work. With nothing held the result is E_FAIL.
      auto work = std::move(c.held);
      c.held = nullptr;
      return work ? work() : E_FAIL;
    },
    /*live=*/[](const char* kind) { return state().live[kind]; },
    /*foreign_releases=*/
    [](char* buffer, size_t capacity) -> size_t {
      std::string joined;
      for (auto& kind : foreign_release_log())
        joined += kind + "\n";
      return copy_text(joined, buffer, capacity);
    },
    /*environment=*/[] { return new_ref(world().environment); },
    /*controller=*/[] { return new_ref(world().controller); },
    /*webview=*/[] { return new_ref(world().webview); },
    /*new_environment=*/[] { return create_fake_environment().detach(); },
    /*environment_option=*/
    [](const char* name, wchar_t* buffer, size_t capacity) -> size_t {
      auto& o = world().environment_options;
      auto it = o.find(name);
      // The largest size_t value marks an option that was not recorded, while 0 means it was
      // recorded as empty.
      if (it == o.end()) return static_cast<size_t>(-1);
      return copy_out(it->second, buffer, capacity);
    },
    raise_navigation_starting,
    raise_simple,
    /*set_source=*/[](const wchar_t* source) { world().source = source ? source : L""; },
    /*set_title=*/[](const wchar_t* title) { world().title = title ? title : L""; },
    raise_web_message,
    raise_resource_request,
    /*last_response=*/[](FakeResponseInfo* info) { *info = world().response; },
    /*body_reads=*/
    [](int* sizes, int capacity) -> int {
      auto& r = world().body_reads;
      // Copies no more entries than the array can hold but returns the total, so a result above
      // the capacity tells the caller that some were left out.
      for (int i = 0; i < capacity && i < static_cast<int>(r.size()); ++i)
        sizes[i] = r[i];
      return static_cast<int>(r.size());
    },
    raise_new_window,
    /*new_window_state=*/
    [](int* handled, int* new_window_set, int* completed) {
      *handled = world().new_window_handled;
      *new_window_set = world().new_window_set;
      *completed = world().new_window_completed;
    },
    raise_download_starting,
    /*download_state=*/
    [](int* cancel, int* handled, wchar_t* path, size_t capacity) {
      *cancel = world().download_cancel;
      *handled = world().download_handled;
      copy_out(world().download_path, path, capacity);
    },
    raise_download_state,
    raise_permission,
    /*set_script_completion=*/[](HRESULT code) { world().script_completion = code; },
    /*set_cookies=*/
    [](const FakeCookieSpec* cookies, int count) {
      auto& w = world();
      w.cookies.clear();
      w.cookie_texts.clear();
      // The cookies keep raw pointers into these strings. Each cookie has at most four texts, so
      // reserving count * 4 up front prevents a reallocation that would move the strings and leave
      // earlier pointers dangling.
      w.cookie_texts.reserve(static_cast<size_t>(count) * 4);
      for (int i = 0; i < count; ++i) {
        FakeCookieSpec spec = cookies[i];
        for (const wchar_t** text : {&spec.name, &spec.value, &spec.domain, &spec.path}) {
          // The pointer in the local copy is redirected to text owned here, so the caller's
          // strings need not outlive the call. Null fields stay null.
          if (*text) *text = w.cookie_texts.emplace_back(*text).c_str();
        }
        w.cookies.push_back(spec);
      }
    },
    /*set_cookie_listing=*/
    [](int mode, HRESULT code) {
      world().cookie_listing = mode;
      world().cookie_code = code;
    },
};

// A program started for a whole-program test configures its fake runtime through the
// environment: FAKE_WEBVIEW2_WITHHOLD lists interface versions to withhold (comma-separated, as
// `withhold` names them) and FAKE_WEBVIEW2_RUNTIME=missing makes the loader report that no
// runtime is installed.
std::string environment_text(const char* name) {
  char buffer[512]{};
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  // GetEnvironmentVariableA returns 0 for an unset variable and the required size when the buffer
  // is too small. Both cases give an empty string, so a value longer than 511 characters is
  // ignored rather than cut short.
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

// Runs as the initializer of a global, so the settings apply when the module loads, without any
// call from the test. The returned value exists only to give the variable something to hold.
const bool environment_applied = [] {
  std::string list = environment_text("FAKE_WEBVIEW2_WITHHOLD");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    // Empty items are skipped: "A,,B" inserts A from 0 to 1, finds nothing at 2, then inserts B at
    // 3. Spaces are not trimmed, so they would become part of the name.
    if (end > start) state().withheld.insert(list.substr(start, end - start));
    start = end + 1;
  }
  if (environment_text("FAKE_WEBVIEW2_RUNTIME") == "missing") {
    // A host may notice a missing runtime from either loader call, so both the version query and
    // environment creation are made to fail with the same code.
    world().version_code = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    state().failures["Loader.CreateCoreWebView2EnvironmentWithOptions"] =
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return true;
}();

}  // namespace

extern "C" {

__declspec(dllexport) const FakeApi* fake_api() {
  return &api;
}

// Logs the call and captures the options before checking for a configured failure, so a test can
// inspect them even when creation is refused. When the call is accepted it returns S_OK at once,
// and the outcome reaches the host through the handler.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record(fmt::format("Loader.CreateCoreWebView2EnvironmentWithOptions({},{})",
                     browser_folder ? narrow(browser_folder) : "null",
                     user_data_folder ? narrow(user_data_folder) : "null"));
  read_environment_options(options);
  // This has to follow read_environment_options, which clears the map. A null folder is stored as
  // "(null)" so it differs from an empty path.
  world().environment_options["UserDataFolder"] = user_data_folder ? user_data_folder : L"(null)";
  if (HRESULT f = failure_of("Loader.CreateCoreWebView2EnvironmentWithOptions")) return f;
  // The work may run after this call has returned, so it holds its own reference to the handler.
  auto keep = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::add_ref(handler);
  Creation& creation = world().environment_creation;
  // The result settings are copied now, so changing them later does not alter a creation already
  // under way.
  HRESULT code = creation.code;
  bool null_object = creation.null_object;
  auto work = [keep, code, null_object]() -> HRESULT {
    // The environment is created only when the work runs. The local reference is dropped after
    // Invoke, so a handler that wants to keep the object must add its own.
    ComPtr<ICoreWebView2Environment> env =
        null_object ? ComPtr<ICoreWebView2Environment>() : create_fake_environment();
    return keep->Invoke(code, env.get());
  };
  if (creation.mode == FAKE_CREATE_COMPLETE) {
    deliver([work] { work(); });
  } else if (creation.mode == FAKE_CREATE_HOLD) {
    // Held work waits for complete_held. In a mode that is neither complete nor hold, the work is
    // dropped and the host gets S_OK but no callback.
    creation.held = work;
  }
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  record(fmt::format("Loader.GetAvailableCoreWebView2BrowserVersionString({})",
                     browser_folder ? narrow(browser_folder) : "null"));
  // On failure the output pointer is left untouched. A success code other than S_OK still fills it
  // in and is passed on to the host.
  if (FAILED(world().version_code)) return world().version_code;
  *version = world().version_null ? nullptr : co_string(world().version);
  return world().version_code;
}
}
