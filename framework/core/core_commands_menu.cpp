// "plugin:menu|...": menus and items that pages make, change, set as the application or a
// window's menu and show as context menus. Objects are addressed by resource id and kind; the
// page learns of chosen items through the action channel it passed when it made them.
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
using Object = MenuResources::Object;

// [rid, kind, id]: how an object is named to the page.
Result reference_of(MenuResources& objects, const Object& object) {
  // Asking for the id can fail because an object may not have one yet: the items of a default menu
  // are numbered only when they are first named to the page.
  auto rid = objects.id_of(object);
  if (!rid) return std::unexpected(std::move(rid.error()));
  return nlohmann::ordered_json::array(
      {*rid, std::string(menu_object_kind_name(object->kind)), object->id});
}

// The error texts name no argument, because this also reads kinds inside item references;
// `kind_arg` adds the argument and the command.
std::expected<MenuObjectKind, std::string> read_kind(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected("a menu kind must be a text");
  auto kind = menu_object_kind_from_name(value.get<std::string>());
  if (!kind)
    return std::unexpected(fmt::format("unknown menu kind `{}`", value.get<std::string>()));
  return *kind;
}

// The "kind" argument.
std::expected<MenuObjectKind, std::string> kind_arg(Invoke& invoke) {
  auto value = invoke.arg<nlohmann::json>("kind");
  if (!value) return std::unexpected(value.error());
  auto kind = read_kind(*value);
  if (!kind) return std::unexpected(invalid_args_text("kind", invoke.command(), kind.error()));
  return kind;
}

// An object the page names by [rid, kind].
std::expected<Object, std::string> read_reference(MenuResources& objects,
                                                  const nlohmann::json& value) {
  // Only the first two elements are looked at, so the [rid, kind, id] that `reference_of` hands
  // out can be passed back unchanged. A negative or fractional rid is refused here, before any
  // lookup.
  if (!value.is_array() || value.size() < 2 || !value[0].is_number_unsigned()) {
    return std::unexpected("a menu item must be given as [rid, kind]");
  }
  auto kind = read_kind(value[1]);
  if (!kind) return std::unexpected(kind.error());
  return objects.get(value[0].get<std::uint32_t>(), *kind);
}

// The object the command is about: "rid" and "kind".
std::expected<Object, std::string> target_object(AppCore& core, Invoke& invoke,
                                                 std::optional<MenuObjectKind> kind = {}) {
  auto rid = invoke.arg<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  // When the caller fixes the kind, the page's "kind" argument is not read at all. Otherwise it is
  // required, and the lookup takes both rid and kind.
  if (!kind) {
    auto named = kind_arg(invoke);
    if (!named) return std::unexpected(named.error());
    kind = *named;
  }
  return core.page_menus.objects.get(*rid, *kind);
}

// A single reference is recognised by its first element not being a list: [7, kind] becomes [[7,
// kind]], while [[7, kind], [8, kind]] and an empty list stay as they are. All references are
// resolved before the caller changes a menu, so one bad entry leaves the menu untouched.
std::expected<std::vector<Object>, std::string> read_items(AppCore& core, Invoke& invoke) {
  auto items = invoke.arg<nlohmann::json>("items");
  if (!items) return std::unexpected(items.error());
  // One item may be given on its own.
  const nlohmann::json list = items->is_array() && !items->empty() && !items->front().is_array()
                                  ? nlohmann::json::array({*items})
                                  : *items;
  if (!list.is_array()) return std::unexpected("items must be a list of [rid, kind]");
  std::vector<Object> out;
  for (const auto& item : list) {
    auto object = read_reference(core.page_menus.objects, item);
    if (!object) return std::unexpected(object.error());
    out.push_back(std::move(*object));
  }
  return out;
}

