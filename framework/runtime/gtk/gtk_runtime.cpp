#include "framework/runtime/gtk/gtk_runtime.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <future>
#include <utility>

#include "base/stderr_line.h"
#include "framework/core/callback_firewall.h"
#include "framework/runtime/gtk/gtk_dialogs.h"
#include "framework/runtime/gtk/gtk_window_icon.h"
#include "framework/runtime/gtk/system_opener.h"

namespace hostkit::gtk {

namespace {

template <typename F>
void firewall(std::string_view what, F&& callback) {
  callback_firewall("gtk runtime", what, std::forward<F>(callback));
}

}  // namespace

struct GtkRuntime::WindowRecord {
  GtkRuntime* runtime = nullptr;
  std::string label;
  WindowDefinition definition;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menu_bar = nullptr;
  GtkAccelGroup* accelerators = nullptr;
  BuiltMenu menu;
  bool menu_visible = true;
  bool closing = false;
  GdkWindowState state{};
  std::unique_ptr<webview::webkitgtk::WebKitHost> webview;
  std::vector<gulong> signals;
};

namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto* record = static_cast<GtkRuntime::WindowRecord*>(data);
  const std::string label = record->label;
  GtkRuntime* runtime = record->runtime;
  // The runtime decides whether and how the window goes; GTK never destroys it on its own.
  firewall("window close", [&] { (void)runtime->close_window(label); });
  return TRUE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
  static_cast<GtkRuntime::WindowRecord*>(data)->state = event->new_window_state;
  return FALSE;
}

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

GtkRuntime::GtkRuntime() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkRuntime::~GtkRuntime() {
  if (deferred_timer_ != 0) g_source_remove(deferred_timer_);
  if (deferred_idle_ != 0) g_source_remove(deferred_idle_);
  trays_.clear();
  std::vector<std::string> labels = window_labels();
  for (const auto& label : labels)
    destroy_window(label);
  {
    std::lock_guard lock(mutex_);
    if (drain_source_ != 0) g_source_remove(drain_source_);
    drain_source_ = 0;
  }
  g_main_loop_unref(loop_);
}

// --- event loop ----------------------------------------------------------------------------

int GtkRuntime::run(RuntimeCallbacks callbacks, std::function<void()> first_pass) {
  if (!gtk_init_check(nullptr, nullptr)) {
    base::write_stderr_line("cannot open the display: the desktop runtime needs a running desktop");
    return 1;
  }
  {
    std::lock_guard lock(mutex_);
    ui_thread_ = std::this_thread::get_id();
    callbacks_ = std::move(callbacks);
  }
  // The trays' indicators wait for the first page; a page that never finishes does not keep
  // them away for longer than the limit.
  deferred_timer_ = g_timeout_add(
      DEFERRED_WORK_LIMIT_MS,
      [](gpointer self) -> gboolean {
        auto* runtime = static_cast<GtkRuntime*>(self);
        runtime->deferred_timer_ = 0;
        runtime->release_deferred_work();
        return G_SOURCE_REMOVE;
      },
      this);
  if (first_pass) firewall("first pass", first_pass);
  bool run_loop = false;
  {
    std::lock_guard lock(mutex_);
    run_loop = !exit_code_.has_value();
  }
  if (run_loop) g_main_loop_run(loop_);

  // Tasks still queued are dropped: whoever waits on one sees it was never run.
  std::deque<std::move_only_function<void()>> dropped;
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    loop_ended_ = true;
    dropped.swap(tasks_);
    code = exit_code_.value_or(0);
  }
  dropped.clear();
  // The windows still exist here, so the exit hooks see them as they were left.
  if (callbacks_.on_exit) firewall("exit", callbacks_.on_exit);
  trays_.clear();
  for (const auto& label : window_labels())
    destroy_window(label);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  {
    std::lock_guard lock(mutex_);
    ui_thread_ = {};
  }
  return code;
}

void GtkRuntime::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (exit_code_) return;
    exit_code_ = code;
  }
  g_main_loop_quit(loop_);
  // A request that comes before the loop runs is seen by the loop's first idle turn.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      g_main_loop_ref(loop_),
      [](gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); });
}

