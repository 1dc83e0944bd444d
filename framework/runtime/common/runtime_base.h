#pragma once

#include <fmt/format.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/callback_firewall.h"
#include "framework/core/runtime.h"
#include "framework/runtime/common/menu_item_change.h"
#include "framework/runtime/common/ui_task_queue.h"

namespace hostkit::runtime {

// How pages address the built-in origin and the local protocols: a runtime whose engine serves
// local protocols under schemes of their own, or one that serves them under http(s)
// "<name>.localhost" addresses.
struct PageAddresses {
  std::string_view local_origin_http;
  std::string_view local_origin_https;
  std::string_view protocol_base_format;  // "{}" stands for the protocol's name
};
inline constexpr PageAddresses SCHEME_PAGE_ADDRESSES{"hostkit://localhost", "hostkit://localhost",
                                                     "{}://localhost"};
inline constexpr PageAddresses LOCALHOST_PAGE_ADDRESSES{
    "http://hostkit.localhost", "https://hostkit.localhost", "http://{}.localhost"};

// What every runtime keeps of a window besides its platform objects.
struct WindowCommon {
  std::string label;
  WindowDefinition definition;
  // Whether its web view was made with developer tools.
  bool devtools = false;
  bool menu_visible = true;
  // A menu of the window's own, shown in place of the application menu.
  std::optional<Menu> own_menu;
  // The last window, kept until the loop has ended so that the exit hooks still see it.
  bool closing = false;
};

// The part of a runtime that is the same on every platform: the task queue and the loop's life,
// the window table, the close / last-window / exit policy and the bookkeeping of menus. A
// runtime derives from it with its window record (a WindowCommon with the platform's objects)
// and supplies only the platform calls below. Everything but posting, exit requests and the
// window labels runs on the user-interface thread.
template <typename Record>
class RuntimeBase : public Runtime {
 public:
  void request_exit(int code) final {
    if (tasks_.request_exit(code)) wake_for_exit();
  }

  void post_to_ui(std::move_only_function<void()> task) final {
    const UiTaskQueue::Posted posted = tasks_.post(std::move(task));
    if (posted.queued) wake_for_tasks(posted.wake);
  }

  bool is_ui_thread() const final { return tasks_.is_loop_thread(); }

  std::string local_origin(bool https) const final {
    return std::string(https ? pages_.local_origin_https : pages_.local_origin_http);
  }
  std::string protocol_base(std::string_view protocol) const final {
    return fmt::format(fmt::runtime(pages_.protocol_base_format), protocol);
  }