// The page's action: the chosen item's id goes to the channel it passed as "handler".
std::expected<std::function<void(const std::string&)>, std::string> read_action(Invoke& invoke) {
  auto channel = invoke.optional_channel_arg("handler");
  if (!channel) return std::unexpected(channel.error());
  // Without a handler the result is an empty function, which must be tested before it is called.
  if (!*channel) return std::function<void(const std::string&)>();
  // The channel is copied into the function because the action outlives this call. The outcome of
  // sending is dropped: no page call is waiting for an answer when an item is chosen.
  return [channel = **channel](const std::string& id) { (void)channel.send(id); };
}

// Reads one optional entry with three outcomes: missing or null gives an empty optional, a fitting
// value gives that value, and anything else is an error. {"enabled": "yes"} yields "the option
// `enabled` must be true or false".
template <typename T>
std::expected<std::optional<T>, std::string> option(const nlohmann::json& options,
                                                    std::string_view key, std::string_view what) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null()) return std::optional<T>();
  // `get` throws when the JSON type does not fit. Catching it here keeps the menu code on returned
  // errors throughout.
  try {
    return std::optional<T>(found->get<T>());
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(fmt::format("the option `{}` must be {}", key, what));
  }
}

std::expected<PredefinedItem, std::string> read_predefined(const nlohmann::json& options) {
  const auto found = options.find("item");
  if (found == options.end()) return std::unexpected("a predefined item needs `item`");
  // "Copy", or {"About": {...}} whose details this framework does not show.
  std::string name;
  // Any other shape, such as a number or an object with two members, leaves `name` empty and is
  // left to the lookup below. The error quotes the JSON as it was given, not the extracted name.
  if (found->is_string()) {
    name = found->get<std::string>();
  } else if (found->is_object() && found->size() == 1) {
    name = found->begin().key();
  }
  auto item = predefined_item_from_name(name);
  if (!item) return std::unexpected(fmt::format("unknown predefined item `{}`", found->dump()));
  return *item;
}

// Every option is read and checked before `create` is called, so a bad one returns without leaving
// a resource behind. New options belong in that first part as well.
Result create_object(AppCore& core, Invoke& invoke) {
  auto kind = kind_arg(invoke);
  if (!kind) return std::unexpected(kind.error());
  auto given = invoke.arg<std::optional<nlohmann::json>>("options");
  if (!given) return std::unexpected(given.error());
  // Without options an empty object stands in, and the defaults below apply: empty text, enabled,
  // not checked.
  const nlohmann::json options = given->value_or(nlohmann::json::object());
  if (!options.is_object()) return std::unexpected("the options must be an object");

  MenuObjectOptions made;
  auto id = option<std::string>(options, "id", "a text");
  if (!id) return std::unexpected(id.error());
  // Stays an empty optional when the page gave no id. The id the object ends up with is part of
  // the answer.
  made.id = *id;
  auto text = option<std::string>(options, "text", "a text");
  if (!text) return std::unexpected(text.error());
  made.text = text->value_or("");
  auto enabled = option<bool>(options, "enabled", "true or false");
  if (!enabled) return std::unexpected(enabled.error());
  made.enabled = enabled->value_or(true);
  auto checked = option<bool>(options, "checked", "true or false");
  if (!checked) return std::unexpected(checked.error());
  made.checked = checked->value_or(false);
  auto accelerator = option<std::string>(options, "accelerator", "a text");
  if (!accelerator) return std::unexpected(accelerator.error());
  made.accelerator = *accelerator;
  // For any other kind an `icon` option is ignored, not refused.
  if (*kind == MenuObjectKind::Icon && options.contains("icon") && !options["icon"].is_null()) {
    auto icon = image_from_json(core.resources, options["icon"]);
    if (!icon) return std::unexpected(icon.error());
    made.icon = std::move(*icon);
  }
  if (*kind == MenuObjectKind::Predefined) {
    auto item = read_predefined(options);
    if (!item) return std::unexpected(item.error());
    made.predefined = *item;
    // Runs after the general text option was read, so a text from the page wins and only a missing
    // or empty one is replaced.
    if (made.text.empty()) made.text = predefined_item_text(*item);
  }
  std::vector<Object> items;
  if (options.contains("items") && !options["items"].is_null()) {
    // The check looks at the presence of `items`, not their number: even an empty list is refused
    // for a plain item.
    if (*kind != MenuObjectKind::Menu && *kind != MenuObjectKind::Submenu) {
      return std::unexpected("only a menu or a submenu holds items");
    }
    // Unlike `read_items`, a lone reference is not accepted here: in [7, kind] the first element,
    // 7, is no reference and is refused.
    for (const auto& item : options["items"]) {
      auto object = read_reference(core.page_menus.objects, item);
      if (!object) return std::unexpected(object.error());
      items.push_back(std::move(*object));
    }
  }
  // The handler is an argument of the command itself, beside `options` and not inside it.
  auto action = read_action(invoke);
  if (!action) return std::unexpected(action.error());
  made.action = std::move(*action);

  auto created = core.page_menus.objects.create(*kind, std::move(made));
  if (!created) return std::unexpected(std::move(created.error()));
  auto& [rid, object] = *created;
  // `insert` is called for every kind, also with an empty list, but its refusal counts only if
  // there was something to insert. A plain item without children therefore passes.
  if (auto inserted = MenuResources::insert(*object, items, std::nullopt);
      !items.empty() && !inserted) {
    (void)core.page_menus.objects.close(rid);  // a refusal leaves nothing behind
    return std::unexpected(inserted.error());
  }
  return nlohmann::ordered_json::array({rid, object->id});
}

