/*
 * Turns a menu description into GTK menu widgets and wires the items that can be chosen to the
 * callbacks in MenuActions. build_bar and build_popup store the callbacks, empty the id table and
 * call fill, which has make_item build the widget for an entry; a submenu entry leads back into
 * fill, so nesting is handled by recursion. The widgets belong to the menu they sit in, while
 * items_ keeps plain pointers to those with an id. The item handlers capture the BuiltMenu itself,
 * so it must stay at its address for as long as the widgets can be chosen.
 */
#include "framework/runtime/gtk/gtk_menu_builder.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <memory>
#include <string_view>

#include "base/callback_firewall.h"
#include "framework/runtime/common/accelerator_text.h"

namespace hostkit::gtk {

namespace {

// One item's reaction, owned by the item's widget.
struct ItemData {
  std::function<void()> chosen;
};

// Called from GTK's C code, which no exception may cross; hence the noexcept and the firewall
// around the callback.
void on_item_activate(GtkMenuItem*, gpointer data) noexcept {
  auto* item = static_cast<ItemData*>(data);
  if (item->chosen) base::callback_firewall("gtk runtime", "menu item", item->chosen);
}

void connect(GtkWidget* widget, std::function<void()> chosen) {
  auto data = std::make_unique<ItemData>(ItemData{std::move(chosen)});
  // release() hands the data to the signal connection. The destroy notify takes it back into a
  // unique_ptr, so it is freed when the handler goes, at the latest with the widget.
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_item_activate), data.release(),
      [](gpointer data, GClosure*) { std::unique_ptr<ItemData>(static_cast<ItemData*>(data)); },
      GConnectFlags{});
}

// A plain item with its picture before the text, at the size of a menu icon.
GtkWidget* item_with_icon(const std::string& text, const OwnedRgbaImage& icon) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // gdk_pixbuf_new_from_data borrows the bytes and reads width * 4 of them per row (128 for a
  // picture 32 wide), so the picture is checked first. A malformed one leaves the item with its
  // text alone.
  if (icon.view().well_formed()) {
    const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    // 16 stands when GTK cannot tell the size of a menu icon.
    int side = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &side, nullptr);
    // The scaled copy owns its pixels; the picture's own bytes are not kept.
    const auto scaled = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf.get(), side, side, GDK_INTERP_BILINEAR));
    if (scaled) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled.get()));
  }
  GtkWidget* label = gtk_accel_label_new(text.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  // The label is a child of a bare menu item, so it must be told whose key binding to display.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  gtk_widget_show_all(box);
  return item;
}

}  // namespace

namespace {

// GTK's key names, whose case matters, in the order of runtime::NamedKey.
constexpr std::array GTK_KEY_NAMES{
    "comma",   "period",    "plus",      "equal",  "minus",  "space", "Return",
    "Tab",     "Escape",    "BackSpace", "Delete", "Insert", "Home",  "End",
    "Page_Up", "Page_Down", "Up",        "Down",   "Left",   "Right",
};
// Checks the count alone: a new NamedKey also needs its name at the same position here, or later
// keys get the wrong names.
static_assert(GTK_KEY_NAMES.size() == runtime::NAMED_KEY_COUNT);

std::string gtk_key_name(const runtime::AcceleratorKey& key) {
  if (key.named) return std::string(GTK_KEY_NAMES[static_cast<std::size_t>(*key.named)]);
  // Function keys: GTK knows them only as "F1" to "F35", never in lower case.
  if (key.function != 0) return fmt::format("F{}", key.function);
  // The cast to unsigned char comes first because tolower is undefined for negative char values.
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key.character))));
}

}  // namespace

// Modifiers are written in a fixed order, whatever order the text had them in. A key parsed as Alt
// with function key 4 gives "<Alt>F4".
std::string gtk_accelerator_text(const std::string& accelerator) {
  const auto parsed = runtime::parse_accelerator_text(accelerator);
  if (!parsed) return {};
  std::string out;
  if (parsed->control) out += "<Control>";
  if (parsed->shift) out += "<Shift>";
  if (parsed->alt) out += "<Alt>";
  if (parsed->super) out += "<Super>";
  return out + gtk_key_name(parsed->key);
}

WidgetPtr BuiltMenu::build_bar(const Menu& menu, GtkAccelGroup* accelerators, BuiltMenu& into,
                               MenuActions actions) {
  // The callbacks are replaced and the old pointers dropped before the new items are made, since
  // the handlers read actions_ when an item is chosen, not when it is built.
  into.actions_ = std::move(actions);
  into.items_.clear();
  WidgetPtr bar = own_widget(gtk_menu_bar_new());
  into.fill(GTK_MENU_SHELL(bar.get()), menu.entries, accelerators);
  return bar;
}

