// The program as it ships (the same entry, the same code) with one observer added: every
// load-changed emission of a web view is reported as an event line, so the benchmark sees when
// the start page has loaded without any change to the program.
#include <webkit2/webkit2.h>

#include <string>

#include "bench/compare/child_program.h"
#include "src/program/app_runtime.h"
#include "src/run_app.h"

namespace {

gboolean on_load_changed(GSignalInvocationHint*, guint count, const GValue* values,
                         gpointer) noexcept {
  const long long stamp = bench::monotonic_stamp();
  if (count < 2) return TRUE;
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
  const char* name = event == WEBKIT_LOAD_COMMITTED  ? "load-committed"
                     : event == WEBKIT_LOAD_FINISHED ? "load-finished"
                                                     : nullptr;
  if (name == nullptr) return TRUE;
  const gchar* uri = webkit_web_view_get_uri(view);
  bench::write_event(std::string(name) + " " + std::to_string(stamp) + " " +
                     (uri != nullptr ? uri : ""));
  return TRUE;  // stays for every later emission
}

}  // namespace

int main(int argc, char** argv) {
  bench::claim_event_channel();
  gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                             on_load_changed, nullptr, nullptr);
  const int code = kivo::app_main(argc, argv, kivo::program::make_app_runtime);
  g_type_class_unref(view_class);
  return code;
}