  // --- windows, by label; the platform's part acts on the window's record ---------------------
  std::expected<void, std::string> show_window(const std::string& label) final {
    return with_window(label, [&](Record& record) { show(record); });
  }
  std::expected<void, std::string> hide_window(const std::string& label) final {
    return with_window(label, [&](Record& record) { hide(record); });
  }
  std::expected<void, std::string> unminimize_window(const std::string& label) final {
    return with_window(label, [&](Record& record) { unminimize(record); });
  }
  std::expected<void, std::string> focus_window(const std::string& label) final {
    return with_window(label, [&](Record& record) { focus(record); });
  }
  std::expected<void, std::string> set_title(const std::string& label,
                                             const std::string& title) final {
    return with_window(label, [&](Record& record) { retitle(record, title); });
  }
  std::expected<void, std::string> apply_window_geometry(const std::string& label,
                                                         const WindowGeometry& geometry) final {
    return with_window(label, [&](Record& record) { place(record, geometry); });
  }
  std::expected<void, std::string> start_dragging(const std::string& label) final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    return drag(*record);
  }
  std::expected<void, std::string> navigate(const std::string& label,
                                            const std::string& url) final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    return load(*record, url);
  }
  std::expected<void, std::string> eval_script(const std::string& label,
                                               const std::string& script) final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    return run_script(*record, script);
  }
  std::expected<WindowGeometry, std::string> window_geometry(const std::string& label) const final {
    const Record* record = find(label);
    if (record == nullptr) return missing(label);
    return geometry_of(*record);
  }
  std::expected<std::string, std::string> current_url(const std::string& label) const final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    return page_url(*record);
  }
  std::expected<WindowTraits, std::string> window_traits(const std::string& label) const final {
    const Record* record = find(label);
    if (record == nullptr) return missing(label);
    return traits_of(*record);
  }
  std::expected<std::optional<MonitorInfo>, std::string> current_monitor(
      const std::string& label) const final {
    const Record* record = find(label);
    if (record == nullptr) return missing(label);
    return monitor_of(*record);
  }

  std::expected<void, std::string> open_devtools(const std::string& label) final {
    return with_devtools(label, false);
  }
  std::expected<void, std::string> toggle_devtools(const std::string& label) final {
    return with_devtools(label, true);
  }

  std::expected<void, std::string> close_window(const std::string& label) final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    if (record->closing) return {};
    if (window_count() == 1) {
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

  std::vector<std::string> window_labels() const final {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::string> labels;
    labels.reserve(windows_.size());
    for (const auto& [label, record] : windows_)
      labels.push_back(label);
    return labels;
  }

  std::expected<bool, std::string> is_menu_visible(const std::string& label) const final {
    std::lock_guard lock(windows_mutex_);
    const Record* record = find_locked(label);
    if (record == nullptr) return missing(label);
    return record->menu_visible;
  }

  std::expected<void, std::string> set_menu_visible(const std::string& label, bool visible) final {
    return with_window(label, [&](Record& record) {
      {
        std::lock_guard lock(windows_mutex_);
        record.menu_visible = visible;
      }
      show_menu_bar(record, visible);
    });
  }

  std::expected<void, std::string> set_app_menu(const Menu& menu) final {
    {
      std::lock_guard lock(windows_mutex_);
      app_menu_ = menu;
    }
    for_each_window([&](Record& record) {
      if (!has_own_menu(record)) install_menu(record);
    });
    return {};
  }

  std::expected<void, std::string> set_window_menu(const std::string& label,
                                                   std::optional<Menu> menu) final {
    return with_window(label, [&](Record& record) {
      {
        std::lock_guard lock(windows_mutex_);
        record.own_menu = std::move(menu);
      }
      install_menu(record);
    });
  }

  std::expected<void, std::string> popup_menu(
      const std::string& label, const Menu& menu, std::optional<MenuPosition> at,
      std::function<void(const MenuEvent&)> on_chosen) final {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    return show_popup(*record, menu, at, std::move(on_chosen));
  }

  std::expected<void, std::string> set_menu_item_checked(const std::string& id,
                                                         bool checked) final {
    return change_menu_item(id, MenuItemChange{checked, std::nullopt});
  }

  std::expected<void, std::string> set_menu_item_enabled(const std::string& id,
                                                         bool enabled) final {
    return change_menu_item(id, MenuItemChange{std::nullopt, enabled});
  }

  void set_about_info(AboutInfo info) final { about_ = std::move(info); }

 protected:
  RuntimeBase(std::string_view name, PageAddresses pages) : name_(name), pages_(pages) {}

  // What the About item shows; empty until the application gives it.
  const AboutInfo& about() const { return about_; }

  // --- the platform's part ------------------------------------------------------------------
  // What the platform does to one window and its web view.
  virtual void show(Record& record) = 0;
  virtual void hide(Record& record) = 0;
  virtual void unminimize(Record& record) = 0;
  virtual void focus(Record& record) = 0;
  virtual void retitle(Record& record, const std::string& title) = 0;
  virtual void place(Record& record, const WindowGeometry& geometry) = 0;
  virtual std::expected<void, std::string> drag(Record& record) = 0;
  virtual std::expected<void, std::string> load(Record& record, const std::string& url) = 0;
  virtual std::expected<void, std::string> run_script(Record& record,
                                                      const std::string& script) = 0;
  virtual WindowGeometry geometry_of(const Record& record) const = 0;
  virtual std::expected<std::string, std::string> page_url(Record& record) const = 0;
  // Opens the web view's developer tools, or (`toggle`) closes them when they are open; only
  // called for a web view made with them.
  virtual std::expected<void, std::string> show_devtools(Record& record, bool toggle) = 0;
  virtual WindowTraits traits_of(const Record& record) const = 0;
  virtual std::optional<MonitorInfo> monitor_of(const Record& record) const = 0;
  // Wakes the loop up to end it; any thread.
  virtual void wake_for_exit() = 0;
  // Wakes the loop up to run the queued tasks; any thread. `first` is true for the first task
  // since the queue was last found empty.
  virtual void wake_for_tasks(bool first) = 0;
  // Takes the window's platform objects down; the record has left the table already.
  virtual void destroy_native(Record& record) = 0;
  // Builds the application menu into the window, replacing what it showed.
  virtual void install_menu(Record& record) = 0;
  virtual void show_menu_bar(Record& record, bool visible) = 0;
  // Changes the platform's copies of a menu item: a window's menu, the tray menus.
  virtual bool change_window_item(Record& record, const std::string& id,
                                  const MenuItemChange& change) = 0;
  virtual bool change_tray_item(const std::string& id, const MenuItemChange& change) = 0;
  // Shows a context menu over the window's web view (see popup_menu).
  virtual std::expected<void, std::string> show_popup(
      Record& record, const Menu& menu, std::optional<MenuPosition> at,
      std::function<void(const MenuEvent&)> on_chosen) = 0;
  // A predefined item that acts on one window (minimize, the edit commands, about).
  virtual void run_window_item(Record& record, PredefinedItem item) = 0;

  // --- the loop's life ----------------------------------------------------------------------
  // The calling thread becomes the loop's; the callbacks are kept and the first pass runs. True
  // when tasks were posted before.
  bool enter_loop(RuntimeCallbacks callbacks, const std::function<void()>& first_pass) {
    callbacks_ = std::move(callbacks);
    const bool queued = tasks_.enter_loop();
    if (first_pass) firewall("first pass", first_pass);
    return queued;
  }
  // Drops the queued tasks and runs the exit hooks while the windows still exist; only the
  // first call does anything.
  void finish_loop() {
    if (!tasks_.end_loop()) return;
    if (callbacks_.on_exit) firewall("exit", callbacks_.on_exit);
  }
  // After the windows are gone: no thread is the loop's; the exit code.
  int leave_loop() {
    tasks_.leave_loop();
    return tasks_.exit_code();
  }
  bool exit_requested() const { return tasks_.exit_requested(); }
  // Runs the tasks queued by now; true when more are waiting.
  bool run_queued_tasks() { return tasks_.run_queued(name_); }
  void wait_for_tasks() { tasks_.wait_for_work(); }

  template <typename F>
  bool firewall(std::string_view what, F&& callback) {
    return base::callback_firewall(name_, what, std::forward<F>(callback));
  }
  const RuntimeCallbacks& callbacks() const { return callbacks_; }

  // --- the window table ---------------------------------------------------------------------
  // Guards the table, the application menu model and whatever a derived runtime keeps with them.
  std::mutex& windows_mutex() const { return windows_mutex_; }
  Record* find(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    return find_locked(label);
  }
  // With windows_mutex() held.
  Record* find_locked(const std::string& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }
  // Visits every window with windows_mutex() held.
  template <typename F>
  void visit_windows_locked(F&& visit) {
    for (auto& [label, record] : windows_)
      visit(*record);
  }
  std::unexpected<std::string> missing(const std::string& label) const {
    return std::unexpected(fmt::format("window not found: {}", label));
  }
  template <typename F>
  std::expected<void, std::string> with_window(const std::string& label, F&& operation) {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    operation(*record);
    return {};
  }
  std::size_t window_count() const {
    std::lock_guard lock(windows_mutex_);
    return windows_.size();
  }
  bool add_window(std::unique_ptr<Record> record) {
    std::lock_guard lock(windows_mutex_);
    const std::string label = record->label;
    return windows_.emplace(label, std::move(record)).second;
  }
  // Calls `visit` for every window, in label order; the table may change meanwhile.
  template <typename F>
  void for_each_window(F&& visit) {
    for (const auto& label : window_labels()) {
      if (Record* record = find(label)) visit(*record);
    }
  }
  void destroy_window(const std::string& label) {
    std::unique_ptr<Record> record;
    {
      std::lock_guard lock(windows_mutex_);
      const auto found = windows_.find(label);
      if (found == windows_.end()) return;
      record = std::move(found->second);
      windows_.erase(found);
    }
    destroy_native(*record);
  }
  void destroy_all_windows() {
    for (const auto& label : window_labels())
      destroy_window(label);
  }

  // --- menus --------------------------------------------------------------------------------
  std::optional<Menu> app_menu() const {
    std::lock_guard lock(windows_mutex_);
    return app_menu_;
  }
  // What the window shows: its own menu, else the application menu, else none.
  std::optional<Menu> menu_of_window(const Record& record) const {
    std::lock_guard lock(windows_mutex_);
    return record.own_menu ? record.own_menu : app_menu_;
  }
  bool has_own_menu(const Record& record) const {
    std::lock_guard lock(windows_mutex_);
    return record.own_menu.has_value();
  }
  // The user chose an item of a window's menu; a check item reports the state it changed to.
  void menu_item_chosen(const std::string& label, const std::string& id,
                        std::optional<bool> checked) {
    if (checked) {
      // The model and every window's copy follow the state the user chose.
      const MenuItemChange change{checked, std::nullopt};
      {
        std::lock_guard lock(windows_mutex_);
        change_models_locked(id, change);
      }
      for_each_window([&](Record& record) { change_window_item(record, id, change); });
    }
    if (callbacks_.on_menu_event) {
      firewall("menu event", [&] { callbacks_.on_menu_event(label, MenuEvent{id, checked}); });
    }
  }
  // The user chose a predefined item in a tray's menu. The tray belongs to no window: only the
  // application-wide items act from it.
  void tray_item_chosen(PredefinedItem item) {
    if (item == PredefinedItem::Quit || item == PredefinedItem::Hide ||
        item == PredefinedItem::ShowAll) {
      predefined_item_chosen({}, item);
    }
  }
  // The user chose a predefined item, in a window's menu or (with no label) the tray's.
  void predefined_item_chosen(const std::string& label, PredefinedItem item) {
    switch (item) {
      case PredefinedItem::Quit:
        request_exit(0);
        return;
      case PredefinedItem::Hide:
        for_each_window([&](Record& record) { (void)hide_window(record.label); });
        return;
      case PredefinedItem::ShowAll:
        for_each_window([&](Record& record) { (void)show_window(record.label); });
        return;
      case PredefinedItem::CloseWindow:
        (void)close_window(label);
        return;
      case PredefinedItem::Separator:
        return;
      default:
        break;
    }
    if (Record* record = find(label)) run_window_item(*record, item);
  }

 private:
  std::expected<void, std::string> with_devtools(const std::string& label, bool toggle) {
    Record* record = find(label);
    if (record == nullptr) return missing(label);
    if (!record->devtools) {
      return std::unexpected(
          fmt::format("developer tools are not enabled for the web view `{}`", label));
    }
    return show_devtools(*record, toggle);
  }

  AboutInfo about_;
  std::expected<void, std::string> change_menu_item(const std::string& id,
                                                    const MenuItemChange& change) {
    bool found = false;
    {
      std::lock_guard lock(windows_mutex_);
      found = change_models_locked(id, change);
    }
    for_each_window(
        [&](Record& record) { found = change_window_item(record, id, change) || found; });
    found = change_tray_item(id, change) || found;
    if (!found) return std::unexpected(fmt::format("menu item not found: {}", id));
    return {};
  }

  // The application menu's model and the windows' own ones; with windows_mutex_ held.
  bool change_models_locked(const std::string& id, const MenuItemChange& change) {
    bool found = app_menu_ && change_menu_entries(app_menu_->entries, id, change);
    for (auto& [label, record] : windows_) {
      if (record->own_menu)
        found = change_menu_entries(record->own_menu->entries, id, change) || found;
    }
    return found;
  }

  std::string name_;
  PageAddresses pages_;
  UiTaskQueue tasks_;
  RuntimeCallbacks callbacks_;
  mutable std::mutex windows_mutex_;
  std::map<std::string, std::unique_ptr<Record>> windows_;
  std::optional<Menu> app_menu_;
};

}  // namespace hostkit::runtime