void GtkRuntime::post_to_ui(std::move_only_function<void()> task) {
  std::lock_guard lock(mutex_);
  if (loop_ended_) return;
  tasks_.push_back(std::move(task));
  if (drain_source_ != 0) return;
  // One idle source drains the queue, so tasks run in the order they were posted.
  drain_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkRuntime*>(self)->drain_tasks();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkRuntime::release_deferred_work() {
  if (deferred_released_) return;
  deferred_released_ = true;
  if (deferred_timer_ != 0) {
    g_source_remove(deferred_timer_);
    deferred_timer_ = 0;
  }
  deferred_idle_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        auto* runtime = static_cast<GtkRuntime*>(self);
        runtime->deferred_idle_ = 0;
        runtime->run_deferred_work();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkRuntime::run_deferred_work() {
  deferred_done_ = true;
  for (auto& tray : trays_)
    firewall("tray indicator", [&] { tray->show(); });
}

void GtkRuntime::drain_tasks() {
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || loop_ended_) {
        drain_source_ = 0;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    firewall("posted task", task);
  }
}

bool GtkRuntime::is_ui_thread() const {
  std::lock_guard lock(mutex_);
  return ui_thread_ == std::this_thread::get_id();
}

std::string GtkRuntime::local_origin(bool /*https*/) const {
  // The web engine serves local protocols under their own scheme, which it treats as secure.
  return "hostkit://localhost";
}

std::string GtkRuntime::protocol_base(std::string_view protocol) const {
  return fmt::format("{}://localhost", protocol);
}

// --- windows -------------------------------------------------------------------------------

GtkRuntime::WindowRecord* GtkRuntime::find(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::expected<void, std::string> GtkRuntime::missing(const std::string& label) const {
  return std::unexpected(fmt::format("window not found: {}", label));
}

GtkWindow* GtkRuntime::native_window(const std::string& label) const {
  WindowRecord* record = find(label);
  return record == nullptr ? nullptr : GTK_WINDOW(record->window);
}

void GtkRuntime::set_window_icon(RgbaImage icon) {
  window_icon_ = pixbuf_from_rgba(icon);
}

std::expected<void, std::string> GtkRuntime::create_window(const WindowDefinition& definition,
                                                           webview::WebViewOptions webview) {
  if (find(definition.label) != nullptr) {
    return std::unexpected(fmt::format("a window labelled `{}` exists", definition.label));
  }
  auto record = std::make_unique<WindowRecord>();
  record->runtime = this;
  record->label = definition.label;
  record->definition = definition;
  record->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(record->window);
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
    if (WindowRecord* parent = find(*definition.parent)) {
      gtk_window_set_transient_for(window, GTK_WINDOW(parent->window));
    }
  }
  record->accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, record->accelerators);
  record->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(record->window), record->box);
  gtk_widget_show(record->box);

  // The first page to finish loading lets the deferred work run.
  webview.on_load = [this, on_load = std::move(webview.on_load)](webview::LoadPhase phase,
                                                                 const std::string& url) {
    if (on_load) on_load(phase, url);
    if (phase == webview::LoadPhase::Finished) release_deferred_work();
  };
  webview::WebViewBuilder builder;
  builder.options = std::move(webview);
  auto host =
      webview::webkitgtk::build_webkit_webview(std::move(builder), GTK_CONTAINER(record->box));
  if (!host) {
    gtk_widget_destroy(record->window);
    g_object_unref(record->accelerators);
    return std::unexpected(fmt::format("failed to create the web view of window `{}`: {}",
                                       definition.label,
                                       webview::webview_error_display(host.error())));
  }
  record->webview = std::move(*host);
  gtk_box_set_child_packing(GTK_BOX(record->box), record->webview->widget(), TRUE, TRUE, 0,
                            GTK_PACK_START);

  WindowRecord* self = record.get();
  record->signals.push_back(
      g_signal_connect(record->window, "delete-event", G_CALLBACK(on_delete_event), self));
  record->signals.push_back(g_signal_connect(record->window, "window-state-event",
                                             G_CALLBACK(on_window_state_event), self));
  {
    std::lock_guard lock(mutex_);
    windows_.emplace(definition.label, std::move(record));
  }
  install_menu(*self);
  if (definition.visible) gtk_widget_show(self->window);
  return {};
}

void GtkRuntime::install_menu(WindowRecord& record) {
  if (record.menu_bar != nullptr) {
    gtk_widget_destroy(record.menu_bar);
    record.menu_bar = nullptr;
    record.menu.clear();
  }
  if (!app_menu_) return;
  const std::string label = record.label;
  MenuActions actions;
  actions.on_item = [this, label](const std::string& id, std::optional<bool> checked) {
    on_menu_item(label, id, checked);
  };
  actions.on_predefined = [this, label](PredefinedItem item) { on_predefined(label, item); };
  record.menu_bar =
      BuiltMenu::build_bar(*app_menu_, record.accelerators, record.menu, std::move(actions));
  gtk_box_pack_start(GTK_BOX(record.box), record.menu_bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(record.box), record.menu_bar, 0);
  gtk_widget_set_visible(record.menu_bar, record.menu_visible);
}

