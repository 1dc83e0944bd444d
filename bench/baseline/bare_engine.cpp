// The bare engine: one GTK window, one WebKitGTK web view on the default context, a page served
// from memory by the custom scheme "hostkit", and one script message handler "ipc" that answers
// each message by evaluating a script. No code of ours runs in it, so what it takes is the
// engine's own share of a start-up or a page call.
//
//   bare_engine load               loads the page, which makes one call once loaded; events
//                                  load-committed and load-finished; runs until it is ended
//   bare_engine page FOLDER        loads FOLDER/index.html, serving the files of FOLDER (a
//                                  program's built-in start page and its images), so what the
//                                  page itself costs the engine can be told from what a program
//                                  adds; the same events; runs until it is ended
//   bare_engine calls SIZE COUNT   the page makes 50 uncounted and then COUNT counted round
//                                  trips with a SIZE-byte text argument; event "samples"
//                                  with the time between two arrivals at the handler (one round
//                                  trip) in microseconds, then it exits
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compare/child_program.h"

namespace {

constexpr int WARM_UP_CALLS = 50;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct TextFree {
  void operator()(char* text) const { g_free(text); }
};

struct Run {
  bool calls = false;
  std::string folder;  // "page" mode: where the files are served from
  long size = 0;
  long count = 0;
  WebKitWebView* view = nullptr;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
};
Run run;

constexpr const char* LOAD_PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bare</title>
<style>body{font:14px sans-serif;margin:2em;background:#1a1a2e;color:#fff}</style>
</head><body><h1>bare</h1><p>A page served from memory.</p>
<script>
document.title = 'ready';
// One call after the load, as a start page makes its first: the handler and the UI process's
// script engine are part of what an application on this engine holds.
window.__bare_answer = () => {};
window.addEventListener('load', () => window.webkit.messageHandlers.ipc.postMessage(
    JSON.stringify({id: 0, cmd: 'ready', args: {}})));
</script>
</body></html>)HTML";

// The page sends the next call as soon as the previous answer arrived.
constexpr const char* CALLS_SCRIPT = R"JS(
let pending = null;
window.__bare_answer = (answer) => { const settle = pending; pending = null; settle(answer); };
function call(id, text) {
  return new Promise((resolve) => {
    pending = resolve;
    window.webkit.messageHandlers.ipc.postMessage(
        JSON.stringify({id: id, cmd: 'ping', args: {measured: id >= WARM, text: text}}));
  });
}
window.addEventListener('load', () => setTimeout(async () => {
  const text = 'x'.repeat(SIZE);
  for (let id = 0; id <= WARM + COUNT; ++id) {
    const answer = await call(id, text);
    if (answer.id !== id) throw new Error('answer ' + answer.id + ' for call ' + id);
  }
}, 0));
)JS";

std::string page() {
  if (!run.calls) return LOAD_PAGE;
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title>";
  html += "</head><body><script>\nconst SIZE = " + std::to_string(run.size);
  html += ", COUNT = " + std::to_string(run.count);
  html += ", WARM = " + std::to_string(WARM_UP_CALLS) + ";";
  html += CALLS_SCRIPT;
  html += "</script></body></html>";
  return html;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  std::unique_ptr<GError, ErrorFree> error(
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void finish_with(WebKitURISchemeRequest* request, std::unique_ptr<GBytes, BytesUnref> bytes,
                 const char* content_type) {
  const gsize size = g_bytes_get_size(bytes.get());
  Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(size), content_type);
}

const char* content_type_of(std::string_view path) {
  if (path.ends_with(".png")) return "image/png";
  if (path.ends_with(".js")) return "text/javascript";
  return "text/html";
}

// "page" mode: the file of that name in the folder; nothing outside it.
void serve_file(WebKitURISchemeRequest* request, std::string_view path) {
  if (path.find("..") != std::string_view::npos) return finish_not_found(request);
  const std::string file = run.folder + std::string(path);
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &data, &size, nullptr)) return finish_not_found(request);
  finish_with(request, std::unique_ptr<GBytes, BytesUnref>(g_bytes_new_take(data, size)),
              content_type_of(path));
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (!run.folder.empty()) return serve_file(request, path);
  if (path != "/index.html") return finish_not_found(request);
  const std::string html = page();
  finish_with(request, std::unique_ptr<GBytes, BytesUnref>(g_bytes_new(html.data(), html.size())),
              "text/html");
}

// The call's id, read where the page writes it: first in the message.
long call_id(const char* message) {
  const char* at = std::strstr(message, "\"id\":");
  return at != nullptr ? std::atol(at + 5) : -1;
}

void report_samples() {
  bench::write_call_samples(std::span(run.arrivals).subspan(WARM_UP_CALLS));
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  run.arrivals.push_back(std::chrono::steady_clock::now());
  std::unique_ptr<char, TextFree> message(
      jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  const long id = call_id(message.get());
  if (run.calls && id == WARM_UP_CALLS - 1) bench::mark_calls_start();
  char script[96];
  std::snprintf(script, sizeof script, "window.__bare_answer({\"id\":%ld,\"ok\":true})", id);
  webkit_web_view_evaluate_javascript(run.view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  if (run.calls && id == WARM_UP_CALLS + run.count) {
    report_samples();
    gtk_main_quit();
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  const long long stamp = bench::monotonic_stamp();
  if (event == WEBKIT_LOAD_COMMITTED) bench::write_event("load-committed " + std::to_string(stamp));
  if (event == WEBKIT_LOAD_FINISHED) bench::write_event("load-finished " + std::to_string(stamp));
}

[[noreturn]] void usage() {
  std::fprintf(
      stderr, "usage: bare_engine load | bare_engine page FOLDER | bare_engine calls SIZE COUNT\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  bench::claim_event_channel();
  if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
    run.calls = false;
  } else if (argc == 3 && std::strcmp(argv[1], "page") == 0 && argv[2][0] != '\0') {
    run.folder = argv[2];
  } else if (argc == 4 && std::strcmp(argv[1], "calls") == 0) {
    run.calls = true;
    run.size = std::atol(argv[2]);
    run.count = std::atol(argv[3]);
    if (run.size < 0 || run.count < 2) usage();
  } else {
    usage();
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "hostkit", on_page_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "hostkit");

  Owned<WebKitUserContentManager> content(webkit_user_content_manager_new());
  g_signal_connect(content.get(), "script-message-received::ipc", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content.get(), "ipc");

  run.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content.get(), nullptr));
  g_signal_connect(run.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(run.view, "hostkit://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