// The framework's default menu as page objects.
Object object_of(MenuResources& objects, const MenuEntry& entry, MenuObjectKind kind) {
  // Copies the entry and everything below it by calling itself for each child. The kind comes from
  // the caller because the topmost entry is only a holder and has no kind of its own. No action is
  // set on the copies.
  auto object = std::make_shared<MenuObject>();
  object->kind = kind;
  object->id = entry.id;
  object->text = entry.text;
  object->enabled = entry.enabled;
  object->checked = entry.checked;
  object->accelerator = entry.accelerator;
  object->predefined = entry.predefined;
  for (const auto& child : entry.children) {
    // Submenu, check and normal entries have a counterpart; every other entry kind becomes a
    // predefined item.
    const MenuObjectKind child_kind = child.kind == MenuEntryKind::Submenu ? MenuObjectKind::Submenu
                                      : child.kind == MenuEntryKind::Check ? MenuObjectKind::Check
                                      : child.kind == MenuEntryKind::Normal
                                          ? MenuObjectKind::Item
                                          : MenuObjectKind::Predefined;
    object->children.push_back(object_of(objects, child, child_kind));
  }
  // An entry without an id gets a generated one, so each object can be told apart by id even
  // before it has a resource id. The children are done first and draw their ids before the parent.
  if (object->id.empty()) object->id = objects.generated_item_id();
  return object;
}

// Only the menu gets a resource id now; its items get one when the page reaches them.
Result create_default(AppCore& core) {
  // The root entry exists only to carry the top-level entries into `object_of`. The answer has the
  // same [rid, id] form as that of `new`.
  MenuEntry root;
  root.children = default_menu(core.context.config.product_name).entries;
  Object menu = object_of(core.page_menus.objects, root, MenuObjectKind::Menu);
  auto rid = core.page_menus.objects.add(menu);
  if (!rid) return std::unexpected(std::move(rid.error()));
  return nlohmann::ordered_json::array({*rid, menu->id});
}

