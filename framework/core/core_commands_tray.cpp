// "plugin:tray|...": tray icons that pages make, change and take away. A page addresses only
// the icons pages made; the application's own tray icon is not theirs to change. Icon events
// reach the page through the action channel it passed when it made the icon.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "framework/core/app_core.h"
#include "framework/core/image.h"
#include "framework/core/page_menus.h"

namespace hostkit {

namespace {

using Result = std::expected<nlohmann::ordered_json, std::string>;

// Creates, changes and removes tray icons for pages, and turns icon events into JSON for the
// page's channel. Each icon lives in three places: the runtime under its text id, the resource
// table under a rid, and page_menus.trays, which ties the two together and keeps the menu and the
// event action. Creation fills them in that order and takes the icon back if a later step fails;
// removal goes through closing the resource, whose callback clears the other two. Commands return
// a Result, in which an empty error text means that the command is not a tray command.
std::string_view kind_name(TrayIconEvent::Kind kind) {
  switch (kind) {
    case TrayIconEvent::Kind::Click:
      return "Click";
    case TrayIconEvent::Kind::DoubleClick:
      return "DoubleClick";
    case TrayIconEvent::Kind::Enter:
      return "Enter";
    case TrayIconEvent::Kind::Move:
      return "Move";
    case TrayIconEvent::Kind::Leave:
      return "Leave";
  }
  return {};
}

std::string_view button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "Left";
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
  }
  return {};
}

// The fields depend on the kind: a left press gives type "Click", the id, button "Left" and
// buttonState "Down"; a DoubleClick has the button but no state; Enter, Move and Leave carry just
// type and id.
nlohmann::json event_json(const std::string& id, const TrayIconEvent& event) {
  nlohmann::json out{{"type", kind_name(event.kind)}, {"id", id}};
  if (event.kind == TrayIconEvent::Kind::Click || event.kind == TrayIconEvent::Kind::DoubleClick) {
    out["button"] = button_name(event.button);
  }
  if (event.kind == TrayIconEvent::Kind::Click) {
    out["buttonState"] = event.button_state == MouseButtonState::Down ? "Down" : "Up";
  }
  return out;
}

// The page's menu named by [rid, "Menu"], or null for none.
std::expected<std::shared_ptr<MenuObject>, std::string> read_menu(AppCore& core,
                                                                  const nlohmann::json& value) {
  // Null is a success that holds an empty pointer, so callers test twice: first for an error, then
  // for a menu.
  if (value.is_null()) return nullptr;
  // The size is tested before the elements are touched. A negative or fractional rid is refused
  // here, while elements after the second are ignored.
  if (!value.is_array() || value.size() < 2 || !value[0].is_number_unsigned()) {
    return std::unexpected("a tray menu must be given as [rid, kind]");
  }
  if (value[1] != "Menu" && value[1] != "Submenu") {
    return std::unexpected("a tray menu must be a menu or a submenu");
  }
  const auto kind = value[1] == "Menu" ? MenuObjectKind::Menu : MenuObjectKind::Submenu;
  return core.page_menus.objects.get(value[0].get<std::uint32_t>(), kind);
}

// Three outcomes: an error for an image that cannot be read, an empty optional for null, or the
// image itself.
std::expected<std::optional<OwnedRgbaImage>, std::string> read_icon(AppCore& core,
                                                                    const nlohmann::json& value) {
  if (value.is_null()) return std::optional<OwnedRgbaImage>();
  auto icon = image_from_json(core.resources, value);
  if (!icon) return std::unexpected(icon.error());
  return std::optional<OwnedRgbaImage>(std::move(*icon));
}

// Null gives an empty optional, which stays distinct from an empty text; the key serves only to
// name the argument in the error.
std::expected<std::optional<std::string>, std::string> read_text(const nlohmann::json& value,
                                                                 std::string_view key) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return std::unexpected(fmt::format("`{}` must be a text", key));
  return std::optional<std::string>(value.get<std::string>());
}