void GtkRuntime::on_menu_item(const std::string& label, const std::string& id,
                              std::optional<bool> checked) {
  if (checked) {
    // The model and every other window's copy follow the state the user chose.
    if (app_menu_) {
      if (MenuEntry* entry = app_menu_->find(id)) entry->checked = *checked;
    }
    for (auto& [other, record] : windows_)
      record->menu.set_checked(id, *checked);
  }
  if (callbacks_.on_menu_event) {
    firewall("menu event", [&] { callbacks_.on_menu_event(label, MenuEvent{id}); });
  }
}

void GtkRuntime::on_predefined(const std::string& label, PredefinedItem item) {
  WindowRecord* record = find(label);
  if (record == nullptr) return;
  GtkWindow* window = GTK_WINDOW(record->window);
  auto* view = WEBKIT_WEB_VIEW(record->webview->widget());
  switch (item) {
    case PredefinedItem::CloseWindow:
      (void)close_window(label);
      break;
    case PredefinedItem::Quit:
      request_exit(0);
      break;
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
      if ((record->state & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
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
    case PredefinedItem::Hide:
      for (auto& [other, each] : windows_)
        gtk_widget_hide(each->window);
      break;
    case PredefinedItem::ShowAll:
      for (auto& [other, each] : windows_)
        gtk_widget_show(each->window);
      break;
    case PredefinedItem::About: {
      MessageBoxOptions about;
      about.title = gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "";
      about.text = about.title;
      (void)run_message_box(about, window);
      break;
    }
    case PredefinedItem::Separator:
      break;
  }
}

bool GtkRuntime::activate_menu_item(const std::string& label, const std::string& id) {
  WindowRecord* record = find(label);
  if (record == nullptr) return false;
  return record->menu.activate(id);
}

std::expected<void, std::string> GtkRuntime::close_window(const std::string& label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return missing(label);
  if (record->closing) return {};
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = windows_.size() == 1;
  }
  if (last) {
    // The last window stays until the loop has ended, so the exit hooks still see it (its
    // state is saved then); the program ends with code 0.
    record->closing = true;
    request_exit(0);
    return {};
  }
  // Plugins read the window (its geometry for the saved state) while it still exists.
  if (callbacks_.on_window_closing) {
    firewall("window closing", [&] { callbacks_.on_window_closing(label); });
  }
  destroy_window(label);
  if (callbacks_.on_window_closed) {
    firewall("window closed", [&] { callbacks_.on_window_closed(label); });
  }
  return {};
}

void GtkRuntime::destroy_window(const std::string& label) {
  std::unique_ptr<WindowRecord> record;
  {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    record = std::move(found->second);
    windows_.erase(found);
  }
  for (gulong id : record->signals)
    g_signal_handler_disconnect(record->window, id);
  record->menu.clear();
  record->webview.reset();  // detaches its handlers before the widget goes
  gtk_widget_destroy(record->window);
  g_object_unref(record->accelerators);
}

std::vector<std::string> GtkRuntime::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, record] : windows_)
    labels.push_back(label);
  return labels;
}

#define GTK_WINDOW_OP(body)                       \
  WindowRecord* record = find(label);             \
  if (record == nullptr) return missing(label);   \
  GtkWindow* window = GTK_WINDOW(record->window); \
  (void)window;                                   \
  body;                                           \
  return {}

std::expected<void, std::string> GtkRuntime::show_window(const std::string& label) {
  GTK_WINDOW_OP(gtk_widget_show(record->window));
}
std::expected<void, std::string> GtkRuntime::hide_window(const std::string& label) {
  GTK_WINDOW_OP(gtk_widget_hide(record->window));
}
std::expected<void, std::string> GtkRuntime::unminimize_window(const std::string& label) {
  GTK_WINDOW_OP(gtk_window_deiconify(window));
}
std::expected<void, std::string> GtkRuntime::focus_window(const std::string& label) {
  GTK_WINDOW_OP(gtk_window_present(window); record->webview->focus());
}
std::expected<void, std::string> GtkRuntime::set_title(const std::string& label,
                                                       const std::string& title) {
  GTK_WINDOW_OP(gtk_window_set_title(window, title.c_str()));
}
std::expected<void, std::string> GtkRuntime::navigate(const std::string& label,
                                                      const std::string& url) {
  GTK_WINDOW_OP(record->webview->navigate(url));
}
std::expected<void, std::string> GtkRuntime::eval_script(const std::string& label,
                                                         const std::string& script) {
  GTK_WINDOW_OP(record->webview->eval_script(script));
}
std::expected<void, std::string> GtkRuntime::set_menu_visible(const std::string& label,
                                                              bool visible) {
  GTK_WINDOW_OP(record->menu_visible = visible;
                if (record->menu_bar != nullptr) gtk_widget_set_visible(record->menu_bar, visible));
}

