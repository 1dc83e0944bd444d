/*
 * Runs the GTK main loop and carries out on it what the application asks of windows, menus, trays
 * and dialogs. run() starts GTK, adds the time limit and the signal sources, runs the loop and
 * afterwards takes down the popup, the trays and the windows. create_window builds a native window
 * around a GtkWindowRecord, whose address serves as the data of the window's signals until
 * destroy_native disconnects them. Trays stay hidden until the deferred work runs, after the first
 * finished page or the time limit. Dialog requests are posted to the UI thread; methods that touch
 * widgets directly expect to be on it already.
 */
#include "framework/runtime/gtk/gtk_runtime.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <future>
#include <utility>
#include <vector>

#include "base/callback_firewall.h"
#include "base/stderr_line.h"
#include "framework/runtime/gtk/gtk_about_dialog.h"
#include "framework/runtime/gtk/gtk_dialogs.h"
#include "framework/runtime/gtk/gtk_window_icon.h"
#include "framework/runtime/gtk/system_opener.h"

namespace hostkit::gtk {

namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto* record = static_cast<GtkWindowRecord*>(data);
  GtkRuntime* runtime = record->runtime;
  // The runtime decides whether and how the window goes; GTK never destroys it on its own.
  base::callback_firewall("gtk runtime", "window close", [&] {
    // A copy, so the label stays valid even if closing the window frees the record it came from.
    const std::string label = record->label;
    (void)runtime->close_window(label);
  });
  return TRUE;
}

// Keeps the latest state flags for geometry_of, traits_of and run_window_item, which read full
// screen, minimized and "above" from them. FALSE lets GTK go on handling the event.
gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
  static_cast<GtkWindowRecord*>(data)->state = event->new_window_state;
  return FALSE;
}

