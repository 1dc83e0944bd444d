#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "webview/handler_slots.h"
#include "webview/http_message.h"
#include "webview/proxy_setting.h"
#include "webview/startup_script.h"
#include "webview/web_context.h"

namespace webview {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Everything a web view is created with. Defaults are those of a new builder.
struct WebViewOptions {
  // Address of the first page; a custom-protocol address is rewritten to its served form.
  std::optional<std::string> start_url;
  // HTML shown when there is no start_url.
  std::optional<std::string> start_html;
  // Extra headers of the first navigation to start_url (not sent with start_html).
  std::optional<HttpHeaders> request_headers;
  std::optional<std::string> user_agent;
  // Added to every new document in this order, after the message-bridge script.
  std::vector<StartupScript> startup_scripts;
  // Served custom protocols by name; names are unique. Iteration order is not defined.
  std::unordered_map<std::string, ProtocolHandler> protocols;
  // Copied by the build; when absent the backend makes one from its container window.
  std::optional<std::string> webview_id;
  // Borrowed; must outlive the build.
  const WebContext* web_context = nullptr;
  std::optional<ProxySetting> proxy;
  bool visible = true;
  // Takes precedence over background_color.
  bool transparent = false;
  std::optional<Rgba> background_color;
  bool zoom_hotkeys = false;
  bool clipboard_access = false;
  bool devtools = false;
  bool swipe_navigation = false;
  bool private_mode = false;
  bool autoplay = true;
  bool focused = true;
  bool scripts_disabled = false;
  bool general_autofill = true;

  // The eight handler slots.
  MessageHandler on_message;
  FileDropHandler on_file_drop;
  NavigateHandler on_navigate;
  DownloadStartHandler on_download_start = accept_download_default;
  DownloadDoneHandler on_download_done;
  PopupHandler on_popup;
  TitleHandler on_title;
  LoadHandler on_load;
};

}  // namespace webview