// Serves `append`, `prepend` and `insert`, which differ only in the position: none for `append`, 0
// for `prepend`, the page's number for `insert`.
Result change_items(AppCore& core, Invoke& invoke, const std::string& command) {
  auto menu = target_object(core, invoke);
  if (!menu) return std::unexpected(menu.error());
  auto items = read_items(core, invoke);
  if (!items) return std::unexpected(items.error());
  std::optional<std::size_t> position;
  if (command == "prepend") position = 0;
  if (command == "insert") {
    auto at = invoke.arg<std::size_t>("position");
    if (!at) return std::unexpected(at.error());
    position = *at;
  }
  auto inserted = MenuResources::insert(**menu, *items, position);
  if (!inserted) return std::unexpected(inserted.error());
  // Comes after the change, and only if it succeeded. A menu in use was handed over as the result
  // of `menu_of` at that time, so changing the objects alone would not reach it.
  refresh_page_menus(core, **menu);
  return nullptr;
}

// Where a menu was set: its previous page menu, named to the page, or null.
Result previous_of(MenuResources& objects, const Object& previous) {
  // Null means that no page menu had been set there before.
  return previous ? reference_of(objects, previous) : nlohmann::ordered_json(nullptr);
}

Result set_as_app_menu(AppCore& core, Invoke& invoke) {
  auto menu = target_object(core, invoke, MenuObjectKind::Menu);
  if (!menu) return std::unexpected(menu.error());
  // The menu is installed before it is recorded. If that is refused, `app_menu` still names the
  // menu that was there.
  if (auto installed = core.install_app_menu(menu_of(**menu)); !installed) {
    return std::unexpected(installed.error());
  }
  // Holding the shared object here keeps it alive while it is the application menu, whatever the
  // page does with its resource id.
  Object previous = std::exchange(core.page_menus.app_menu, *menu);
  return previous_of(core.page_menus.objects, previous);
}

Result set_as_window_menu(AppCore& core, Invoke& invoke) {
  auto menu = target_object(core, invoke, MenuObjectKind::Menu);
  if (!menu) return std::unexpected(menu.error());
  auto label = invoke.arg<std::optional<std::string>>("window");
  if (!label) return std::unexpected(label.error());
  // Without a "window" argument the caller's own window is meant. The label is not looked up here;
  // an unknown one is left to the runtime to refuse.
  const std::string window = label->value_or(invoke.calling_window().label());
  auto installed = core.runtime->set_window_menu(window, menu_of(**menu));
  if (!installed) return std::unexpected(installed.error());
  // Indexing creates an empty entry for a window that had no page menu, and the exchange then
  // yields null for it. This follows the runtime's acceptance, so a refused label adds no entry.
  Object previous = std::exchange(core.page_menus.window_menus[window], *menu);
  return previous_of(core.page_menus.objects, previous);
}

// Null gives an empty position. An object with a single member that is itself an object is
// unwrapped: {"Logical": {"x": 10, "y": 20}} gives 10 and 20. The wrapper's name is not looked at
// and the numbers are not scaled. {"x": 5} is not unwrapped, since its member is a number, and is
// refused for lacking y.
std::expected<std::optional<MenuPosition>, std::string> read_position(const nlohmann::json& at) {
  if (at.is_null()) return std::optional<MenuPosition>();
  // {x, y}, or the same wrapped as {"Logical": {x, y}} / {"Physical": {x, y}}.
  const nlohmann::json& point =
      at.is_object() && at.size() == 1 && at.begin()->is_object() ? *at.begin() : at;
  if (!point.is_object() || !point.contains("x") || !point.contains("y") ||
      !point["x"].is_number() || !point["y"].is_number()) {
    return std::unexpected("a position must be {x, y}");
  }
  return MenuPosition{point["x"].get<double>(), point["y"].get<double>()};
}