// All options are read and checked before the runtime is asked for anything, so a bad argument
// leaves no icon behind. After that each failure must undo the steps already done.
Result create_tray(AppCore& core, Invoke& invoke) {
  auto given = invoke.arg<std::optional<nlohmann::json>>("options");
  if (!given) return std::unexpected(given.error());
  // Options left out altogether count as {}, which makes an icon with a generated id and nothing
  // else set.
  const nlohmann::json options = given->value_or(nlohmann::json::object());
  if (!options.is_object()) return std::unexpected("the options must be an object");
  // A missing key becomes null, so the readers below treat "absent" and "null" alike.
  auto value = [&](std::string_view key) {
    const auto found = options.find(key);
    return found == options.end() ? nlohmann::json(nullptr) : *found;
  };

  TrayIcon icon;
  auto id = read_text(value("id"), "id");
  if (!id) return std::unexpected(id.error());
  // The argument of value_or is evaluated even when the page gave an id, so the counter advances
  // for every icon that gets this far. With the counter at 0, an icon named "a" followed by an
  // unnamed one makes the second "hostkit-tray-2".
  icon.id = id->value_or(fmt::format("hostkit-tray-{}", ++core.page_menus.generated_tray_ids));
  auto picture = read_icon(core, value("icon"));
  if (!picture) return std::unexpected(picture.error());
  icon.icon = std::move(*picture);
  auto tooltip = read_text(value("tooltip"), "tooltip");
  if (!tooltip) return std::unexpected(tooltip.error());
  icon.tooltip = *tooltip;
  auto menu = read_menu(core, value("menu"));
  if (!menu) return std::unexpected(menu.error());
  if (*menu) icon.menu = menu_of(**menu);
  auto title = read_text(value("title"), "title");
  if (!title) return std::unexpected(title.error());
  // What only some desktops have is set after the icon exists, where a refusal can be told.
  TrayChange extra;
  if (*title) extra.title = *title;
  // "menuOnLeftClick" wins over "showMenuOnLeftClick" unless it is null; false counts as given. A
  // value that is not a boolean is ignored, not rejected.
  const nlohmann::json left =
      value("menuOnLeftClick").is_null() ? value("showMenuOnLeftClick") : value("menuOnLeftClick");
  if (left.is_boolean()) extra.menu_on_left_click = left.get<bool>();

  PageTray tray;
  tray.id = icon.id;
  // The entry shares ownership of the menu object, so the menu lives at least as long as the entry
  // refers to it.
  tray.menu = *menu;
  auto channel = invoke.optional_channel_arg("handler");
  if (!channel) return std::unexpected(channel.error());
  if (*channel) {
    // The action keeps its own copy of the channel and ignores a failed send. Without a handler
    // the action stays empty, which the event callback tests before calling it.
    tray.action = [channel = **channel](const nlohmann::json& event) { (void)channel.send(event); };
  }
  // Weak, because the resource callback below is stored inside the core: a shared pointer there
  // would make the core keep itself alive.
  std::weak_ptr<AppCore> weak = core.weak_from_this();
  // The entry is looked up by id at each event instead of being captured, so events that come
  // before the entry is added or after it is erased are dropped.
  auto on_icon = [weak, id = icon.id](const TrayIconEvent& event) {
    auto alive = weak.lock();
    if (!alive) return;
    const auto found = alive->page_menus.trays.find(id);
    if (found != alive->page_menus.trays.end() && found->second.action) {
      found->second.action(event_json(id, event));
    }
  };
  auto created = core.runtime->create_tray(icon, page_menu_delivery(core), std::move(on_icon));
  if (!created) return std::unexpected(created.error());
  if (extra.title || extra.menu_on_left_click) {
    // At this point only the runtime knows the icon, so removing it there undoes everything.
    if (auto applied = core.runtime->update_tray(icon.id, extra); !applied) {
      (void)core.runtime->remove_tray(icon.id);
      return std::unexpected(applied.error());
    }
  }
  // Closing its resource id takes the icon away.
  auto rid = core.resources.add(std::make_shared<TrayResource>([weak, id = icon.id] {
    // The erase decides whether there is anything to remove: without an entry the runtime is not
    // called. Once the core is being destroyed the lock fails and nothing is touched.
    auto alive = weak.lock();
    if (alive && alive->page_menus.trays.erase(id) != 0) (void)alive->runtime->remove_tray(id);
  }));
  if (!rid) {
    (void)core.runtime->remove_tray(icon.id);
    return std::unexpected(std::move(rid.error()));
  }
  // The rid exists only after the resource was added, and target_tray finds the entry by it, so it
  // must be set before the entry is moved into the map.
  tray.rid = *rid;
  core.page_menus.trays.emplace(icon.id, std::move(tray));
  // The id is returned along with the rid because the page may not have chosen it.
  return nlohmann::ordered_json::array({*rid, icon.id});
}

// The page's tray icon that the command names by "rid".
std::expected<std::map<std::string, PageTray>::iterator, std::string> target_tray(AppCore& core,
                                                                                  Invoke& invoke) {
  auto rid = invoke.arg<ResourceId>("rid");
  if (!rid) return std::unexpected(rid.error());
  // Makes sure that the rid names a tray and not some other kind of resource, before the scan.
  if (auto held = core.resources.get<TrayResource>(*rid); !held) {
    return std::unexpected(std::move(held.error()));
  }
  auto& trays = core.page_menus.trays;
  // The map is keyed by tray id, so a rid has to be searched for entry by entry.
  const auto found = std::find_if(trays.begin(), trays.end(),
                                  [&](const auto& entry) { return entry.second.rid == *rid; });
  if (found == trays.end()) return std::unexpected(fmt::format("resource id {} not found", *rid));
  return found;
}

