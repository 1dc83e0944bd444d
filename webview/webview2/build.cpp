/*
 * Builds a WebView2 view inside a Win32 parent window. build_hosted_webview checks the builder and
 * parent handle, creates a child container window, gets an environment and a controller, and hands
 * both to configure_webview, which starts the first navigation. The asynchronous environment
 * creation is turned into a blocking call by a channel and a message-pumping wait. The first
 * failing step returns its error, and later steps rely on the handles and options that earlier
 * ones leave behind.
 */
#include "webview/webview2/build.h"

#include <charconv>

#include "webview/webview2/configure.h"
#include "webview/webview2/controller.h"
#include "webview/webview2/drag_drop.h"
#include "webview/webview2/environment_options.h"
#include "webview/webview2/loader.h"
#include "webview/webview2/native_refs.h"
#include "webview/webview2/window_integration.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::to_wide;
namespace {

using EnvironmentHandler = abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using EnvironmentChannel = ResultChannel<Outcome<ComPtr<abi::ICoreWebView2Environment>>>;

// The class is registered for the executable's module, the same GetModuleHandleW(nullptr) that
// CreateWindowExW passes later, so the name lookup matches.
void register_container_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = container_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = CONTAINER_CLASS_NAME;
  // A second build keeps the class registered first.
  RegisterClassExW(&wc);
}

std::wstring user_interface_language() {
  wchar_t buffer[32] = {};
  // The buffer starts zeroed, so a failed lookup yields an empty string instead of stray
  // characters.
  LCIDToLocaleName(GetUserDefaultUILanguage(), buffer, 32, LOCALE_ALLOW_NEUTRAL_NAMES);
  return std::wstring(buffer);
}

// Writes the handle as a signed decimal number, so 0x1A2B becomes "6699". The 24 characters hold
// any 64-bit value with its sign, which is why ec goes unchecked.
std::string handle_text(HWND window) {
  char digits[24];
  auto value = reinterpret_cast<std::intptr_t>(window);
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, end);
}

// Blocks until the runtime has answered, dispatching window messages meanwhile, so other handlers
// on this thread can run before it returns.
std::expected<ComPtr<abi::ICoreWebView2Environment>, WebViewError> create_environment(
    const WebViewOptions& options, const WindowsWebViewOptions& windows_options) {
  EnvironmentOptionValues values;
  values.additional_browser_arguments =
      to_wide(compose_browser_arguments(options, windows_options));
  values.language = user_interface_language();
  values.target_compatible_browser_version = to_wide(TARGET_COMPATIBLE_BROWSER_VERSION);
  values.scroll_bar_style = windows_options.scroll_bar_style;
  values.browser_extensions_enabled = windows_options.load_extensions;
  auto environment_options = make_environment_options(std::move(values));

  std::wstring user_data_folder;
  if (options.web_context && options.web_context->data_directory) {
    user_data_folder = options.web_context->data_directory->wstring();
  }
  auto [sender, receiver] = EnvironmentChannel::make();
  // The handler owns the sending end of the channel; the receiver stays here for the wait below.
  auto handler =
      creation_handler<EnvironmentHandler, abi::ICoreWebView2Environment>(std::move(sender));
  const LoaderFunctions& loader = loader_functions();
  if (!loader.create_environment) return std::unexpected(webview2_error(loader.load_error));
  HRESULT hr = loader.create_environment(nullptr, user_data_folder.c_str(),
                                         environment_options.get(), handler.get());
  // Gives up the local reference, so from here the handler and its sender live only as long as the
  // runtime holds them.
  handler.reset();
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  return wait_pumping_messages<ComPtr<abi::ICoreWebView2Environment>>(std::move(receiver));
}

}  // namespace

std::string compose_browser_arguments(const WebViewOptions& options,
                                      const WindowsWebViewOptions& windows_options) {
  // Caller-supplied arguments replace the whole text: the default feature list, autoplay and proxy
  // options are then not added.
  if (windows_options.browser_arguments) return *windows_options.browser_arguments;
  std::string arguments = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  if (options.autoplay) arguments += " --autoplay-policy=no-user-gesture-required";
  if (options.proxy) {
    arguments += options.proxy->kind == ProxyKind::Http ? " --proxy-server=http://"
                                                        : " --proxy-server=socks5://";
    arguments += options.proxy->host + ":" + options.proxy->port;
  }
  return arguments;
}

