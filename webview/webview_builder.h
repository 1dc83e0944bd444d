#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "webview/native_refs.h"
#include "webview/webview_error.h"
#include "webview/webview_options.h"
#include "webview/windows_webview_options.h"

namespace webview {

// A web view described completely before it exists. The framework's runtime makes one per web
// view, fills it and hands it to its backend's build, which consumes it. Setters never fail;
// the first error met while filling is kept in `pending_error`, and the build then returns it
// before creating anything.
struct WebViewBuilder {
  WebViewOptions options;
  WindowsWebViewOptions windows_options;
  std::optional<WebViewError> pending_error;

  WebViewBuilder& set_start_url(std::string url) { return assign(options.start_url, url); }
  WebViewBuilder& set_start_html(std::string html) { return assign(options.start_html, html); }
  WebViewBuilder& set_request_headers(HttpHeaders headers) {
    return assign(options.request_headers, headers);
  }
  WebViewBuilder& set_user_agent(std::string agent) { return assign(options.user_agent, agent); }
  WebViewBuilder& set_webview_id(std::string id) { return assign(options.webview_id, id); }
  WebViewBuilder& set_proxy(ProxySetting proxy) { return assign(options.proxy, proxy); }
  WebViewBuilder& set_visible(bool on) { return assign(options.visible, on); }
  WebViewBuilder& set_transparent(bool on) { return assign(options.transparent, on); }
  WebViewBuilder& set_background_color(Rgba color) {
    return assign(options.background_color, color);
  }
  WebViewBuilder& set_zoom_hotkeys(bool on) { return assign(options.zoom_hotkeys, on); }
  WebViewBuilder& set_clipboard_access(bool on) { return assign(options.clipboard_access, on); }
  WebViewBuilder& set_devtools(bool on) { return assign(options.devtools, on); }
  WebViewBuilder& set_swipe_navigation(bool on) { return assign(options.swipe_navigation, on); }
  WebViewBuilder& set_private_mode(bool on) { return assign(options.private_mode, on); }
  WebViewBuilder& set_autoplay(bool on) { return assign(options.autoplay, on); }
  WebViewBuilder& set_focused(bool on) { return assign(options.focused, on); }
  WebViewBuilder& set_scripts_disabled(bool on) { return assign(options.scripts_disabled, on); }
  WebViewBuilder& set_general_autofill(bool on) { return assign(options.general_autofill, on); }

  WebViewBuilder& set_on_message(MessageHandler h) { return assign(options.on_message, h); }
  WebViewBuilder& set_on_file_drop(FileDropHandler h) { return assign(options.on_file_drop, h); }
  WebViewBuilder& set_on_navigate(NavigateHandler h) { return assign(options.on_navigate, h); }
  WebViewBuilder& set_on_download_start(DownloadStartHandler h) {
    return assign(options.on_download_start, h);
  }
  WebViewBuilder& set_on_download_done(DownloadDoneHandler h) {
    return assign(options.on_download_done, h);
  }
  WebViewBuilder& set_on_popup(PopupHandler h) { return assign(options.on_popup, h); }
  WebViewBuilder& set_on_title(TitleHandler h) { return assign(options.on_title, h); }
  WebViewBuilder& set_on_load(LoadHandler h) { return assign(options.on_load, h); }

  // Windows-only options; other backends ignore them.
  WebViewBuilder& set_browser_arguments(std::string arguments) {
    return assign(windows_options.browser_arguments, arguments);
  }
  WebViewBuilder& set_extension_folder(std::filesystem::path folder) {
    return assign(windows_options.extension_folder, folder);
  }
  // Takes over the reference; the environment it replaces is released at once.
  WebViewBuilder& set_environment(std::shared_ptr<NativeEnvironment> environment) {
    return assign(windows_options.environment, environment);
  }
  WebViewBuilder& set_accelerator_keys(bool on) {
    return assign(windows_options.accelerator_keys, on);
  }
  WebViewBuilder& set_https_scheme(bool on) { return assign(windows_options.https_scheme, on); }
  WebViewBuilder& set_scroll_bar_style(std::uint8_t style) {
    return assign(windows_options.scroll_bar_style, style);
  }
  WebViewBuilder& set_load_extensions(bool on) {
    return assign(windows_options.load_extensions, on);
  }
  WebViewBuilder& set_default_context_menus(bool on) {
    return assign(windows_options.default_context_menus, on);
  }
  WebViewBuilder& set_theme(WebViewTheme theme) { return assign(windows_options.theme, theme); }

  // Appends a document script; the order of calls is the order of injection.
  WebViewBuilder& add_startup_script(StartupScript script);
  // Registers a local protocol. A name already present keeps its first handler and makes
  // DuplicateCustomProtocol the pending error, unless an earlier error is pending.
  WebViewBuilder& add_protocol(std::string name, ProtocolHandler handler);

 private:
  template <typename Field, typename Value>
  WebViewBuilder& assign(Field& field, Value& value) {
    field = std::move(value);
    return *this;
  }
};

// A builder with the defaults, bound to a context that must outlive the build.
WebViewBuilder webview_builder_new(const WebContext& context);

}  // namespace webview