WidgetPtr BuiltMenu::build_popup(const Menu& menu, BuiltMenu& into, MenuActions actions) {
  into.actions_ = std::move(actions);
  into.items_.clear();
  WidgetPtr popup = own_widget(gtk_menu_new());
  // Without an accelerator group, make_item binds no keys for a pop-up.
  into.fill(GTK_MENU_SHELL(popup.get()), menu.entries, nullptr);
  return popup;
}

void BuiltMenu::fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                     GtkAccelGroup* accelerators) {
  for (const auto& entry : entries) {
    GtkWidget* item = make_item(entry, accelerators);
    if (item == nullptr) continue;
    gtk_menu_shell_append(shell, item);
    // New GTK widgets start hidden, so each item is shown here; the shell itself is left to the
    // caller.
    gtk_widget_show(item);
  }
}

GtkWidget* BuiltMenu::make_item(const MenuEntry& entry, GtkAccelGroup* accelerators) {
  GtkWidget* item = nullptr;
  switch (entry.kind) {
    case MenuEntryKind::Submenu: {
      item = gtk_menu_item_new_with_mnemonic(entry.text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(GTK_MENU_SHELL(submenu), entry.children, accelerators);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      break;
    }
    case MenuEntryKind::Predefined: {
      // A separator returns early: it gets no handler, no entry in items_ and no key.
      if (entry.predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
      const std::string text =
          entry.text.empty() ? predefined_item_text(entry.predefined) : entry.text;
      // Made with a plain label, so an underscore in this text is shown as it is and marks no
      // mnemonic.
      item = gtk_menu_item_new_with_label(text.c_str());
      const PredefinedItem which = entry.predefined;
      connect(item, [this, which] {
        if (actions_.on_predefined) actions_.on_predefined(which);
      });
      break;
    }
    case MenuEntryKind::Check: {
      item = gtk_check_menu_item_new_with_mnemonic(entry.text.c_str());
      // Set before the handler is connected, because changing the state emits "activate" and would
      // report a choice nobody made.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
      const std::string id = entry.id;
      connect(item, [this, id, item] {
        // set_checked makes GTK emit "activate" on the items it changes. Those echoes stop here;
        // otherwise one click would be reported once more for every copy that follows it.
        if (updating_) return;
        // Every copy of the item shows the state the user just chose.
        const bool checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
        set_checked(id, checked);
        if (actions_.on_item) actions_.on_item(id, checked);
      });
      break;
    }
    case MenuEntryKind::Normal: {
      item = entry.icon ? item_with_icon(entry.text, *entry.icon)
                        : gtk_menu_item_new_with_mnemonic(entry.text.c_str());
      const std::string id = entry.id;
      connect(item, [this, id] {
        if (!updating_ && actions_.on_item) actions_.on_item(id, std::nullopt);
      });
      break;
    }
  }
  gtk_widget_set_sensitive(item, entry.enabled);
  // The same id may occur several times in a menu, so the widgets are collected in a list, in the
  // order they are built.
  if (!entry.id.empty()) items_[entry.id].push_back(item);
  if (accelerators != nullptr && entry.accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator_text(*entry.accelerator).c_str(), &key, &modifiers);
    // The key stays 0 when the accelerator text cannot be parsed; the item then works without a
    // shortcut.
    if (key != 0) {
      gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    }
  }
  return item;
}

// The result tells whether the id is known, not whether anything changed: an id that belongs to a
// normal item gives true and leaves it alone.
bool BuiltMenu::set_checked(const std::string& id, bool checked) {
  const auto found = items_.find(id);
  if (found == items_.end()) return false;
  updating_ = true;
  for (GtkWidget* item : found->second) {
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
    }
  }
  updating_ = false;
  return true;
}

// Goes through the same "activate" signal as a click, so a check item flips its state and the
// callbacks run before this returns.
bool BuiltMenu::activate(const std::string& id) {
  const auto found = items_.find(id);
  if (found == items_.end() || found->second.empty()) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(found->second.front()));
  return true;
}

bool BuiltMenu::set_enabled(const std::string& id, bool enabled) {
  const auto found = items_.find(id);
  if (found == items_.end()) return false;
  for (GtkWidget* item : found->second)
    gtk_widget_set_sensitive(item, enabled);
  return true;
}

}  // namespace hostkit::gtk
