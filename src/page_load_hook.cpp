#include "src/page_load_hook.h"

#include <optional>
#include <string>
#include <string_view>

#include "src/page_scripts/page_scripts.h"
#include "src/state/config_state.h"
#include "src/state/url_ops.h"
#include "src/windows/menu_bar_visibility.h"

namespace kivo {

namespace {

using hostkit::url::Url;

// The page's scheme, host and port with the path "/" alone.
Url page_origin(Url page) {
  page.clear_query();
  page.clear_fragment();
  page.set_pathname("/");
  return page;
}

// The navigation guard and the "Settings..." menu item read what is recorded here. The two
// locks are taken one after the other; their readers run on this same thread, so none of them
// sees one field changed without the other.
void record_current_page(ConfigState& state, const Url& page) {
  *state.current_page_url.write() = page;
  *state.current_page_origin.write() = page_origin(page);
}

// The web view runs the script in its current document; a refusal is ignored so the next
// script still gets its turn.
void evaluate(const hostkit::Window& window, std::string_view script) {
  (void)window.eval(std::string(script));
}

}  // namespace

void on_page_load(const hostkit::Window& window, const hostkit::PageLoadEvent& event) {
  const hostkit::AppHandle& app = window.app_handle();
  ConfigState& state = app.state<ConfigState>();

  // The web view's own address, not the event's: an address that cannot be read or parsed
  // keeps the earlier record.
  if (auto address = window.url()) {
    if (auto page = parse_absolute_url(*address)) record_current_page(state, *page);
  }

  evaluate(window, page_scripts::chat_link_intercept_script());
  evaluate(window, page_scripts::waiting_on_verification_patch_script());
  if (event.phase == webview::LoadPhase::Finished) {
    evaluate(window, page_scripts::connectivity_overlay_script());
  }
  if (state.debug) evaluate(window, page_scripts::console_capture_script());
  evaluate(window, page_scripts::menu_key_handler_script());

  if (auto shown_in = app.get_window(window.label())) apply_menu_bar_visibility(app, *shown_in);
}

}  // namespace kivo