// GTK takes width and height limits in pairs, so a side the definition leaves open gets a value
// that does not restrict it: 0 for a minimum, G_MAXSHORT (32767) for a maximum. With only
// max_width set to 800, the limit is 800 by 32767. With no limits at all, no hints are set.
void apply_size_hints(GtkWindow* window, const WindowDefinition& definition) {
  GdkGeometry hints{};
  int mask = 0;
  if (definition.min_width || definition.min_height) {
    hints.min_width = static_cast<int>(definition.min_width.value_or(0));
    hints.min_height = static_cast<int>(definition.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_width || definition.max_height) {
    hints.max_width = static_cast<int>(definition.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(definition.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

}  // namespace

GtkRuntime::GtkRuntime(std::chrono::milliseconds deferred_work_limit)
    : RuntimeBase("gtk runtime", runtime::SCHEME_PAGE_ADDRESSES),
      loop_(g_main_loop_new(nullptr, FALSE)),
      deferred_work_limit_(deferred_work_limit) {}

// The popup, trays and windows go first, as their handlers point back to this object. The loop
// below then removes sources that carry this as data, among them the time limit added by run() if
// it has not fired; g_source_remove_by_user_data drops one source per call, hence the repetition.
GtkRuntime::~GtkRuntime() {
  popup_.reset();
  trays_.clear();
  destroy_all_windows();
  // A task wake still pending must not reach a runtime that is gone.
  while (g_source_remove_by_user_data(this)) {
  }
}

// --- event loop ----------------------------------------------------------------------------

int GtkRuntime::run(RuntimeCallbacks callbacks, std::function<void()> first_pass) {
  // Fails without a usable display. The return comes before any source is added or callback is
  // taken over, so there is nothing to undo.
  if (!gtk_init_check(nullptr, nullptr)) {
    base::write_stderr_line("cannot open the display: the desktop runtime needs a running desktop");
    return 1;
  }
  // A page that never finishes loading does not keep the deferred work away for longer.
  g_timeout_add(
      static_cast<guint>(deferred_work_limit_.count()),
      [](gpointer self) -> gboolean {
        static_cast<GtkRuntime*>(self)->release_deferred_work();
        return G_SOURCE_REMOVE;
      },
      this);
  // Desktops end programs with a signal (the end of a session, a service manager, Ctrl+C in a
  // terminal): it ends the program as a quit does, so the exit hooks keep the windows' state.
  std::vector<guint> signal_sources;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          // A signal ends the program with exit code 0. The source stays installed, so further
          // signals are still caught until run() removes it.
          static_cast<GtkRuntime*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }
  enter_loop(std::move(callbacks), first_pass);
  // An exit requested during the first pass would be lost on a loop that is not running yet, so
  // the loop is then not entered at all.
  if (!exit_requested()) g_main_loop_run(loop_.get());
  // A second signal while the exit work runs ends the program at once, as before.
  for (const guint source : signal_sources)
    g_source_remove(source);
  // The exit work comes before the teardown, while the windows still exist and their geometry can
  // be read.
  finish_loop();
  popup_.reset();
  trays_.clear();
  destroy_all_windows();
  // Handles events that are already waiting, such as those caused by destroying the windows,
  // without blocking for new ones.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return leave_loop();
}

// Quitting has an effect only on a running loop, so the request is made twice: now, and from an
// idle source. That source holds its own reference to the loop instead of this object, so it stays
// valid even if the runtime is destroyed first.
void GtkRuntime::wake_for_exit() {
  g_main_loop_quit(loop_.get());
  // A request that comes before the loop runs is seen by the loop's first idle turn.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      g_main_loop_ref(loop_.get()),
      [](gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); });
}

void GtkRuntime::wake_for_tasks(bool first) {
  if (!first) return;  // the idle source of the first task is still pending
  // One idle source runs the queue for as long as tasks are left, in the order they came.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        // True keeps the source for another turn. False removes it, and the next task must then
        // arrive as the first one again to get a new source.
        return static_cast<GtkRuntime*>(self)->run_queued_tasks() ? G_SOURCE_CONTINUE
                                                                  : G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// --- windows -------------------------------------------------------------------------------

GtkWindow* GtkRuntime::native_window(const std::string& label) const {
  // The pointer is borrowed from the record and null for an unknown label; it must not be kept
  // beyond the window's life.
  GtkWindowRecord* record = find(label);
  return record == nullptr ? nullptr : GTK_WINDOW(record->window.get());
}

void GtkRuntime::set_window_icon(RgbaImage icon) {
  // Read by create_window, so the icon reaches windows made from now on; windows already open are
  // not changed here.
  window_icon_ = pixbuf_from_rgba(icon);
}

std::expected<void, std::string> GtkRuntime::create_window(const WindowDefinition& definition,
                                                           webview::WebViewOptions webview) {
  // The label is the key by which find() and the menu actions reach a window, so it must be
  // unique.
  if (find(definition.label) != nullptr) {
    return std::unexpected(fmt::format("a window labelled `{}` exists", definition.label));
  }
  // The record belongs to this function until add_window, so a failed web view leaves no
  // half-built window registered.
  auto record = std::make_unique<GtkWindowRecord>();
  record->runtime = this;
  record->label = definition.label;
  record->definition = definition;
  // Taken now because the options are moved into the builder further down.
  record->devtools = webview.devtools;
  record->window = own_widget(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(record->window.get());
  gtk_window_set_title(window, definition.title.c_str());
  if (window_icon_) gtk_window_set_icon(window, window_icon_.get());
  gtk_window_set_default_size(window, static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  apply_size_hints(window, definition);
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_window_set_keep_above(window, definition.always_on_top);
  gtk_window_set_keep_below(window, definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  gtk_window_set_accept_focus(window, definition.focusable);
  gtk_window_set_focus_on_map(window, definition.focus);
  if (definition.visible_on_all_workspaces) gtk_window_stick(window);
  if (definition.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (definition.position) {
    gtk_window_move(window, static_cast<int>(definition.position->x),
                    static_cast<int>(definition.position->y));
  }
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
  if (definition.parent) {
    // A parent label that matches no window is ignored, and the window is created without an
    // owner.
    if (GtkWindowRecord* parent = find(*definition.parent)) {
      gtk_window_set_transient_for(window, GTK_WINDOW(parent->window.get()));
    }
  }
  // Made once per window and kept in the record; install_menu passes the same group to each menu
  // bar it builds.
  record->accelerators = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, record->accelerators.get());
  // A vertical box holds the menu bar above the web view. It is shown at once, so showing the
  // window later is enough to make the content appear.
  record->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), record->box);
  gtk_widget_show(record->box);

  // The first page to finish loading lets the deferred work run.
  webview.on_load = [this, on_load = std::move(webview.on_load)](webview::LoadPhase phase,
                                                                 const std::string& url) {
    // The handler passed in by the caller runs first. Later pages that finish call
    // release_deferred_work again, which then returns at once.
    if (on_load) on_load(phase, url);
    if (phase == webview::LoadPhase::Finished) release_deferred_work();
  };
  webview::WebViewBuilder builder;
  builder.options = std::move(webview);
  auto host =
      webview::webkitgtk::build_webkit_webview(std::move(builder), GTK_CONTAINER(record->box));
  // The error is passed on with the window's label; the window has not been shown at this point.
  if (!host) {
    return std::unexpected(fmt::format("failed to create the web view of window `{}`: {}",
                                       definition.label,
                                       webview::webview_error_display(host.error())));
  }
  record->webview = std::move(*host);
  // Expand and fill are set, so the page takes all the height the menu bar leaves free.
  gtk_box_set_child_packing(GTK_BOX(record->box), record->webview->widget(), TRUE, TRUE, 0,
                            GTK_PACK_START);

  // Moving the unique_ptr into add_window does not move the record, so this pointer remains good
  // as signal data and for the steps that follow.
  GtkWindowRecord* self = record.get();
  record->signals.push_back(
      g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), self));
  record->signals.push_back(
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), self));
  add_window(std::move(record));
  install_menu(*self);
  // Shown last, so the window first appears with its menu bar and web view in place.
  if (definition.visible) gtk_widget_show(self->window.get());
  return {};
}