// Fills a TrayChange with what the command names, lets the runtime apply it, and updates the
// page's entry only after that succeeded.
Result change_tray(AppCore& core, Invoke& invoke, const std::string& command) {
  auto tray = target_tray(core, invoke);
  if (!tray) return std::unexpected(tray.error());
  PageTray& page_tray = (*tray)->second;
  // A missing argument and an explicit null both come back as null; only an argument that cannot
  // be read is an error.
  auto arg = [&](std::string_view key) -> std::expected<nlohmann::json, std::string> {
    auto value = invoke.arg<std::optional<nlohmann::json>>(key);
    if (!value) return std::unexpected(value.error());
    return value->value_or(nullptr);
  };
  TrayChange change;
  // Starts as the present menu, so commands other than set_menu write the same one back at the
  // end.
  std::shared_ptr<MenuObject> new_menu = page_tray.menu;
  if (command == "set_icon" || command == "set_icon_with_as_template") {
    auto given = arg("icon");
    if (!given) return std::unexpected(given.error());
    auto icon = read_icon(core, *given);
    if (!icon) return std::unexpected(icon.error());
    change.icon = std::move(*icon);
  } else if (command == "set_menu") {
    auto given = arg("menu");
    if (!given) return std::unexpected(given.error());
    auto menu = read_menu(core, *given);
    if (!menu) return std::unexpected(menu.error());
    new_menu = *menu;
    change.menu = *menu ? std::optional<Menu>(menu_of(**menu)) : std::nullopt;
  } else if (command == "set_tooltip" || command == "set_title") {
    // One key serves as argument name and in the error text. The conditional below picks the field
    // itself, not a copy, so the assignment reaches the change.
    const std::string key = command == "set_tooltip" ? "tooltip" : "title";
    auto given = arg(key);
    if (!given) return std::unexpected(given.error());
    auto text = read_text(*given, key);
    if (!text) return std::unexpected(text.error());
    (command == "set_tooltip" ? change.tooltip : change.title) = *text;
  } else if (command == "set_visible") {
    auto visible = invoke.arg<bool>("visible");
    if (!visible) return std::unexpected(visible.error());
    change.visible = *visible;
  } else if (command == "set_show_menu_on_left_click") {
    auto on_left = invoke.arg<bool>("onLeft");
    if (!on_left) return std::unexpected(on_left.error());
    change.menu_on_left_click = *on_left;
  } else {
    // set_icon_as_template and set_temp_dir_path: what they change belongs to other desktops,
    // or is kept in the runtime's own private folder here; accepted and left as it is.
    return nullptr;
  }
  auto applied = core.runtime->update_tray(page_tray.id, change);
  if (!applied) return std::unexpected(applied.error());
  // Reached only when the runtime accepted the change; after a refusal the entry still holds the
  // earlier menu.
  page_tray.menu = std::move(new_menu);
  return nullptr;
}

Result run_tray_command(AppCore& core, Invoke& invoke, const std::string& command) {
  if (command == "new") return create_tray(core, invoke);
  if (command == "get_by_id" || command == "remove_by_id") {
    auto id = invoke.arg<std::string>("id");
    if (!id) return std::unexpected(id.error());
    auto& trays = core.page_menus.trays;
    const auto found = trays.find(*id);
    if (command == "get_by_id") {
      // An unknown id is an ordinary answer here, null, whereas remove_by_id reports it as an
      // error.
      return found == trays.end() ? nlohmann::ordered_json(nullptr)
                                  : nlohmann::ordered_json(found->second.rid);
    }
    if (found == trays.end()) {
      return std::unexpected(fmt::format("no tray icon `{}` made by a page", *id));
    }
    // Closing the resource takes the icon away.
    auto closed = core.resources.close(found->second.rid);
    // The resource's callback erases this entry from the map, so `found` must not be used after
    // the close.
    if (!closed) return std::unexpected(std::move(closed.error()));
    return nullptr;
  }
  static constexpr std::array<std::string_view, 9> changes = {"set_icon",
                                                              "set_icon_with_as_template",
                                                              "set_menu",
                                                              "set_tooltip",
                                                              "set_title",
                                                              "set_visible",
                                                              "set_show_menu_on_left_click",
                                                              "set_icon_as_template",
                                                              "set_temp_dir_path"};
  // change_tray answers null to names it has no branch for, so this list is what keeps unknown
  // commands from looking successful.
  if (std::find(changes.begin(), changes.end(), command) != changes.end()) {
    return change_tray(core, invoke, command);
  }
  // The empty text tells serve_tray_command that no command matched.
  return std::unexpected(std::string());
}

}  // namespace

bool serve_tray_command(AppCore& core, Invoke& invoke) {
  const std::string command = invoke.command();
  Result result = run_tray_command(core, invoke, command);
  // A real failure therefore needs a non-empty text, or it would be taken for an unknown command
  // and the resolver left unanswered.
  if (!result && result.error().empty()) return false;
  invoke.resolver().respond_result(std::move(result));
  return true;
}

}  // namespace hostkit
