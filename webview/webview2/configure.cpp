/*
 * Applies the builder's options to a newly created WebView2 controller and starts its first page.
 * configure_webview drives the helpers in a fixed order: appearance and settings, event handlers,
 * page bridge, protocol hooks and startup scripts, then navigation, visibility and focus.
 * Callbacks are moved out of the options into the handlers that call them, so each can be
 * registered once. The first failing step ends the sequence and its error goes back to the caller.
 */
#include "webview/webview2/configure.h"

#include <memory>
#include <unordered_set>

#include "base/native/com_object.h"
#include "webview/webview2/message_wait.h"
#include "webview/webview2/page_events.h"
#include "webview/webview2/protocol_requests.h"
#include "webview/webview2/util.h"
#include "webview/webview2/window_integration.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::make_handler;
using base::native::to_wide;
namespace {

using Expected = std::expected<void, WebViewError>;

// Turns an HRESULT into the result type that TRY and TRY_RESULT test; success codes other than
// S_OK also pass.
Expected check(HRESULT hr) {
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  return {};
}

// Returns the failed result unchanged, so it fits only functions that themselves return Expected.
// The do/while makes the macro a single statement, usable after an unbraced if.
#define TRY(expr)                         \
  do {                                    \
    if (auto _r = (expr); !_r) return _r; \
  } while (0)
// Rewraps just the error, for functions whose success type differs, such as configure_webview with
// its ComPtr.
#define TRY_RESULT(expr)                                           \
  do {                                                             \
    if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
  } while (0)

// Sets the color scheme on the profile behind this view. E_NOINTERFACE at any step counts as
// success, so a runtime too old for profiles keeps its default scheme; other failures are
// returned.
Expected apply_theme(const ComPtr<abi::ICoreWebView2>& core, WebViewTheme theme) {
  auto skip_or_fail = [](HRESULT hr) -> Expected {
    if (hr == E_NOINTERFACE) return {};
    return std::unexpected(webview2_error(hr));
  };
  ComPtr<abi::ICoreWebView2_13> core13;
  if (HRESULT hr = core.query(core13); FAILED(hr)) return skip_or_fail(hr);
  ComPtr<abi::ICoreWebView2Profile> profile;
  if (HRESULT hr = core13->get_Profile(profile.put()); FAILED(hr)) return skip_or_fail(hr);
  if (!profile) return std::unexpected(empty_windows_error());
  // The subtraction maps between two enums numbered in opposite directions: theme value 0 becomes
  // 2 (dark), 1 stays 1 (light) and 2 becomes 0 (auto). Reordering WebViewTheme would silently
  // change the result.
  HRESULT hr = profile->put_PreferredColorScheme(
      static_cast<abi::COREWEBVIEW2_PREFERRED_COLOR_SCHEME>(2 - static_cast<int>(theme)));
  if (FAILED(hr)) return skip_or_fail(hr);
  return {};
}

// Picks at most one color to set. An opaque request uses background_color if there is one, a
// transparent request uses a clear color except on Windows 7, and otherwise the current background
// stays.
Expected apply_background(abi::ICoreWebView2Controller* controller, const WebViewOptions& options) {
  const bool windows7 = is_windows7();
  std::optional<abi::COREWEBVIEW2_COLOR> color;
  if (!options.transparent && options.background_color) {
    const Rgba& c = *options.background_color;
    // WebView2 accepts only fully clear or fully opaque backgrounds, so alpha is rounded: 128
    // becomes 255, while 0 stays 0 except on Windows 7, where it becomes 255.
    BYTE alpha = (c.a != 0 || windows7) ? 255 : 0;
    color = abi::COREWEBVIEW2_COLOR{alpha, c.r, c.g, c.b};
  } else if (options.transparent && !windows7) {
    color = abi::COREWEBVIEW2_COLOR{0, 0, 0, 0};
  }
  if (!color) return {};
  ComPtr<abi::ICoreWebView2Controller2> controller2;
  // The raw pointer is wrapped with an added reference, so releasing the temporary leaves the
  // caller's own reference intact. Unlike in optional_setting, a missing interface is an error
  // here.
  TRY(check(ComPtr<abi::ICoreWebView2Controller>::add_ref(controller).query(controller2)));
  return check(controller2->put_DefaultBackgroundColor(*color));
}

// An optional setting: a missing interface skips it, a failing setter fails.
template <typename Iface, typename Fn>
Expected optional_setting(const ComPtr<abi::ICoreWebView2Settings>& settings, Fn&& set) {
  ComPtr<Iface> level;
  if (FAILED(settings.query(level))) return {};
  return check(set(level.get()));
}

// Settings take effect at the next navigation, so this has to run before first_navigation. The
// base settings must all succeed; those from later interfaces go through optional_setting.
Expected apply_settings(const ComPtr<abi::ICoreWebView2>& core, const WebViewOptions& options,
                        const WindowsWebViewOptions& windows_options) {
  ComPtr<abi::ICoreWebView2Settings> settings;
  TRY(check(core->get_Settings(settings.put())));
  if (!settings) return std::unexpected(empty_windows_error());
  TRY(check(settings->put_IsStatusBarEnabled(FALSE)));
  TRY(check(settings->put_AreDefaultContextMenusEnabled(windows_options.default_context_menus)));
  TRY(check(settings->put_IsZoomControlEnabled(options.zoom_hotkeys)));
  TRY(check(settings->put_AreDevToolsEnabled(options.devtools)));
  TRY(check(settings->put_IsScriptEnabled(!options.scripts_disabled)));
  if (options.user_agent) {
    // Kept in a local so the pointer from c_str stays valid during the setter call.
    std::wstring agent = to_wide(*options.user_agent);
    TRY(optional_setting<abi::ICoreWebView2Settings2>(
        settings, [&](auto* s) { return s->put_UserAgent(agent.c_str()); }));
  }
  // Only the off case is written; otherwise the runtime's default stays in place.
  if (!windows_options.accelerator_keys) {
    TRY(optional_setting<abi::ICoreWebView2Settings3>(
        settings, [](auto* s) { return s->put_AreBrowserAcceleratorKeysEnabled(FALSE); }));
  }
  TRY(optional_setting<abi::ICoreWebView2Settings4>(settings, [&](auto* s) {
    return s->put_IsGeneralAutofillEnabled(options.general_autofill);
  }));
  // The zoom_hotkeys option governs pinch zoom as well as the zoom control set above.
  TRY(optional_setting<abi::ICoreWebView2Settings5>(
      settings, [&](auto* s) { return s->put_IsPinchZoomEnabled(options.zoom_hotkeys); }));
  TRY(optional_setting<abi::ICoreWebView2Settings6>(settings, [&](auto* s) {
    return s->put_IsSwipeNavigationEnabled(options.swipe_navigation);
  }));
  // Lets pages mark draggable title bar areas with the app-region CSS property.
  return optional_setting<abi::ICoreWebView2Settings9>(
      settings, [](auto* s) { return s->put_IsNonClientRegionSupportEnabled(TRUE); });
}

// Takes options by mutable reference because the callbacks are moved out of it; afterwards those
// members are null. The runtime keeps its own reference to each handler, so the local ones may go
// out of scope.
Expected register_page_events(const ComPtr<abi::ICoreWebView2>& core, HWND container,
                              abi::ICoreWebView2Environment* environment, WebViewOptions& options) {
  // One token is reused and overwritten by each registration, since nothing here removes a handler
  // later.
  abi::EventRegistrationToken token{};
  TRY(check(core->add_WindowCloseRequested(close_requested_handler(container).get(), &token)));
  if (options.on_title) {
    auto handler = title_changed_handler(std::exchange(options.on_title, nullptr));
    TRY(check(core->add_DocumentTitleChanged(handler.get(), &token)));
  }
  if (options.on_load) {
    // Two events report to the same callback, so it is shared between both handlers instead of
    // moved into one.
    auto shared = std::make_shared<LoadHandler>(std::exchange(options.on_load, nullptr));
    TRY(check(core->add_ContentLoading(content_loading_handler(shared).get(), &token)));
    TRY(check(core->add_NavigationCompleted(navigation_completed_handler(shared).get(), &token)));
  }
  if (options.on_navigate) {
    auto handler = navigation_starting_handler(std::exchange(options.on_navigate, nullptr));
    TRY(check(core->add_NavigationStarting(handler.get(), &token)));
  }
  // The new-window handler is registered even without a popup callback; it then receives a null
  // pointer in its place.
  std::shared_ptr<PopupHandler> popup;
  if (options.on_popup) {
    popup = std::make_shared<PopupHandler>(std::exchange(options.on_popup, nullptr));
  }
  auto new_window = new_window_handler(ComPtr<abi::ICoreWebView2Environment>::add_ref(environment),
                                       std::move(popup), container);
  return check(core->add_NewWindowRequested(new_window.get(), &token));
}

// Registers one handler for both download callbacks if at least one is set; the other may be
// empty. Once downloads are asked for, a runtime without ICoreWebView2_4 makes the build fail.
Expected register_downloads(const ComPtr<abi::ICoreWebView2>& core, WebViewOptions& options) {
  if (!options.on_download_start && !options.on_download_done) return {};
  std::shared_ptr<DownloadDoneHandler> done;
  if (options.on_download_done) {
    done = std::make_shared<DownloadDoneHandler>(std::exchange(options.on_download_done, nullptr));
  }
  DownloadStartHandler start = std::exchange(options.on_download_start, nullptr);
  ComPtr<abi::ICoreWebView2_4> core4;
  TRY(check(core.query(core4)));
  abi::EventRegistrationToken token{};
  auto handler = download_starting_handler(std::move(done), std::move(start));
  return check(core4->add_DownloadStarting(handler.get(), &token));
}

// Chooses the first page: start_url comes before start_html, and with neither set nothing is
// loaded. Request headers apply only to a URL.
Expected first_navigation(const ComPtr<abi::ICoreWebView2>& core,
                          abi::ICoreWebView2Environment* environment, const WebViewOptions& options,
                          const std::unordered_set<std::string>& protocol_names,
                          const std::string& scheme) {
  if (options.start_url) {
    std::string url = *options.start_url;
    auto separator = url.find("://");
    if (separator != std::string::npos) {
      std::string name = url.substr(0, separator);
      if (protocol_names.contains(name)) url = protocol_url_for_navigation(url, scheme, name);
    }
    if (options.request_headers) {
      return navigate_with_headers(core.get(), environment, url, *options.request_headers);
    }
    std::wstring wide = to_wide(url);
    return check(core->Navigate(wide.c_str()));
  }
  if (options.start_html) {
    std::wstring wide = to_wide(*options.start_html);
    return check(core->NavigateToString(wide.c_str()));
  }
  return {};
}

}  // namespace