// Also used to replace a menu: the old bar is destroyed and its item pointers are cleared before a
// new one is built. A window for which menu_of_window gives nothing ends up without a bar.
void GtkRuntime::install_menu(GtkWindowRecord& record) {
  if (record.menu_bar) {
    record.menu_bar.reset();
    record.menu.clear();
  }
  const std::optional<Menu> menu = menu_of_window(record);
  if (!menu) return;
  // The actions keep the label rather than the record, so the window is looked up when an item is
  // chosen.
  const std::string label = record.label;
  MenuActions actions;
  actions.on_item = [this, label](const std::string& id, std::optional<bool> checked) {
    menu_item_chosen(label, id, checked);
  };
  actions.on_predefined = [this, label](PredefinedItem item) {
    predefined_item_chosen(label, item);
  };
  record.menu_bar =
      BuiltMenu::build_bar(*menu, record.accelerators.get(), record.menu, std::move(actions));
  // The web view is already in the box when the bar is packed, so the bar has to be moved to
  // position 0 to sit above it.
  gtk_box_pack_start(GTK_BOX(record.box), record.menu_bar.get(), FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(record.box), record.menu_bar.get(), 0);
  gtk_widget_set_visible(record.menu_bar.get(), record.menu_visible);
}

// Touches the widget alone; a bar rebuilt by install_menu takes its visibility from
// record.menu_visible.
void GtkRuntime::show_menu_bar(GtkWindowRecord& record, bool visible) {
  if (record.menu_bar) gtk_widget_set_visible(record.menu_bar.get(), visible);
}

bool GtkRuntime::change_window_item(GtkWindowRecord& record, const std::string& id,
                                    const runtime::MenuItemChange& change) {
  return runtime::change_built_menu(record.menu, id, change);
}

bool GtkRuntime::change_tray_item(const std::string& id, const runtime::MenuItemChange& change) {
  bool found = false;
  // The change stands before "|| found" so that it is tried on every tray. The other way round,
  // the first hit would skip the remaining ones.
  for (auto& tray : trays_)
    found = runtime::change_built_menu(*tray, id, change) || found;
  return found;
}

