#include "webview/webkitgtk/webkit_host.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/callback_firewall.h"
#include "base/native/gobject_ptr.h"

namespace webview::webkitgtk {

namespace {

using base::native::GBytesPtr;
using base::native::GCharPtr;
using base::native::GErrorPtr;
using base::native::GObjectPtr;
using base::native::UniqueNative;
using UserScriptPtr = UniqueNative<WebKitUserScript*, &webkit_user_script_unref>;
using ProxySettingsPtr =
    UniqueNative<WebKitNetworkProxySettings*, &webkit_network_proxy_settings_free>;

// Every engine callback runs behind this: a failure is one line on standard error, and the
// caller gives the callback's defined answer.
template <typename F>
bool firewall(std::string_view what, F&& callback) {
  return base::callback_firewall("webkitgtk", what, std::forward<F>(callback));
}

// Messages travel from the page to the bridge in a script world of their own, and the bridge
// lives only in the top frame: a frame of another origin can neither reach the native
// handler nor pass itself off as the page whose address the host reports.
constexpr const char* BRIDGE_WORLD = "hostkit-bridge";
constexpr const char* BRIDGE_EVENT = "__hostkit_ipc__";

// The two halves may start in either order: the page half queues what the world half has
// not yet taken (a taken message is marked by preventDefault, which both worlds see) and
// sends the queue when the world half announces itself.
constexpr const char* BRIDGE_READY_EVENT = "__hostkit_ipc_ready__";

const std::string& bridge_world_script() {
  static const std::string script = std::string() + R"JS((function () {
  var handler = window.webkit.messageHandlers.ipc;
  window.addEventListener(')JS" + BRIDGE_EVENT +
                                    R"JS(', function (event) {
    var message = event.detail;
    if (typeof message !== 'string') return;
    event.preventDefault();
    handler.postMessage(message);
  }, true);
  window.dispatchEvent(new Event(')JS" +
                                    BRIDGE_READY_EVENT + R"JS('));
})();)JS";
  return script;
}

std::string id_for_new_view() {
  static std::atomic<unsigned> counter{0};
  return "webkitgtk-" + std::to_string(++counter);
}

// The thread that built the first web view is the GTK main thread; every later build and
// every engine call must happen there.
std::optional<std::thread::id>& ui_thread() {
  static std::optional<std::thread::id> id;
  return id;
}

bool on_ui_thread() {
  return ui_thread() == std::this_thread::get_id();
}

// Runs `task` on the GTK main thread: at once when already there, else queued in order.
void run_on_ui(std::move_only_function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  auto boxed = std::make_unique<std::move_only_function<void()>>(std::move(task));
  // An idle source, never a direct call: the default context is also the default of other
  // threads, and an invoke from there could run the task on the wrong thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        firewall("posted task", *static_cast<std::move_only_function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed.release(),
      [](gpointer data) {
        std::unique_ptr<std::move_only_function<void()>>(
            static_cast<std::move_only_function<void()>*>(data));
      });
}

// ---- local protocols -------------------------------------------------------------------

// One pending local-protocol request. It is finished exactly once, on the main thread: with
// the first answer given (the handler's, or a 500 when the handler failed), or with an error
// when the responder is dropped unanswered. Answers may come from any thread.
class PendingRequest {
 public:
  explicit PendingRequest(GObjectPtr<WebKitURISchemeRequest> request)
      : request_(std::move(request)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (!request_) return;
    run_on_ui([request = std::move(request_)]() mutable {
      const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED,
                                                "the local protocol handler gave no answer"));
      webkit_uri_scheme_request_finish_error(request.get(), error.get());
    });
  }

  // The request, for whoever finishes it now; empty once it was answered.
  GObjectPtr<WebKitURISchemeRequest> take() {
    std::lock_guard lock(mutex_);
    return std::move(request_);
  }

  void answer(HttpResponse response) {
    GObjectPtr<WebKitURISchemeRequest> request = take();
    if (!request) return;  // answered already
    run_on_ui([request = std::move(request), response = std::move(response)]() mutable {
      finish(request.get(), response);
    });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const HttpResponse& response) {
    const GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    const std::string reason(reason_phrase(response.status));
    webkit_uri_scheme_response_set_status(reply.get(), response.status, reason.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& header : response.headers) {
      for (const auto& value : header.values) {
        soup_message_headers_append(headers, header.name.c_str(), value.c_str());
      }
    }
    const std::string content_type(response.headers.first("content-type"));
    if (!content_type.empty()) {
      webkit_uri_scheme_response_set_content_type(reply.get(), content_type.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
  }

  std::mutex mutex_;
  GObjectPtr<WebKitURISchemeRequest> request_;
};

// The answer to a request whose handler failed before it answered.
HttpResponse handler_failure_response() {
  HttpResponse response;
  response.status = 500;
  response.headers.append("content-type", "text/plain");
  const std::string_view text = "the local protocol handler failed";
  response.body.assign(text.begin(), text.end());
  return response;
}

HttpRequest to_http_request(WebKitURISchemeRequest* request) {
  HttpRequest out;
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  out.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
      out.headers.append(name, value);
  }
  auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (body) {
    std::array<std::uint8_t, 16384> buffer{};
    for (;;) {
      const gssize got =
          g_input_stream_read(body.get(), buffer.data(), buffer.size(), nullptr, nullptr);
      if (got <= 0) break;
      out.body.insert(out.body.end(), buffer.begin(), buffer.begin() + got);
    }
  }
  return out;
}

}  // namespace