// Adds a script that runs in each new document before the page's own scripts. It returns only once
// the runtime has confirmed the registration, so consecutive calls register in call order and a
// navigation started afterwards sees the script.
std::expected<void, WebViewError> register_document_script(abi::ICoreWebView2* webview,
                                                           const std::string& script) {
  using Channel = ResultChannel<Outcome<bool>>;
  auto [sender, receiver] = Channel::make();
  auto handler =
      make_handler<abi::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          [step = std::optional<Channel::Sender>(std::move(sender))](HRESULT code,
                                                                     LPCWSTR) mutable -> HRESULT {
            // The sender can be used once. Taking it out and clearing step makes a repeated
            // invocation return S_OK without sending again.
            if (!step) return S_OK;
            Channel::Sender taken = std::move(*step);
            step.reset();
            Outcome<bool> outcome = true;
            if (FAILED(code)) outcome = std::unexpected(webview2_error(code));
            return taken.send(std::move(outcome)) ? E_UNEXPECTED : S_OK;
          });
  std::wstring wide = to_wide(script);
  HRESULT hr = webview->AddScriptToExecuteOnDocumentCreated(wide.c_str(), handler.get());
  // Leaves the runtime as the handler's only owner before the wait starts.
  handler.reset();
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  // The completion is delivered through this thread's message loop, so blocking without pumping
  // would never finish. Other events can be dispatched during the wait.
  auto outcome = wait_pumping_messages<bool>(std::move(receiver));
  if (!outcome) return std::unexpected(outcome.error());
  return {};
}

