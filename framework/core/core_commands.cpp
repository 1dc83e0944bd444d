// The framework's own facilities that pages reach as "plugin:<facility>|<command>": events,
// application and window / web-view queries here, the other facilities in files of their own
// (core_commands_<facility>.cpp). A command of a reserved facility that none serves answers
// that it is not supported.
#include <fmt/format.h>

#include <array>

#include "framework/core/core_commands.h"
#include "framework/core/devtools_command.h"
#include "framework/core/page_menus.h"

namespace hostkit {

namespace {

// For plugin `menu` and command `spin` the text is "Command plugin:menu|spin is not supported by
// this application". Only the end of `serve_core_command` uses it, after the handlers have passed
// on the command.
std::string not_supported_text(std::string_view plugin, std::string_view command) {
  return fmt::format("Command plugin:{}|{} is not supported by this application", plugin, command);
}

// Arguments are read one after the other, and the first bad one decides the rejection. `return
// resolver.reject(...), true` uses the comma operator: it answers the call, then reports it as
// served. False is kept for an unknown command and must leave the call unanswered, because the
// caller of this function goes by it.
bool serve_event_command(AppCore& core, Invoke& invoke) {
  const std::string& command = invoke.command();
  InvokeResolver& resolver = invoke.resolver();
  if (command == "listen") {
    auto event = invoke.arg<std::string>("event");
    if (!event) return resolver.reject(event.error()), true;
    auto handler = invoke.arg<std::uint32_t>("handler");
    if (!handler) return resolver.reject(handler.error()), true;
    // The name is checked only after both arguments were read, so a call with a bad name and no
    // handler is told about the handler.
    if (!is_valid_event_name(*event)) return resolver.reject(invalid_event_name_text()), true;
    resolver.resolve(
        core.events.listen(std::move(*event), invoke.calling_window().label(), *handler));
    return true;
  }
  if (command == "unlisten") {
    auto event = invoke.arg<std::string>("event");
    if (!event) return resolver.reject(event.error()), true;
    auto id = invoke.arg<std::uint32_t>("eventId");
    if (!id) return resolver.reject(id.error()), true;
    // Nothing is read back from `unlisten`, so the page gets null whether or not the id belonged
    // to a listener.
    core.events.unlisten(*event, *id);
    resolver.resolve(nullptr);
    return true;
  }
  // Both commands share one path. `target` stays empty for `emit` and is filled only for
  // `emit_to`, where it is read before the event name and the payload.
  if (command == "emit" || command == "emit_to") {
    std::optional<std::string> target;
    if (command == "emit_to") {
      // A label, or an object naming one ({"kind": "Window", "label": "main"}).
      auto given = invoke.arg<nlohmann::json>("target");
      if (!given) return resolver.reject(given.error()), true;
      if (given->is_string()) {
        target = given->get<std::string>();
      } else if (given->is_object() && given->contains("label") && (*given)["label"].is_string()) {
        target = (*given)["label"].get<std::string>();
      } else {
        // Reached by a number, a list, or an object without a text label. {"label": 5} is refused
        // here, and nothing has been sent yet.
        return resolver.reject(invalid_args_text("target", command,
                                                 invalid_type_text(*given, "an event target"))),
               true;
      }
    }
    auto event = invoke.arg<std::string>("event");
    if (!event) return resolver.reject(event.error()), true;
    // The payload may be left out; listeners then receive null. The optional type is what tells a
    // missing payload from one that cannot be read.
    auto payload = invoke.arg<std::optional<nlohmann::json>>("payload");
    if (!payload) return resolver.reject(payload.error()), true;
    // The view passed as the target borrows from `target`, which lives to the end of this branch.
    // An empty optional stands for a plain `emit`. The event name is not checked here as in
    // `listen`; a refusal by `core.emit` reaches the page through `sent`.
    auto sent = core.emit(*event, payload->value_or(nullptr),
                          target ? std::optional<std::string_view>(*target) : std::nullopt);
    if (!sent) return resolver.reject(sent.error()), true;
    resolver.resolve(nullptr);
    return true;
  }
  return false;
}

bool serve_app_command(AppCore& core, Invoke& invoke) {
  const std::string& command = invoke.command();
  const auto& config = core.context.config;
  InvokeResolver& resolver = invoke.resolver();
  if (command == "version") return resolver.resolve(config.version), true;
  if (command == "name") return resolver.resolve(config.product_name), true;
  if (command == "identifier") return resolver.resolve(config.identifier), true;
  if (command == "hostkit_version") return resolver.resolve(std::string(HOSTKIT_VERSION)), true;
  if (command == "bundle_type") return resolver.resolve(nullptr), true;
  if (command == "supports_multiple_windows") return resolver.resolve(true), true;
  // Both are accepted and answered with null, and nothing is recorded, so page code that calls
  // them meets no rejection.
  if (command == "register_listener" || command == "remove_listener") {
    return resolver.resolve(nullptr), true;
  }
  return false;
}

nlohmann::json size_json(unsigned width, unsigned height) {
  return {{"width", width}, {"height", height}};
}

// The coordinates are signed, unlike the sizes above: on a desktop with several displays a window
// can lie left of or above the main one, for example at x = -1200.
nlohmann::json position_json(int x, int y) {
  return {{"x", x}, {"y", y}};
}

// The plugin name changes only the shape of the two label lists; the geometry queries answer alike
// for `window` and `webview`.
bool serve_window_query(AppCore& core, std::string_view plugin, Invoke& invoke) {
  const std::string& command = invoke.command();
  InvokeResolver& resolver = invoke.resolver();
  if (command == "get_all_windows" || command == "get_all_webviews") {
    nlohmann::json labels = nlohmann::json::array();
    // A web view carries the label of its window. With one window "main", `window` answers
    // ["main"] and `webview` answers [{"label": "main", "windowLabel": "main"}].
    for (const auto& label : core.runtime->window_labels()) {
      if (plugin == "webview") {
        labels.push_back({{"label", label}, {"windowLabel", label}});
      } else {
        labels.push_back(label);
      }
    }
    return resolver.resolve(std::move(labels)), true;
  }
  static constexpr std::array<std::string_view, 14> geometry_queries = {"inner_size",
                                                                        "outer_size",
                                                                        "inner_position",
                                                                        "outer_position",
                                                                        "webview_size",
                                                                        "webview_position",
                                                                        "is_maximized",
                                                                        "is_minimized",
                                                                        "is_visible",
                                                                        "is_decorated",
                                                                        "is_fullscreen",
                                                                        "is_focused",
                                                                        "internal_toggle_maximize",
                                                                        "is_enabled"};
  // A command outside the list leaves here before any window is looked up, so the call is still
  // unanswered and `serve_core_command` can go on with it.
  if (std::find(geometry_queries.begin(), geometry_queries.end(), command) ==
      geometry_queries.end()) {
    return false;
  }
  auto window = target_window(invoke);
  if (!window) return resolver.reject(window.error()), true;
  // One reading of the geometry serves the whole answer, so the two numbers of a position come
  // from the same moment.
  auto geometry = window->geometry();
  if (!geometry) return resolver.reject(geometry.error()), true;
  const WindowGeometry& g = *geometry;
  if (command == "inner_size" || command == "outer_size") {
    resolver.resolve(size_json(g.width, g.height));
  } else if (command.ends_with("position")) {
    // The suffix covers `inner_position`, `outer_position` and `webview_position`, which therefore
    // all give the same point.
    resolver.resolve(position_json(g.x, g.y));
  } else if (command == "is_maximized") {
    resolver.resolve(g.maximized);
  } else if (command == "is_minimized") {
    resolver.resolve(g.minimized);
  } else if (command == "is_visible") {
    resolver.resolve(g.visible);
  } else if (command == "is_decorated") {
    resolver.resolve(g.decorated);
  } else if (command == "is_fullscreen") {
    resolver.resolve(g.fullscreen);
  } else if (command == "is_focused") {
    resolver.resolve(g.focused);
  } else if (command == "is_enabled") {
    // Not taken from the geometry: the answer is true for any window that was found and whose
    // geometry could be read.
    resolver.resolve(true);
  } else {  // internal_toggle_maximize
    // The geometry just read is handed back with only the maximized flag turned over, so the other
    // fields keep the values they had at that reading.
    WindowGeometry toggled = g;
    toggled.maximized = !g.maximized;
    auto applied = window->apply_geometry(toggled);
    if (!applied) return resolver.reject(applied.error()), true;
    resolver.resolve(nullptr);
  }
  return true;
}

}  // namespace

// There are two layers to unwrap: the outer one fails when the label has the wrong type, the inner
// one is empty when no label was given. Without a label the caller's own window is meant; a label
// that matches no window is an error, never a fallback to the caller.
std::expected<Window, std::string> target_window(Invoke& invoke) {
  auto label = invoke.arg<std::optional<std::string>>("label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return invoke.calling_window();
  auto window = invoke.app().get_window(**label);
  if (!window) return std::unexpected(fmt::format("window not found: {}", **label));
  return *window;
}

// The handlers form a chain. One that returns false has not answered the call, so the next may
// try; one that returns true ends the search, and a second answer must not follow.
bool AppCore::serve_core_command(std::string_view plugin, Invoke& invoke) {
  if (plugin == "event") return serve_event_command(*this, invoke);
  if (plugin == "app") return serve_app_command(*this, invoke);
  // This handler gets the plugin name as well, since it decides by itself whether the call is its
  // own.
  if (serve_devtools_command(plugin, invoke)) return true;
  if (plugin == "image" && serve_image_command(*this, invoke)) return true;
  if (plugin == "resources" && serve_resources_command(*this, invoke)) return true;
  if (plugin == "path" && serve_path_command(*this, invoke)) return true;
  if ((plugin == "window" || plugin == "webview") &&
      serve_window_traits_query(*this, plugin, invoke)) {
    return true;
  }
  if (plugin == "menu" && serve_menu_command(*this, invoke)) return true;
  if (plugin == "tray" && serve_tray_command(*this, invoke)) return true;
  if (plugin == "window" || plugin == "webview") {
    if (serve_window_query(*this, plugin, invoke)) return true;
  }
  // Reached when the handlers above have passed on the command. The rejection counts as serving
  // the call; a name that is not reserved goes back to the caller unanswered.
  if (is_reserved_plugin_name(plugin)) {
    invoke.resolver().reject(not_supported_text(plugin, invoke.command()));
    return true;
  }
  return false;
}

}  // namespace hostkit