std::expected<void, std::string> GtkRuntime::start_dragging(const std::string& label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return missing(label);
  GdkDisplay* display = gtk_widget_get_display(record->window);
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected("no pointer device to drag with");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag follows the primary button that is held down while the page asks.
  gtk_window_begin_move_drag(GTK_WINDOW(record->window), 1, x, y, GDK_CURRENT_TIME);
  return {};
}

std::expected<WindowGeometry, std::string> GtkRuntime::window_geometry(
    const std::string& label) const {
  WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  GtkWindow* window = GTK_WINDOW(record->window);
  const int scale = gtk_widget_get_scale_factor(record->window);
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
  geometry.visible = gtk_widget_get_visible(record->window);
  geometry.decorated = gtk_window_get_decorated(window);
  geometry.fullscreen = (record->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  geometry.minimized = (record->state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  geometry.focused = gtk_window_is_active(window);
  return geometry;
}

std::expected<void, std::string> GtkRuntime::apply_window_geometry(const std::string& label,
                                                                   const WindowGeometry& geometry) {
  WindowRecord* record = find(label);
  if (record == nullptr) return missing(label);
  GtkWindow* window = GTK_WINDOW(record->window);
  const int scale = std::max(gtk_widget_get_scale_factor(record->window), 1);
  gtk_window_set_decorated(window, geometry.decorated);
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
    gtk_widget_show(record->window);
  } else {
    gtk_widget_hide(record->window);
  }
  if (geometry.minimized) gtk_window_iconify(window);
  return {};
}

std::expected<std::string, std::string> GtkRuntime::current_url(const std::string& label) const {
  WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  return record->webview->current_url();
}

std::expected<bool, std::string> GtkRuntime::is_menu_visible(const std::string& label) const {
  WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  return record->menu_visible;
}

#undef GTK_WINDOW_OP

// --- menus and tray ------------------------------------------------------------------------

std::expected<void, std::string> GtkRuntime::set_app_menu(const Menu& menu) {
  app_menu_ = menu;
  for (auto& [label, record] : windows_)
    install_menu(*record);
  return {};
}

std::expected<void, std::string> GtkRuntime::set_menu_item_checked(const std::string& id,
                                                                   bool checked) {
  bool found = false;
  if (app_menu_) {
    if (MenuEntry* entry = app_menu_->find(id)) {
      entry->checked = checked;
      found = true;
    }
  }
  for (auto& [label, record] : windows_)
    found = record->menu.set_checked(id, checked) || found;
  for (auto& tray : trays_)
    found = tray->set_checked(id, checked) || found;
  if (!found) return std::unexpected(fmt::format("menu item not found: {}", id));
  return {};
}

std::expected<void, std::string> GtkRuntime::set_menu_item_enabled(const std::string& id,
                                                                   bool enabled) {
  bool found = false;
  if (app_menu_) {
    if (MenuEntry* entry = app_menu_->find(id)) {
      entry->enabled = enabled;
      found = true;
    }
  }
  for (auto& [label, record] : windows_)
    found = record->menu.set_enabled(id, enabled) || found;
  for (auto& tray : trays_)
    found = tray->set_enabled(id, enabled) || found;
  if (!found) return std::unexpected(fmt::format("menu item not found: {}", id));
  return {};
}

std::expected<void, std::string> GtkRuntime::create_tray(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon) {
  for (const auto& tray : trays_) {
    if (tray->id() == icon.id) return std::unexpected(fmt::format("a tray `{}` exists", icon.id));
  }
  trays_.push_back(std::make_unique<GtkTray>(icon, std::move(on_menu), std::move(on_icon)));
  if (deferred_done_) trays_.back()->show();
  return {};
}

bool GtkRuntime::tray_shown(const std::string& id) const {
  for (const auto& tray : trays_) {
    if (tray->id() == id) return tray->shown();
  }
  return false;
}

// --- dialogs and the opener ----------------------------------------------------------------

void GtkRuntime::pick_folder(FolderDialogOptions options, FolderDialogCallback callback) {
  post_to_ui([this, options = std::move(options), callback = std::move(callback)]() mutable {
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

std::expected<void, std::string> GtkRuntime::open_with_system(
    const std::string& target, const std::optional<std::string>& with) {
  return open_with_system_handler(target, with);
}

}  // namespace hostkit::gtk