// ---- the host ---------------------------------------------------------------------------

struct WebKitHost::Impl {
  GObjectPtr<WebKitWebView> view;
  WebViewOptions options;
  std::string id;
  std::vector<gulong> signal_ids;
  std::vector<std::pair<GObjectPtr<GObject>, gulong>> foreign_signal_ids;
  // Whether the load under way has committed a new document; one that failed (or was refused)
  // before it did leaves the page as it was and reports no finished load.
  bool committed = true;

  static std::unordered_map<WebKitWebView*, Impl*>& live() {
    static std::unordered_map<WebKitWebView*, Impl*> hosts;
    return hosts;
  }
  static Impl* of(WebKitWebView* view) {
    const auto it = live().find(view);
    return it == live().end() ? nullptr : it->second;
  }
};

namespace {

// Web contexts are shared by every web view with the same data directory and mode; each local
// protocol is registered once per context and routed to the web view that asked.
struct ContextEntry {
  GObjectPtr<WebKitWebContext> context;
  std::set<std::string> schemes;
};

std::map<std::pair<std::string, bool>, ContextEntry>& contexts() {
  static std::map<std::pair<std::string, bool>, ContextEntry> entries;
  return entries;
}

void finish_without_handler(WebKitURISchemeRequest* request, const std::string& scheme) {
  const GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                    "no handler for the %s protocol", scheme.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  // Made before anything can fail, so that a failure still answers the request.
  auto pending =
      std::make_shared<PendingRequest>(GObjectPtr<WebKitURISchemeRequest>::retain(request));
  const bool served = firewall("local protocol request", [&] {
    WebKitHost::Impl* host = WebKitHost::Impl::of(webkit_uri_scheme_request_get_web_view(request));
    const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
    const ProtocolHandler* handler = nullptr;
    if (host != nullptr) {
      const auto found = host->options.protocols.find(scheme);
      if (found != host->options.protocols.end() && found->second) handler = &found->second;
    }
    if (handler == nullptr) {
      finish_without_handler(pending->take().get(), scheme);
      return;
    }
    ProtocolResponder responder(
        [pending](HttpResponse response) mutable { pending->answer(std::move(response)); });
    (*handler)(host->id, to_http_request(request), std::move(responder));
  });
  if (!served) pending->answer(handler_failure_response());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) noexcept;

ContextEntry& context_for(const WebViewOptions& options) {
  std::string directory;
  if (options.web_context != nullptr && options.web_context->data_directory) {
    directory = options.web_context->data_directory->string();
  }
  auto& entry = contexts()[{directory, options.private_mode}];
  if (entry.context) return entry;
  WebKitWebsiteDataManager* manager = nullptr;
  if (options.private_mode) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else if (!directory.empty()) {
    manager = webkit_website_data_manager_new("base-data-directory", directory.c_str(),
                                              "base-cache-directory", directory.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new(nullptr);
  }
  const auto owned_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(manager);
  entry.context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(owned_manager.get()));
  g_signal_connect(entry.context.get(), "download-started", G_CALLBACK(on_download_started),
                   nullptr);
  return entry;
}

void register_protocols(ContextEntry& entry, const WebViewOptions& options) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(entry.context.get());
  for (const auto& [name, handler] : options.protocols) {
    if (!entry.schemes.insert(name).second) continue;
    webkit_web_context_register_uri_scheme(entry.context.get(), name.c_str(), on_scheme_request,
                                           nullptr, nullptr);
    // Local protocols serve the built-in pages and the command channel: treat them like a
    // secure origin and let pages of other local protocols fetch from them.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

void apply_proxy(ContextEntry& entry, const std::optional<ProxySetting>& proxy) {
  if (!proxy) return;
  const std::string scheme = proxy->kind == ProxyKind::Http ? "http" : "socks5";
  const std::string address = scheme + "://" + proxy->host + ":" + proxy->port;
  const ProxySettingsPtr settings(webkit_network_proxy_settings_new(address.c_str(), nullptr));
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(entry.context.get()),
      WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings.get());
}

// ---- page events --------------------------------------------------------------------------

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                       gpointer data) noexcept {
  firewall("page message", [&] {
    auto* host = static_cast<WebKitHost::Impl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!host->options.on_message || !jsc_value_is_string(value)) return;
    const GCharPtr text(jsc_value_to_string(value));
    HttpRequest request;
    const gchar* uri = webkit_web_view_get_uri(host->view.get());
    request.uri = uri != nullptr ? uri : "";
    const std::string_view body(text.get());
    request.body.assign(body.begin(), body.end());
    host->options.on_message(std::move(request));
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  firewall("page load", [&] {
    auto* host = static_cast<WebKitHost::Impl*>(data);
    if (!host->options.on_load) return;
    // "Started" means a new document has begun to load: the load is committed, so the address
    // is final (redirects followed), as with the content-loading event of other engines.
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string url = uri != nullptr ? uri : "";
    if (event == WEBKIT_LOAD_STARTED) host->committed = false;
    if (event == WEBKIT_LOAD_COMMITTED) {
      host->committed = true;
      host->options.on_load(LoadPhase::Started, url);
    }
    if (event == WEBKIT_LOAD_FINISHED && host->committed) {
      host->options.on_load(LoadPhase::Finished, url);
    }
  });
}

// The engine asks about a navigation before it knows whether a frame or the page itself goes
// (it reports frames' navigations alike, with nothing to tell them apart), and frames of a page
// load without anyone asking for them. So only what the user started (a click, a key) is judged
// when it is asked for; everything else is judged once it is known to be the page's own: at
// its response, or at its failure when none comes (a mailto: or tel: address, a dead host).
bool judged_when_asked(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) &&
         !webkit_navigation_action_is_redirect(action);
}

