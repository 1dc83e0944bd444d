#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "webview/webview_builder.h"
#include "webview/webview_error.h"

namespace webview::webkitgtk {

// One WebKitGTK web view built from a WebViewBuilder, living inside a GTK container. Every
// method runs on the GTK main thread. Destroying it detaches the handlers first, so no
// callback reaches a host that is gone.
class WebKitHost {
 public:
  struct Impl;
  explicit WebKitHost(std::unique_ptr<Impl> impl);
  ~WebKitHost();
  WebKitHost(const WebKitHost&) = delete;
  WebKitHost& operator=(const WebKitHost&) = delete;

  GtkWidget* widget() const;
  const std::string& id() const;

  void navigate(const std::string& url);
  void eval_script(const std::string& script);
  std::string current_url() const;
  void reload();
  void print();
  void set_zoom(double factor);
  void focus();
  void set_visible(bool visible);
  void set_background_color(Rgba color);
  // The engine's inspector, in a window of its own.
  void open_devtools();
  void close_devtools();
  bool devtools_open() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Creates the web view inside `parent` with everything the builder holds: the page bridge
// before the startup scripts, the local protocols and the handlers before the first
// navigation. A pending builder error is returned before anything is created.
std::expected<std::unique_ptr<WebKitHost>, WebViewError> build_webkit_webview(
    WebViewBuilder builder, GtkContainer* parent);

// The script that gives pages `window.ipc.postMessage(text)`; exposed for tests.
const std::string& page_bridge_script();

}  // namespace webview::webkitgtk