Result popup(AppCore& core, Invoke& invoke) {
  auto menu = target_object(core, invoke);
  if (!menu) return std::unexpected(menu.error());
  // The kind is the page's choice here, unlike for the two commands that set a menu, so an item
  // without children has to be turned away explicitly.
  if (!(*menu)->holds_items()) return std::unexpected("only a menu or a submenu can be shown");
  auto label = invoke.arg<std::optional<std::string>>("window");
  if (!label) return std::unexpected(label.error());
  auto at = invoke.arg<std::optional<nlohmann::json>>("at");
  if (!at) return std::unexpected(at.error());
  auto position = read_position(at->value_or(nullptr));
  if (!position) return std::unexpected(position.error());
  // An empty position is passed on as such and leaves the place to the runtime. The choice made in
  // the menu comes back later through the delivery function, not through this call's answer.
  auto shown = core.runtime->popup_menu(label->value_or(invoke.calling_window().label()),
                                        menu_of(**menu), *position, page_menu_delivery(core));
  if (!shown) return std::unexpected(shown.error());
  return nullptr;
}

// The kinds that may carry an accelerator; predefined items, menus and submenus are left out.
bool is_item(const MenuObject& object) {
  return object.kind == MenuObjectKind::Item || object.kind == MenuObjectKind::Check ||
         object.kind == MenuObjectKind::Icon;
}