bool navigation_allowed(WebKitHost::Impl* host, const gchar* uri) {
  bool allowed = false;
  // A handler that failed cannot have allowed the navigation.
  firewall("navigation", [&] { allowed = host->options.on_navigate(uri != nullptr ? uri : ""); });
  return allowed;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) noexcept {
  auto* host = static_cast<WebKitHost::Impl*>(data);
  if (!host->options.on_navigate) return FALSE;
  const gchar* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (!judged_when_asked(action)) return FALSE;
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    // The address the page would have: redirects followed.
    uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
  } else {
    return FALSE;
  }
  if (navigation_allowed(host, uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the page's own loads fail here (never a frame's). A navigation that never got a response
// is judged now; refused, the page stays as it was, without an error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer data) noexcept {
  auto* host = static_cast<WebKitHost::Impl*>(data);
  if (!host->options.on_navigate || event != WEBKIT_LOAD_STARTED || error == nullptr) return FALSE;
  // Loads that were stopped (by a veto, a newer navigation or the page) were judged already.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  return navigation_allowed(host, failing_uri) ? FALSE : TRUE;
}

void on_title_changed(GObject* object, GParamSpec*, gpointer data) noexcept {
  firewall("title change", [&] {
    auto* host = static_cast<WebKitHost::Impl*>(data);
    if (!host->options.on_title) return;
    const gchar* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
    host->options.on_title(title != nullptr ? title : "");
  });
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) noexcept {
  auto* host = static_cast<WebKitHost::Impl*>(data);
  bool allowed = false;
  // A handler that failed cannot have allowed the popup.
  firewall("popup", [&] {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    PopupDecision decision = PopupAllow{};
    if (host->options.on_popup) decision = host->options.on_popup(uri != nullptr ? uri : "", {});
    allowed = std::holds_alternative<PopupAllow>(decision);
  });
  if (!allowed) return nullptr;
  // Allowed: a plain window of its own, sharing the opener's session. The toolkit owns the
  // top-level window; the page's own close hands it back.
  GtkWidget* popup = webkit_web_view_new_with_related_view(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), popup);
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), window);
  return popup;
}

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) noexcept {
  bool chosen = false;
  // A handler that failed cannot have agreed to the download.
  firewall("download destination", [&] {
    WebKitHost::Impl* host = WebKitHost::Impl::of(webkit_download_get_web_view(download));
    const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::filesystem::path destination =
        std::filesystem::path(downloads != nullptr ? downloads : g_get_home_dir()) /
        std::filesystem::path(suggested != nullptr ? suggested : "download").filename();
    if (host != nullptr && host->options.on_download_start &&
        !host->options.on_download_start(download_url(download), destination)) {
      return;
    }
    const GCharPtr uri(g_filename_to_uri(destination.c_str(), nullptr, nullptr));
    if (!uri) return;
    webkit_download_set_destination(download, uri.get());
    chosen = true;
  });
  if (!chosen) webkit_download_cancel(download);
  return TRUE;
}