// Expects a controller already attached to container and returns the core web view for the caller
// to keep. options and windows_options are taken by value, as callbacks are moved out along the
// way.
std::expected<ComPtr<abi::ICoreWebView2>, WebViewError> configure_webview(
    HWND parent, HWND container, std::string webview_id, WebViewOptions options,
    abi::ICoreWebView2Environment* environment, abi::ICoreWebView2Controller* controller,
    WindowsWebViewOptions windows_options) {
  ComPtr<abi::ICoreWebView2> core;
  if (HRESULT hr = controller->get_CoreWebView2(core.put()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  if (!core) return std::unexpected(empty_windows_error());
  if (windows_options.theme) TRY_RESULT(apply_theme(core, *windows_options.theme));
  TRY_RESULT(apply_background(controller, options));
  TRY_RESULT(apply_settings(core, options, windows_options));
  TRY_RESULT(register_page_events(core, container, environment, options));
  install_posted_task_hook(container);
  TRY_RESULT(register_downloads(core, options));
  // The bridge is registered ahead of the startup scripts, so those can already use it when they
  // run.
  TRY_RESULT(register_document_script(core.get(), IPC_BRIDGE_SCRIPT));
  {
    abi::EventRegistrationToken token{};
    // Registered even when no on_message was given; the handler then holds an empty callback.
    auto handler = web_message_handler(std::exchange(options.on_message, nullptr));
    TRY_RESULT(check(core->add_WebMessageReceived(handler.get(), &token)));
  }
  const std::string scheme = windows_options.https_scheme ? "https" : "http";
  // Names are copied before attach_protocol_hooks receives options, so the lookup in
  // first_navigation doesn't depend on what that call leaves in options.protocols.
  std::unordered_set<std::string> protocol_names;
  for (const auto& entry : options.protocols)
    protocol_names.insert(entry.first);
  if (!options.protocols.empty()) {
    TRY_RESULT(attach_protocol_hooks(core.get(), environment, container, std::move(webview_id),
                                     scheme, options));
  }
  // Registered in list order, each one confirmed before the next is sent.
  for (const StartupScript& script : options.startup_scripts) {
    TRY_RESULT(register_document_script(core.get(), script.script));
  }
  if (options.clipboard_access) {
    abi::EventRegistrationToken token{};
    TRY_RESULT(check(core->add_PermissionRequested(permission_requested_handler().get(), &token)));
  }
  // Runs after the scripts, protocol hooks and permission handler are in place; started earlier,
  // the first page could load without them.
  TRY_RESULT(first_navigation(core, environment, options, protocol_names, scheme));
  hook_parent_window(parent, controller);
  TRY_RESULT(check(controller->put_IsVisible(options.visible)));
  if (options.focused) {
    TRY_RESULT(check(controller->MoveFocus(abi::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)));
  }
  // Needs both the flag and a folder. build_hosted_webview passes the same flag to an environment
  // it creates, which has to allow extensions before any can be loaded.
  if (windows_options.load_extensions && windows_options.extension_folder) {
    TRY_RESULT(load_browser_extensions(core.get(), *windows_options.extension_folder));
  }
  return core;
}

}  // namespace webview::webview2
