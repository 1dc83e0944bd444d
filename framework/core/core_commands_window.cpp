// "plugin:window|…" queries beyond a window's geometry: its title, theme, scale and switches,
// the displays and the pointer. The runtime answers on the user-interface thread.
#include <algorithm>
#include <array>

#include "framework/core/core_commands.h"

namespace hostkit {

namespace {

// Answers read-only questions about displays, the pointer and a window's traits as JSON. Each
// command first goes to the desktop queries, which need no window traits; only what they decline
// is matched against the trait names and resolved to a target window. The runtime is asked through
// run_on_ui, whose result comes back to the calling code, where it is turned into JSON. A false
// return means that no name matched and the resolver was not used.
nlohmann::ordered_json monitor_json(const MonitorInfo& monitor) {
  auto rectangle = [](int x, int y, unsigned width, unsigned height) {
    return nlohmann::ordered_json{{"position", {{"x", x}, {"y", y}}},
                                  {"size", {{"width", width}, {"height", height}}}};
  };
  nlohmann::ordered_json json = rectangle(monitor.x, monitor.y, monitor.width, monitor.height);
  json["name"] = monitor.name ? nlohmann::ordered_json(*monitor.name) : nullptr;
  json["workArea"] =
      rectangle(monitor.work_x, monitor.work_y, monitor.work_width, monitor.work_height);
  json["scaleFactor"] = monitor.scale_factor;
  return json;
}

// No monitor is a valid answer, given as null and not as a rejection.
nlohmann::ordered_json optional_monitor_json(const std::optional<MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : nlohmann::ordered_json(nullptr);
}

// The right and bottom edges are excluded, so a point belongs to one of two adjoining displays:
// with x 0 and width 1920, 1919.5 is inside and 1920 is not. The cast keeps the sum out of
// unsigned arithmetic, where a display at x -1920 with width 1000 would end at 4294966376 instead
// of -920.
bool holds(const MonitorInfo& monitor, double x, double y) {
  return x >= monitor.x && y >= monitor.y && x < monitor.x + static_cast<double>(monitor.width) &&
         y < monitor.y + static_cast<double>(monitor.height);
}

// The queries about the displays and the pointer, which concern no window.
bool serve_desktop_query(AppCore& core, Invoke& invoke) {
  const std::string& command = invoke.command();
  InvokeResolver& resolver = invoke.resolver();
  Runtime& runtime = *core.runtime;
  const AppHandle& app = invoke.app();
  if (command == "primary_monitor") {
    resolver.resolve(
        optional_monitor_json(app.run_on_ui([&] { return runtime.primary_monitor(); })));
  } else if (command == "available_monitors") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& monitor : app.run_on_ui([&] { return runtime.monitors(); }))
      list.push_back(monitor_json(monitor));
    resolver.resolve(std::move(list));
  } else if (command == "monitor_from_point") {
    auto x = invoke.arg<double>("x");
    if (!x) return resolver.reject(x.error()), true;
    auto y = invoke.arg<double>("y");
    if (!y) return resolver.reject(y.error()), true;
    const auto monitors = app.run_on_ui([&] { return runtime.monitors(); });
    // The first match wins when displays overlap; a point in a gap between them finds none and
    // gives null.
    const auto found = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const MonitorInfo& m) { return holds(m, *x, *y); });
    resolver.resolve(found == monitors.end() ? nlohmann::ordered_json(nullptr)
                                             : monitor_json(*found));
  } else if (command == "cursor_position") {
    auto point = app.run_on_ui([&] { return runtime.cursor_position(); });
    if (!point) return resolver.reject(point.error()), true;
    resolver.resolve({{"x", point->x}, {"y", point->y}});
  } else if (command == "activity_name" || command == "scene_identifier") {
    // Names of a mobile system's activities and scenes: a desktop window has none.
    auto window = target_window(invoke);
    // The target is still checked, so a window that cannot be found is an error even though the
    // answer would be null.
    if (!window) return resolver.reject(window.error()), true;
    resolver.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool serve_window_traits_query(AppCore& core, Invoke& invoke) {
  if (serve_desktop_query(core, invoke)) return true;
  const std::string& command = invoke.command();
  static constexpr std::array<std::string_view, 9> TRAIT_QUERIES = {
      "title",          "theme",          "scale_factor", "is_always_on_top", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable",  "current_monitor"};
  // Tested before the window is looked up, so an unknown command returns false and is not rejected
  // over its window.
  if (std::find(TRAIT_QUERIES.begin(), TRAIT_QUERIES.end(), command) == TRAIT_QUERIES.end()) {
    return false;
  }
  InvokeResolver& resolver = invoke.resolver();
  auto window = target_window(invoke);
  if (!window) return resolver.reject(window.error()), true;
  Runtime& runtime = *core.runtime;
  // The runtime finds the window by its label, so the lambdas below need only this text.
  const std::string label = window->label();
  if (command == "current_monitor") {
    auto monitor = invoke.app().run_on_ui([&] { return runtime.current_monitor(label); });
    // Two layers: an error means the query failed and is rejected, while an empty optional inside
    // a success becomes null.
    if (!monitor) return resolver.reject(monitor.error()), true;
    resolver.resolve(optional_monitor_json(*monitor));
    return true;
  }
  // All traits are fetched in one trip to the user-interface thread, and the branches below only
  // choose which one to send.
  auto traits = invoke.app().run_on_ui([&] { return runtime.window_traits(label); });
  if (!traits) return resolver.reject(traits.error()), true;
  if (command == "title") {
    resolver.resolve(traits->title);
  } else if (command == "theme") {
    resolver.resolve(traits->theme == Theme::Dark ? "dark" : "light");
  } else if (command == "scale_factor") {
    resolver.resolve(traits->scale_factor);
  } else if (command == "is_always_on_top") {
    resolver.resolve(traits->always_on_top);
  } else if (command == "is_resizable") {
    resolver.resolve(traits->resizable);
  } else if (command == "is_maximizable") {
    resolver.resolve(traits->maximizable);
  } else if (command == "is_minimizable") {
    resolver.resolve(traits->minimizable);
  } else {
    // Only "is_closable" is left here; a name added to TRAIT_QUERIES without its own branch would
    // get this answer too.
    resolver.resolve(traits->closable);
  }
  return true;
}

}  // namespace hostkit