void report_download(WebKitDownload* download, bool success) {
  WebKitHost::Impl* host = WebKitHost::Impl::of(webkit_download_get_web_view(download));
  if (host == nullptr || !host->options.on_download_done) return;
  std::optional<std::filesystem::path> path;
  if (const gchar* destination = webkit_download_get_destination(download)) {
    const GCharPtr file(g_filename_from_uri(destination, nullptr, nullptr));
    if (file) path = std::filesystem::path(file.get());
  }
  host->options.on_download_done(download_url(download), path, success);
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) noexcept {
  g_object_set_data(G_OBJECT(download), "hostkit-failed", GINT_TO_POINTER(1));
  firewall("download report", [&] { report_download(download, false); });
}

void on_download_finished(WebKitDownload* download, gpointer) noexcept {
  if (g_object_get_data(G_OBJECT(download), "hostkit-failed") != nullptr) return;
  firewall("download report", [&] { report_download(download, true); });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) noexcept {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  // "failed" comes before "finished" for a failed download; report only once.
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

GdkRGBA to_gdk(Rgba color) {
  return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

void configure_settings(WebKitWebView* view, const WebViewOptions& options) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_enable_javascript(settings, !options.scripts_disabled);
  webkit_settings_set_javascript_can_access_clipboard(settings, options.clipboard_access);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !options.autoplay);
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (options.background_color) {
    const GdkRGBA color = to_gdk(*options.background_color);
    webkit_web_view_set_background_color(view, &color);
  }
}

void add_scripts(WebKitUserContentManager* manager, const WebViewOptions& options) {
  auto add = [manager](const std::string& source, bool top_frame_only, const char* world) {
    const auto frames = top_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                       : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    const UserScriptPtr script(
        world != nullptr ? webkit_user_script_new_for_world(
                               source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               world, nullptr, nullptr)
                         : webkit_user_script_new(source.c_str(), frames,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                  nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  };
  // The bridge comes first so that every startup script can already post messages.
  add(bridge_world_script(), true, BRIDGE_WORLD);
  add(page_bridge_script(), true, nullptr);
  for (const auto& script : options.startup_scripts) {
    add(script.script, script.main_frame_only, nullptr);
  }
}

void load_start_page(WebKitWebView* view, const WebViewOptions& options) {
  if (options.start_url) {
    const auto request =
        GObjectPtr<WebKitURIRequest>::adopt(webkit_uri_request_new(options.start_url->c_str()));
    if (options.request_headers) {
      if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request.get())) {
        for (const auto& header : *options.request_headers) {
          for (const auto& value : header.values) {
            soup_message_headers_append(headers, header.name.c_str(), value.c_str());
          }
        }
      }
    }
    webkit_web_view_load_request(view, request.get());
  } else if (options.start_html) {
    webkit_web_view_load_html(view, options.start_html->c_str(), nullptr);
  }
}

}  // namespace

const std::string& page_bridge_script() {
  static const std::string script = std::string() + R"JS((function () {
  if (window.ipc && window.ipc.postMessage) return;
  var queue = [];
  // One event carries every message: a new event per message costs its making and its
  // wrappers in both worlds. A message posted while it is still being dispatched gets its own.
  var shared = null;
  var dispatching = false;
  var deliver = function (message) {
    var event = shared;
    if (event === null || dispatching) {
      event = new CustomEvent(')JS" +
                                    BRIDGE_EVENT + R"JS(', { detail: message, cancelable: true });
      if (shared === null) shared = event;
    } else {
      event.initCustomEvent(')JS" + BRIDGE_EVENT +
                                    R"JS(', false, true, message);
    }
    var outer = dispatching;
    dispatching = true;
    try {
      window.dispatchEvent(event);
    } finally {
      dispatching = outer;
    }
    return event.defaultPrevented;
  };
  window.addEventListener(')JS" + BRIDGE_READY_EVENT +
                                    R"JS(', function () {
    while (queue.length > 0 && deliver(queue[0])) queue.shift();
  }, true);
  var post = function (message) {
    if (typeof message !== 'string') return;
    if (queue.length > 0 || !deliver(message)) queue.push(message);
  };
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }),
    writable: false,
    configurable: false
  });
})();)JS";
  return script;
}