std::expected<HostedWebView, WebViewError> build_hosted_webview(WebViewBuilder builder,
                                                                const ParentWindow& parent_window) {
  if (builder.pending_error) return std::unexpected(std::move(*builder.pending_error));
  // An empty ParentWindow function would throw if called, so it is reported as Unavailable
  // instead.
  auto raw = parent_window ? parent_window()
                           : std::expected<RawWindowHandle, WindowHandleFailure>(
                                 std::unexpected(WindowHandleFailure::Unavailable));
  if (!raw) return std::unexpected(WebViewError::WindowHandleError{raw.error()});
  if (raw->kind != RawWindowHandle::Kind::Win32) {
    return std::unexpected(WebViewError::UnsupportedWindowHandle{});
  }
  HWND parent = raw->hwnd;
  // WebView2 needs a single-threaded apartment whose thread pumps messages, so this comes before
  // any environment or controller call.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  register_container_class();

  auto size = parent_client_size(parent);
  if (!size) return std::unexpected(size.error());
  WebViewOptions& options = builder.options;
  WindowsWebViewOptions& windows_options = builder.windows_options;
  DWORD style = WS_CHILD | WS_CLIPCHILDREN | (options.visible ? WS_VISIBLE : 0);
  // Clearing the last error first means the code read after a failure comes from the call below,
  // not from an earlier one.
  SetLastError(0);
  HWND container =
      CreateWindowExW(0, CONTAINER_CLASS_NAME, nullptr, style, 0, 0, size->width, size->height,
                      parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!container) return std::unexpected(last_win32_error());
  SetLastError(0);
  // Only raises the container above its siblings; position, size and activation are left alone by
  // the flags.
  if (!SetWindowPos(
          container, HWND_TOP, 0, 0, 0, 0,
          SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
    return std::unexpected(last_win32_error());
  }
  // Without a caller-chosen id the container's handle serves, so the window has to exist first.
  std::string id = options.webview_id ? *options.webview_id : handle_text(container);

  ComPtr<abi::ICoreWebView2Environment> environment;
  // A supplied environment is used as it is, so the browser arguments, language, data directory
  // and scroll bar style of this builder have no effect on it.
  if (windows_options.environment && windows_options.environment->environment) {
    environment = windows_options.environment->environment;
  } else {
    auto created = create_environment(options, windows_options);
    if (!created) return std::unexpected(created.error());
    environment = std::move(*created);
  }

  // Transparency wins over background_color when both are set.
  std::optional<Rgba> background =
      options.transparent ? std::optional<Rgba>(Rgba{0, 0, 0, 0}) : options.background_color;
  auto controller =
      create_controller(environment.get(), container, background, options.private_mode);
  if (!controller) return std::unexpected(controller.error());

  // Taken out before options is moved into configure_webview, because the drop targets are
  // installed only after that call succeeds.
  FileDropHandler on_file_drop = std::exchange(options.on_file_drop, nullptr);
  auto core = configure_webview(parent, container, id, std::move(options), environment.get(),
                                controller->get(), std::move(windows_options));
  if (!core) return std::unexpected(core.error());

  std::optional<DropTargetSet> drop_targets;
  if (on_file_drop) {
    ComPtr<abi::ICoreWebView2Controller4> controller4;
    // Turns off the engine's own handling of external drops in favour of the targets installed
    // next. A runtime without this interface skips the step.
    if (SUCCEEDED(controller->query(controller4))) controller4->put_AllowExternalDrop(FALSE);
    drop_targets = install_drop_targets(container, std::move(on_file_drop));
  }

  // The id can be moved now, since configure_webview received its own copy.
  HostedWebView hosted;
  hosted.id = std::move(id);
  hosted.drop_targets = std::move(drop_targets);
  hosted.controller = std::move(*controller);
  hosted.webview = std::move(*core);
  hosted.environment = std::move(environment);
  hosted.parent.replace(parent);
  hosted.container = container;
  // Fitting works on the filled-in struct, so it has to follow the assignments above.
  if (auto fitted = fit_to_parent(hosted); !fitted) return std::unexpected(fitted.error());
  return hosted;
}

}  // namespace webview::webview2