// The three queries return at once; the setters fall through to the refresh at the end. Each
// setter checks the kind, then reads its argument, and only then writes, so a failed call leaves
// the item as it was.
Result item_state(AppCore& core, Invoke& invoke, const std::string& command) {
  auto object = target_object(core, invoke);
  if (!object) return std::unexpected(object.error());
  MenuObject& item = **object;
  const std::string kind(menu_object_kind_name(item.kind));
  auto refuse = [&] {
    return std::unexpected(fmt::format("`{}` does not apply to a {}", command, kind));
  };
  if (command == "text") {
    // Only a menu lacks a text; a submenu and a predefined item have one that can be read and set.
    if (item.kind == MenuObjectKind::Menu) return refuse();
    return item.text;
  }
  if (command == "is_enabled") {
    if (item.kind == MenuObjectKind::Menu || item.kind == MenuObjectKind::Predefined)
      return refuse();
    return item.enabled;
  }
  if (command == "is_checked") {
    if (item.kind != MenuObjectKind::Check) return refuse();
    return item.checked;
  }
  if (command == "set_text") {
    if (item.kind == MenuObjectKind::Menu) return refuse();
    auto text = invoke.arg<std::string>("text");
    if (!text) return std::unexpected(text.error());
    item.text = std::move(*text);
  } else if (command == "set_enabled") {
    if (item.kind == MenuObjectKind::Menu || item.kind == MenuObjectKind::Predefined)
      return refuse();
    auto enabled = invoke.arg<bool>("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    item.enabled = *enabled;
  } else if (command == "set_checked") {
    if (item.kind != MenuObjectKind::Check) return refuse();
    auto checked = invoke.arg<bool>("checked");
    if (!checked) return std::unexpected(checked.error());
    item.checked = *checked;
  } else if (command == "set_accelerator") {
    if (!is_item(item)) return refuse();
    auto accelerator = invoke.arg<std::optional<std::string>>("accelerator");
    if (!accelerator) return std::unexpected(accelerator.error());
    // A missing accelerator clears the one the item had.
    item.accelerator = std::move(*accelerator);
  } else {  // set_icon
    if (item.kind != MenuObjectKind::Icon) return refuse();
    auto given = invoke.arg<std::optional<nlohmann::json>>("icon");
    if (!given) return std::unexpected(given.error());
    // Decoded into a local first, so an unreadable image keeps the old icon. A missing icon leaves
    // the local empty and thereby removes the old one.
    std::optional<OwnedRgbaImage> icon;
    if (*given) {
      auto decoded = image_from_json(core.resources, **given);
      if (!decoded) return std::unexpected(decoded.error());
      icon = std::move(*decoded);
    }
    item.icon = std::move(icon);
  }
  // Reached only after a setter has written its value; it brings menus already in use in line with
  // the changed item.
  refresh_page_menus(core, item);
  return nullptr;
}

// An error with an empty text is the signal that no such menu command exists, and
// `serve_menu_command` relies on it. Every genuine failure must therefore carry a text, or the
// page's call would be passed on as unknown.
Result run_menu_command(AppCore& core, Invoke& invoke, const std::string& command) {
  MenuResources& objects = core.page_menus.objects;
  if (command == "new") return create_object(core, invoke);
  if (command == "create_default") return create_default(core);
  if (command == "append" || command == "prepend" || command == "insert") {
    return change_items(core, invoke, command);
  }
  if (command == "remove") {
    auto menu = target_object(core, invoke);
    if (!menu) return std::unexpected(menu.error());
    auto given = invoke.arg<nlohmann::json>("item");
    if (!given) return std::unexpected(given.error());
    auto item = read_reference(objects, *given);
    if (!item) return std::unexpected(item.error());
    // Removes by identity: the page names the item itself, and an item the menu cannot give up is
    // an error. `remove_at` below goes by place instead.
    auto removed = MenuResources::remove(**menu, **item);
    if (!removed) return std::unexpected(removed.error());
    refresh_page_menus(core, **menu);
    return nullptr;
  }
  if (command == "remove_at") {
    auto menu = target_object(core, invoke);
    if (!menu) return std::unexpected(menu.error());
    auto position = invoke.arg<std::size_t>("position");
    if (!position) return std::unexpected(position.error());
    Object removed = MenuResources::remove_at(**menu, *position);
    // A position that yields nothing is answered with null, not an error, and no refresh is needed
    // because nothing changed.
    if (!removed) return nullptr;
    refresh_page_menus(core, **menu);
    // `removed` still holds the object after it left the menu, so the page gets a reference with
    // which it can insert the item elsewhere.
    return reference_of(objects, removed);
  }
  if (command == "items") {
    auto menu = target_object(core, invoke);
    if (!menu) return std::unexpected(menu.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Naming a child may assign it a resource id on the spot. If that fails for one child, the
    // whole command fails and no partial list is returned.
    for (const auto& child : (*menu)->children) {
      auto reference = reference_of(objects, child);
      if (!reference) return reference;
      list.push_back(std::move(*reference));
    }
    return list;
  }
  if (command == "get") {
    auto menu = target_object(core, invoke);
    if (!menu) return std::unexpected(menu.error());
    auto id = invoke.arg<std::string>("id");
    if (!id) return std::unexpected(id.error());
    // Searches by the item's own id, not its resource id. No match is answered with null.
    Object found = MenuResources::find(**menu, *id);
    return found ? reference_of(objects, found) : nlohmann::ordered_json(nullptr);
  }
  if (command == "popup") return popup(core, invoke);
  if (command == "set_as_app_menu") return set_as_app_menu(core, invoke);
  if (command == "set_as_window_menu") return set_as_window_menu(core, invoke);
  if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
    // The application menus of one desktop only; accepted so shared page code runs here.
    auto submenu = target_object(core, invoke, MenuObjectKind::Submenu);
    // The reference is still checked, so a rid that does not name a submenu fails here too.
    if (!submenu) return std::unexpected(submenu.error());
    return nullptr;
  }
  static constexpr std::array<std::string_view, 8> state_commands = {
      "text",       "set_text",    "is_enabled",      "set_enabled",
      "is_checked", "set_checked", "set_accelerator", "set_icon"};
  if (std::find(state_commands.begin(), state_commands.end(), command) != state_commands.end()) {
    return item_state(core, invoke, command);
  }
  // The empty text marks an unknown command, as agreed with `serve_menu_command`.
  return std::unexpected(std::string());
}

}  // namespace

bool serve_menu_command(AppCore& core, Invoke& invoke) {
  const std::string command = invoke.command();
  if (command.empty()) return false;
  Result result = run_menu_command(core, invoke, command);
  // The call has not been answered at this point, so returning false lets `serve_core_command` go
  // on to its own reply.
  if (!result && result.error().empty()) return false;
  invoke.resolver().respond_result(std::move(result));
  return true;
}

}  // namespace hostkit