std::expected<std::unique_ptr<WebKitHost>, WebViewError> build_webkit_webview(
    WebViewBuilder builder, GtkContainer* parent) {
  if (builder.pending_error) return std::unexpected(std::move(*builder.pending_error));
  if (!ui_thread()) ui_thread() = std::this_thread::get_id();
  if (!on_ui_thread()) return std::unexpected(WebViewError::NotMainThread{});

  auto impl = std::make_unique<WebKitHost::Impl>();
  impl->options = std::move(builder.options);
  impl->id = impl->options.webview_id.value_or(id_for_new_view());

  ContextEntry& entry = context_for(impl->options);
  register_protocols(entry, impl->options);
  apply_proxy(entry, impl->options.proxy);

  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_scripts(manager.get(), impl->options);
  webkit_user_content_manager_register_script_message_handler_in_world(manager.get(), "ipc",
                                                                       BRIDGE_WORLD);

  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", entry.context.get(),
                              "user-content-manager", manager.get(), nullptr));
  impl->view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
  WebKitWebView* view = impl->view.get();
  configure_settings(view, impl->options);

  // Handlers before the first navigation, so the first page's events are seen.
  gpointer self = impl.get();
  impl->foreign_signal_ids.emplace_back(
      GObjectPtr<GObject>::retain(G_OBJECT(manager.get())),
      g_signal_connect(manager.get(), "script-message-received::ipc", G_CALLBACK(on_script_message),
                       self));
  impl->signal_ids.push_back(
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self));
  impl->signal_ids.push_back(
      g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), self));
  impl->signal_ids.push_back(
      g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), self));
  impl->signal_ids.push_back(
      g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), self));
  impl->signal_ids.push_back(g_signal_connect(view, "create", G_CALLBACK(on_create), self));
  WebKitHost::Impl::live()[view] = impl.get();

  if (parent != nullptr) gtk_container_add(parent, widget);
  gtk_widget_set_visible(widget, impl->options.visible);
  if (impl->options.focused) gtk_widget_grab_focus(widget);
  load_start_page(view, impl->options);
  return std::make_unique<WebKitHost>(std::move(impl));
}

WebKitHost::WebKitHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebKitHost::~WebKitHost() {
  WebKitWebView* view = impl_->view.get();
  Impl::live().erase(view);
  for (gulong id : impl_->signal_ids)
    g_signal_handler_disconnect(view, id);
  for (auto& [object, id] : impl_->foreign_signal_ids)
    g_signal_handler_disconnect(object.get(), id);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view))) {
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view));
  }
}

GtkWidget* WebKitHost::widget() const {
  return GTK_WIDGET(impl_->view.get());
}
const std::string& WebKitHost::id() const {
  return impl_->id;
}

void WebKitHost::navigate(const std::string& url) {
  webkit_web_view_load_uri(impl_->view.get(), url.c_str());
}

void WebKitHost::eval_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(impl_->view.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::string WebKitHost::current_url() const {
  const gchar* uri = webkit_web_view_get_uri(impl_->view.get());
  return uri != nullptr ? uri : "";
}

void WebKitHost::reload() {
  webkit_web_view_reload(impl_->view.get());
}

void WebKitHost::print() {
  auto operation =
      GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(impl_->view.get()));
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

void WebKitHost::set_zoom(double factor) {
  webkit_web_view_set_zoom_level(impl_->view.get(), factor);
}

void WebKitHost::focus() {
  gtk_widget_grab_focus(widget());
}

void WebKitHost::set_visible(bool visible) {
  gtk_widget_set_visible(widget(), visible);
}

void WebKitHost::set_background_color(Rgba color) {
  const GdkRGBA rgba = to_gdk(color);
  webkit_web_view_set_background_color(impl_->view.get(), &rgba);
}

void WebKitHost::open_devtools() {
  // Only views built with developer tools get here (their settings allow the inspector); the
  // runtime refuses the others.
  webkit_web_inspector_show(webkit_web_view_get_inspector(impl_->view.get()));
}

void WebKitHost::close_devtools() {
  webkit_web_inspector_close(webkit_web_view_get_inspector(impl_->view.get()));
}

bool WebKitHost::devtools_open() const {
  return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(impl_->view.get())) !=
         nullptr;
}

}  // namespace webview::webkitgtk