// Maximize and Fullscreen are toggles. GTK 3 can be asked whether a window is maximized but not
// whether it is full screen, so that answer comes from the recorded state. Editing items go to
// WebKit, which applies them to the page's current focus and selection.
void GtkRuntime::run_window_item(GtkWindowRecord& record, PredefinedItem item) {
  GtkWindow* window = GTK_WINDOW(record.window.get());
  auto* view = WEBKIT_WEB_VIEW(record.webview->widget());
  switch (item) {
    case PredefinedItem::Minimize:
      gtk_window_iconify(window);
      break;
    case PredefinedItem::Maximize:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
    case PredefinedItem::Fullscreen:
      if ((record.state & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      break;
    case PredefinedItem::Copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::About:
      show_about_dialog(about(), window);
      break;
    // Predefined items without a case above have no effect on a window here.
    default:
      break;
  }
}

bool GtkRuntime::activate_menu_item(const std::string& label, const std::string& id) {
  GtkWindowRecord* record = find(label);
  if (record == nullptr) return false;
  return record->menu.activate(id);
}

std::expected<void, std::string> GtkRuntime::show_popup(
    GtkWindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
    std::function<void(const MenuEvent&)> on_chosen) {
  GtkWidget* view = record.webview->widget();
  GdkWindow* window = gtk_widget_get_window(record.window.get());
  // The position is given relative to the window's GdkWindow, which does not exist until the
  // window is realized.
  if (window == nullptr || !gtk_widget_get_visible(record.window.get())) {
    return std::unexpected(fmt::format("window `{}` is not shown", record.label));
  }
  // The point in the window's own coordinates: the page's point below the menu bar, or the
  // pointer's.
  GdkRectangle rect{0, 0, 1, 1};
  // With a menu bar 30 pixels high and the view directly below it, the page's point (10, 20)
  // becomes (10, 50) in the window.
  if (at) {
    gtk_widget_translate_coordinates(view, record.window.get(), static_cast<int>(at->x),
                                     static_cast<int>(at->y), &rect.x, &rect.y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &rect.x, &rect.y, nullptr);
  }
  auto popup = std::make_unique<Popup>();
  popup->on_chosen = std::move(on_chosen);
  // The action below may keep this pointer: the Popup lives on the heap, so its address survives
  // the move into popup_, and the action itself is stored inside the same Popup.
  Popup* self = popup.get();
  const std::string label = record.label;
  MenuActions actions;
  actions.on_item = [self](const std::string& id, std::optional<bool> checked) {
    if (self->on_chosen) self->on_chosen(MenuEvent{id, checked});
  };
  actions.on_predefined = [this, label](PredefinedItem item) {
    predefined_item_chosen(label, item);
  };
  popup->menu = BuiltMenu::build_popup(menu, popup->built, std::move(actions));
  GtkMenu* shown = GTK_MENU(popup->menu.get());
  gtk_menu_attach_to_widget(shown, record.window.get(), nullptr);
  // Replaces and frees the popup shown before; there is room for one at a time. The new one is
  // stored before it opens, and it stays stored after the user closes it.
  popup_ = std::move(popup);
  gtk_menu_popup_at_rect(shown, window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
  return {};
}

GtkMenu* GtkRuntime::open_popup() const {
  // popup_ remains set after the menu has closed, so visibility decides whether a popup counts as
  // open.
  if (!popup_ || !gtk_widget_get_visible(popup_->menu.get())) return nullptr;
  return GTK_MENU(popup_->menu.get());
}

bool GtkRuntime::activate_popup_item(const std::string& id) {
  if (!popup_) return false;
  const bool chosen = popup_->built.activate(id);
  // Activating an item from code does not close the menu the way a click does, so it is closed
  // here.
  if (chosen) gtk_menu_popdown(GTK_MENU(popup_->menu.get()));
  return chosen;
}

// The order matters. The signals are disconnected while the window still exists, so none can
// arrive with a record that is being taken apart; the item pointers are dropped before the widgets
// they point to; and the window, which contains the rest, goes last.
void GtkRuntime::destroy_native(GtkWindowRecord& record) {
  for (gulong id : record.signals)
    g_signal_handler_disconnect(record.window.get(), id);
  record.menu.clear();
  record.webview.reset();  // detaches its handlers before the widget goes
  record.menu_bar.reset();
  record.window.reset();
}

namespace {

GtkWindow* gtk_window_of(const GtkWindowRecord& record) {
  return GTK_WINDOW(record.window.get());
}

}  // namespace

void GtkRuntime::show(GtkWindowRecord& record) {
  gtk_widget_show(record.window.get());
}
void GtkRuntime::hide(GtkWindowRecord& record) {
  gtk_widget_hide(record.window.get());
}
void GtkRuntime::unminimize(GtkWindowRecord& record) {
  gtk_window_deiconify(gtk_window_of(record));
}
// Presenting raises the window and also shows it if it was hidden or minimized; the web view then
// takes the keyboard focus, so typing reaches the page.
void GtkRuntime::focus(GtkWindowRecord& record) {
  gtk_window_present(gtk_window_of(record));
  record.webview->focus();
}
void GtkRuntime::retitle(GtkWindowRecord& record, const std::string& title) {
  gtk_window_set_title(gtk_window_of(record), title.c_str());
}
// Success means that the address was handed to the web view; whether the page loads is not
// reported here.
std::expected<void, std::string> GtkRuntime::load(GtkWindowRecord& record, const std::string& url) {
  record.webview->navigate(url);
  return {};
}
std::expected<void, std::string> GtkRuntime::run_script(GtkWindowRecord& record,
                                                        const std::string& script) {
  // The script's result and its errors do not come back through this call.
  record.webview->eval_script(script);
  return {};
}
std::expected<std::string, std::string> GtkRuntime::page_url(GtkWindowRecord& record) const {
  return record.webview->current_url();
}
// Without toggle the tools are opened, also when they are open already; with toggle, open tools
// are closed.
std::expected<void, std::string> GtkRuntime::show_devtools(GtkWindowRecord& record, bool toggle) {
  if (toggle && record.webview->devtools_open()) {
    record.webview->close_devtools();
  } else {
    record.webview->open_devtools();
  }
  return {};
}
bool GtkRuntime::devtools_shown(const std::string& label) const {
  GtkWindowRecord* record = find(label);
  return record != nullptr && record->webview->devtools_open();
}

// The pointer position stays in GTK's own root coordinates, without scaling, because
// gtk_window_begin_move_drag expects it that way.
std::expected<void, std::string> GtkRuntime::drag(GtkWindowRecord& record) {
  GdkDisplay* display = gtk_widget_get_display(record.window.get());
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected("no pointer device to drag with");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag follows the primary button that is held down while the page asks.
  gtk_window_begin_move_drag(gtk_window_of(record), 1, x, y, GDK_CURRENT_TIME);
  return {};
}

// GTK counts in application pixels, and the result is in physical ones: at scale 2, a window of
// 800 by 600 at (100, 50) is reported as 1600 by 1200 at (200, 100). Negative sizes are raised to
// 0 before the cast to unsigned, which would otherwise make them huge.
WindowGeometry GtkRuntime::geometry_of(const GtkWindowRecord& record) const {
  GtkWindow* window = gtk_window_of(record);
  const int scale = gtk_widget_get_scale_factor(record.window.get());
  WindowGeometry geometry;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  geometry.x = x * scale;
  geometry.y = y * scale;
  geometry.width = static_cast<unsigned>(std::max(width, 0) * scale);
  geometry.height = static_cast<unsigned>(std::max(height, 0) * scale);
  geometry.maximized = gtk_window_is_maximized(window);
  geometry.visible = gtk_widget_get_visible(record.window.get());
  geometry.decorated = gtk_window_get_decorated(window);
  geometry.fullscreen = (record.state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  geometry.minimized = (record.state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  geometry.focused = gtk_window_is_active(window);
  return geometry;
}

// The reverse of geometry_of: physical pixels are divided by the scale, which is at least 1 so the
// division is valid. At scale 2, a width of 1600 becomes 800; an odd 801 is cut to 400.
void GtkRuntime::place(GtkWindowRecord& record, const WindowGeometry& geometry) {
  GtkWindow* window = gtk_window_of(record);
  const int scale = std::max(gtk_widget_get_scale_factor(record.window.get()), 1);
  gtk_window_set_decorated(window, geometry.decorated);
  // gtk_window_resize needs positive sizes, so a geometry with a zero side keeps the window's
  // current size.
  if (geometry.width > 0 && geometry.height > 0) {
    gtk_window_resize(window, static_cast<int>(geometry.width) / scale,
                      static_cast<int>(geometry.height) / scale);
  }
  gtk_window_move(window, geometry.x / scale, geometry.y / scale);
  if (geometry.maximized) {
    gtk_window_maximize(window);
  } else {
    gtk_window_unmaximize(window);
  }
  if (geometry.fullscreen) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  if (geometry.visible) {
    show(record);
  } else {
    hide(record);
  }
  // A geometry that is not minimized leaves the icon state alone; bringing a window back is the
  // job of unminimize.
  if (geometry.minimized) gtk_window_iconify(window);
}

// --- tray ----------------------------------------------------------------------------------

std::expected<void, std::string> GtkRuntime::create_tray(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon) {
  auto tray_action = [this](PredefinedItem item) { tray_item_chosen(item); };
  auto added = trays_.add(std::make_unique<GtkTray>(icon, std::move(on_menu), std::move(on_icon),
                                                    std::move(tray_action)));
  if (!added) return std::unexpected(std::move(added.error()));
  // Before the deferred work has run, the tray is just stored, and run_deferred_work shows it with
  // the others. Afterwards nothing else would show it, so it is done here.
  if (deferred_done_) (*added)->show();
  return {};
}

std::expected<void, std::string> GtkRuntime::update_tray(const std::string& id,
                                                         const TrayChange& change) {
  return trays_.update(id, change);
}

std::expected<void, std::string> GtkRuntime::remove_tray(const std::string& id) {
  return trays_.remove(id);
}

// True from creation on, even while the tray still waits for the deferred work; tray_shown tells
// whether it is visible.
bool GtkRuntime::tray_exists(const std::string& id) const {
  return trays_.contains(id);
}

bool GtkRuntime::tray_shown(const std::string& id) const {
  const GtkTray* tray = trays_.find(id);
  return tray != nullptr && tray->shown();
}

// Called by the first finished page and by the time limit; the flag lets whichever comes first
// schedule the work and makes the other a no-op. The low priority lets pending events and drawing
// go ahead of it.
void GtkRuntime::release_deferred_work() {
  if (deferred_released_) return;
  deferred_released_ = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        static_cast<GtkRuntime*>(self)->run_deferred_work();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkRuntime::run_deferred_work() {
  // Set before the trays are shown, so that a tray added from here on is shown by create_tray
  // itself. deferred_released_ says the work is scheduled, this flag that it has begun.
  deferred_done_ = true;
  for (auto& tray : trays_)
    firewall("tray indicator", [&] { tray->show(); });
}

// --- dialogs and the opener ----------------------------------------------------------------

void GtkRuntime::pick_folder(FolderDialogOptions options, FolderDialogCallback callback) {
  post_to_ui([this, options = std::move(options), callback = std::move(callback)]() mutable {
    // The parent is looked up when the task runs, not when it is posted, so a window closed in
    // between gives no parent rather than a dangling pointer.
    GtkWindow* parent = options.parent_window ? native_window(*options.parent_window) : nullptr;
    show_folder_dialog(std::move(options), parent, std::move(callback));
  });
}

bool GtkRuntime::show_message_box(const MessageBoxOptions& options) {
  // The box is shown without an owner: it must not be tied to a window that may close.
  if (is_ui_thread()) return run_message_box(options, nullptr);
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  post_to_ui([answer, options] { answer->set_value(run_message_box(options, nullptr)); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return false;  // the loop ended before the box could be shown
  }
}

// Returns before the box is on screen, whichever thread calls it; the options are copied into the
// task because the caller's may be gone by then.
void GtkRuntime::open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) {
  // Shown without an owner, like the blocking box; a loop that has ended drops the request.
  post_to_ui([options, answer = std::move(answer)]() mutable {
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one.
    gtk::open_message_box(options, nullptr, std::move(answer));
  });
}

std::expected<void, std::string> GtkRuntime::open_with_system(
    const std::string& target, const std::optional<std::string>& with) {
  return open_with_system_handler(target, with);
}

}  // namespace hostkit::gtk
