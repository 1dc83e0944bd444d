/*
 * Plays a desktop in memory: windows, trays, popups and dialogs are records, and the runtime's
 * commands change or append to them instead of drawing. The test side acts as the user and the
 * page. It sends its work through on_loop, copies the handler it needs while holding mutex_, and
 * calls it through firewall after the lock is released, so a handler may call the runtime again.
 * The same mutex guards the records and the prepared answers, and changed_ wakes tests that wait
 * for the start or for a script.
 */
#include "framework/runtime/headless/headless_runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/callback_firewall.h"
#include "base/stderr_line.h"

namespace hostkit::headless {

// Starts with one display whose work area is 40 pixels shorter than the screen (1040 of 1080), so
// the two heights can be told apart.
HeadlessRuntime::HeadlessRuntime()
    : RuntimeBase("headless runtime", runtime::LOCALHOST_PAGE_ADDRESSES) {
  MonitorInfo screen;
  screen.name = "headless";
  screen.width = 1920;
  screen.height = 1080;
  screen.work_width = 1920;
  screen.work_height = 1040;
  monitors_.push_back(screen);
}

// --- event loop ----------------------------------------------------------------------------

int HeadlessRuntime::run(RuntimeCallbacks callbacks, std::function<void()> first_pass) {
  enter_loop(std::move(callbacks), first_pass);
  {
    std::lock_guard lock(mutex_);
    // Set only after enter_loop has returned, so wait_until_started() does not succeed while the
    // loop is still being entered.
    started_ = true;
    changed_.notify_all();
  }
  for (;;) {
    wait_for_tasks();
    // The exit is tested between waking and running, so tasks that are queued when the exit is
    // seen are not run by this loop.
    if (exit_requested()) break;
    (void)run_queued_tasks();
  }
  // Tasks still queued are dropped before the exit hooks run: a worker that the hooks wait
  // for may itself be waiting on one of them, and sees it was never run.
  finish_loop();
  return leave_loop();
}

// --- windows -------------------------------------------------------------------------------

void HeadlessRuntime::set_window_icon(RgbaImage icon) {
  std::lock_guard lock(mutex_);
  window_icon_ = icon;
}

// The record is filled before the lock is taken, as nobody else can see it until add_window. A
// prepared refusal is tested before the duplicate label, so it decides even when the label is
// taken.
std::expected<void, std::string> HeadlessRuntime::create_window(const WindowDefinition& definition,
                                                                webview::WebViewOptions webview) {
  auto record = std::make_unique<WindowRecord>();
  record->label = definition.label;
  record->definition = definition;
  record->devtools = webview.devtools;
  record->url = webview.start_url.value_or("about:blank");
  record->title = definition.title;
  record->geometry.width = static_cast<unsigned>(definition.width);
  record->geometry.height = static_cast<unsigned>(definition.height);
  record->geometry.visible = definition.visible;
  record->geometry.maximized = definition.maximized;
  record->geometry.fullscreen = definition.fullscreen;
  record->geometry.decorated = definition.decorations;
  // Moved last, because the developer-tools flag and the start address are read from the options
  // above.
  record->options = std::move(webview);
  std::unique_lock lock(mutex_);
  if (creation_refusal_) return std::unexpected(*creation_refusal_);
  if (find_locked(definition.label) != nullptr) {
    return std::unexpected(fmt::format("a window labelled `{}` exists", definition.label));
  }
  // The window gets its own copy of the pixels. An icon set later does not reach windows that
  // already exist.
  if (window_icon_ && window_icon_->well_formed()) {
    record->icon = OwnedRgbaImage{{window_icon_->rgba.begin(), window_icon_->rgba.end()},
                                  window_icon_->width,
                                  window_icon_->height};
  }
  // The lock covers only the checks and the icon; add_window is called without it.
  lock.unlock();
  add_window(std::move(record));
  return {};
}

// Every change of a record is made under the table's lock, where the test reads it.
void HeadlessRuntime::show(WindowRecord& record) {
  std::lock_guard lock(mutex_);
  record.geometry.visible = true;
}
void HeadlessRuntime::hide(WindowRecord& record) {
  std::lock_guard lock(mutex_);
  record.geometry.visible = false;
}
void HeadlessRuntime::unminimize(WindowRecord& record) {
  std::lock_guard lock(mutex_);
  record.geometry.minimized = false;
}
// Visits every window, so giving one the focus also takes it from the others.
void HeadlessRuntime::focus(WindowRecord& focused) {
  std::lock_guard lock(mutex_);
  visit_windows_locked(
      [&](WindowRecord& record) { record.geometry.focused = &record == &focused; });
}
void HeadlessRuntime::retitle(WindowRecord& record, const std::string& title) {
  std::lock_guard lock(mutex_);
  record.title = title;
}
// Replaces the whole geometry, the visible, maximized and fullscreen flags included, so the caller
// must pass a complete value and not just a new position.
void HeadlessRuntime::place(WindowRecord& record, const WindowGeometry& geometry) {
  std::lock_guard lock(mutex_);
  record.geometry = geometry;
}
// Nothing moves; the request is only counted for the test to read.
std::expected<void, std::string> HeadlessRuntime::drag(WindowRecord& record) {
  std::lock_guard lock(mutex_);
  ++record.drag_requests;
  return {};
}
// Records the address and makes it current at once, without calling the page's load handler. A
// test reports the load itself with load_page().
std::expected<void, std::string> HeadlessRuntime::load(WindowRecord& record,
                                                       const std::string& url) {
  std::lock_guard lock(mutex_);
  record.navigations.push_back(url);
  record.url = url;
  return {};
}
// The script is stored, not executed. The notification lets wait_for_script() look at the list
// again.
std::expected<void, std::string> HeadlessRuntime::run_script(WindowRecord& record,
                                                             const std::string& script) {
  std::lock_guard lock(mutex_);
  record.scripts.push_back(script);
  changed_.notify_all();
  return {};
}
WindowGeometry HeadlessRuntime::geometry_of(const WindowRecord& record) const {
  std::lock_guard lock(mutex_);
  return record.geometry;
}
std::expected<std::string, std::string> HeadlessRuntime::page_url(WindowRecord& record) const {
  std::lock_guard lock(mutex_);
  return record.url;
}
std::expected<void, std::string> HeadlessRuntime::show_devtools(WindowRecord& record, bool toggle) {
  std::lock_guard lock(mutex_);
  // Only a toggle on open tools closes them; a plain request leaves them open however often it
  // comes.
  record.devtools_open = !(toggle && record.devtools_open);
  return {};
}

WindowTraits HeadlessRuntime::traits_of(const WindowRecord& record) const {
  // Asked before the lock is taken, because monitor_of locks mutex_ itself.
  const std::optional<MonitorInfo> monitor = monitor_of(record);
  std::lock_guard lock(mutex_);
  const WindowDefinition& definition = record.definition;
  WindowTraits traits;
  traits.title = record.title;
  traits.theme = definition.theme.value_or(system_theme_);
  // A window whose centre lies on no display has no monitor to ask and counts as unscaled.
  traits.scale_factor = monitor ? monitor->scale_factor : 1.0;
  traits.always_on_top = definition.always_on_top;
  traits.resizable = definition.resizable;
  // As on the desktops: a window that cannot be resized cannot be maximized.
  traits.maximizable = definition.resizable && definition.maximizable;
  traits.minimizable = definition.minimizable;
  traits.closable = definition.closable;
  // The web view fills the window.
  traits.webview_width = record.geometry.width;
  traits.webview_height = record.geometry.height;
  return traits;
}

// The display under the window's centre, as a window manager places it.
std::optional<MonitorInfo> HeadlessRuntime::monitor_of(const WindowRecord& record) const {
  std::lock_guard lock(mutex_);
  // A window at x 1800 that is 800 wide has its centre at 2200. That is outside a single display
  // of 1920 starting at 0, so the result is empty although part of the window is on it.
  const double x = record.geometry.x + record.geometry.width / 2.0;
  const double y = record.geometry.y + record.geometry.height / 2.0;
  for (const MonitorInfo& monitor : monitors_) {
    if (monitor.contains(x, y)) return monitor;
  }
  return std::nullopt;
}

std::vector<MonitorInfo> HeadlessRuntime::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<MonitorInfo> HeadlessRuntime::primary_monitor() const {
  std::lock_guard lock(mutex_);
  // The first display in the list counts as the primary one; a test may have set an empty list.
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

std::expected<ScreenPoint, std::string> HeadlessRuntime::cursor_position() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

// --- menus, tray, dialogs ------------------------------------------------------------------

bool HeadlessRuntime::change_tray_item(const std::string& id,
                                       const runtime::MenuItemChange& change) {
  std::lock_guard lock(mutex_);
  bool found = false;
  for (auto& tray : trays_) {
    // The call stands before "|| found" so that it runs for each tray with a menu. The other way
    // round, the first match would leave later trays with the same item unchanged.
    if (tray->icon.menu)
      found = runtime::change_menu_entries(tray->icon.menu->entries, id, change) || found;
  }
  return found;
}

std::expected<void, std::string> HeadlessRuntime::create_tray(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon) {
  auto record = std::make_unique<TrayRecord>();
  record->icon = icon;
  record->on_menu = std::move(on_menu);
  record->on_icon = std::move(on_icon);
  std::lock_guard lock(mutex_);
  auto added = trays_.add(std::move(record));
  if (!added) return std::unexpected(std::move(added.error()));
  return {};
}

std::expected<void, std::string> HeadlessRuntime::update_tray(const std::string& id,
                                                              const TrayChange& change) {
  std::lock_guard lock(mutex_);
  return trays_.update(id, change);
}

// Runs under the runtime's lock, taken by update_tray. It accepts a menu kept from the left click,
// which the GTK tray refuses.
std::expected<void, std::string> TrayRecord::update(const TrayChange& change) {
  if (change.icon) icon.icon = *change.icon;
  // New pixels replace the picture as a whole, so a PNG from the definition must not stay beside
  // them.
  if (change.icon) icon.png.reset();
  if (change.menu) icon.menu = *change.menu;
  if (change.tooltip) icon.tooltip = *change.tooltip;
  if (change.title) title = *change.title;
  if (change.visible) visible = *change.visible;
  if (change.menu_on_left_click) menu_on_left_click = *change.menu_on_left_click;
  return {};
}

std::expected<void, std::string> HeadlessRuntime::remove_tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  return trays_.remove(id);
}

// Each popup is added to the history, but only the newest can be answered: its handler replaces
// that of a popup still open.
std::expected<void, std::string> HeadlessRuntime::show_popup(
    WindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
    std::function<void(const MenuEvent&)> on_chosen) {
  std::lock_guard lock(mutex_);
  popups_.push_back({record.label, menu, at});
  open_popup_ = std::move(on_chosen);
  return {};
}

// Returns false when no popup is open, the id is unknown or the item is disabled. In those cases
// the popup stays as it was and can still be answered.
bool HeadlessRuntime::choose_popup_item(const std::string& id) {
  return on_loop([&] {
    std::function<void(const MenuEvent&)> handler;
    MenuEvent event{id, std::nullopt};
    {
      std::lock_guard lock(mutex_);
      if (popups_.empty() || !open_popup_) return false;
      const MenuEntry* entry = popups_.back().menu.find(id);
      if (entry == nullptr || !entry->enabled) return false;
      // A check item reports the state it would change to: one recorded as checked sends false.
      // The recorded menu itself is not altered.
      if (entry->kind == MenuEntryKind::Check) event.checked = !entry->checked;
      handler = std::move(open_popup_);
      // A moved-from std::function has no defined content, so it is emptied explicitly. This
      // closes the popup, and a second choice returns false.
      open_popup_ = nullptr;
    }
    firewall("context menu", [&] { handler(event); });
    return true;
  });
}

std::vector<HeadlessRuntime::PopupRecord> HeadlessRuntime::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

// The request is recorded before the call returns, so a test can read it at once. The answerer is
// copied at this moment; one set later does not affect this dialog.
void HeadlessRuntime::pick_folder(FolderDialogOptions options, FolderDialogCallback callback) {
  std::function<std::optional<FileLocation>(const FolderDialogOptions&)> answerer;
  {
    std::lock_guard lock(mutex_);
    folder_dialogs_.push_back(options);
    answerer = folder_answerer_;
  }
  // Like a native dialog, the answer comes on a thread of the dialog's own.
  std::thread([options = std::move(options), callback = std::move(callback),
               answerer = std::move(answerer)] {
    std::optional<FileLocation> answer;
    if (answerer) answer = answerer(options);
    if (callback) callback(std::move(answer));
  }).detach();
}

bool HeadlessRuntime::show_message_box(const MessageBoxOptions& options) {
  std::function<bool(const MessageBoxOptions&)> answerer;
  {
    std::lock_guard lock(mutex_);
    message_boxes_.push_back(options);
    answerer = message_answerer_;
  }
  // Runs on the calling thread with the lock released, so the answerer may use the runtime.
  // Without one the answer is no.
  return answerer ? answerer(options) : false;
}

void HeadlessRuntime::open_message_box(const MessageBoxOptions& options,
                                       MessageBoxCallback answer) {
  std::function<bool(const MessageBoxOptions&)> answerer;
  {
    std::lock_guard lock(mutex_);
    message_boxes_.push_back(options);
    answerer = message_answerer_;
  }
  // The same answerer as for show_message_box, but here it runs on a thread of its own; it has to
  // cope with both.
  std::thread([options, answer = std::move(answer), answerer = std::move(answerer)]() mutable {
    const bool yes = answerer ? answerer(options) : false;
    if (answer) answer(yes);
  }).detach();
}

std::expected<void, std::string> HeadlessRuntime::open_with_system(
    const std::string& target, const std::optional<std::string>& /*with*/) {
  std::lock_guard lock(mutex_);
  // Noted before the refusal is looked at, so a refused target still appears in opened_targets().
  opened_targets_.push_back(target);
  if (open_refusal_) return std::unexpected(*open_refusal_);
  return {};
}

// --- test side -------------------------------------------------------------------------------

bool HeadlessRuntime::wait_until_started(Timeout timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a call made after the start returns at once; false
  // means the time ran out.
  return changed_.wait_for(lock, timeout, [&] { return started_; });
}

// An unknown label is ignored without a sign to the caller. The address is stored before the
// handler runs, so a handler that asks for the page's address gets the new one.
void HeadlessRuntime::load_phase(const std::string& label, webview::LoadPhase phase,
                                 const std::string& url) {
  on_loop([&] {
    webview::LoadHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find_locked(label);
      if (record == nullptr) return;
      record->url = url;
      handler = record->options.on_load;
    }
    if (handler) firewall("page load", [&] { handler(phase, url); });
  });
}

void HeadlessRuntime::load_page(const std::string& label, const std::string& url) {
  load_phase(label, webview::LoadPhase::Started, url);
  load_phase(label, webview::LoadPhase::Finished, url);
}

// Only asks the handler: neither the window's address nor its list of navigations changes. An
// unknown window gives false, a window without a handler true.
bool HeadlessRuntime::request_navigation(const std::string& label, const std::string& url) {
  return on_loop([&] {
    webview::NavigateHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find_locked(label);
      if (record == nullptr) return false;
      handler = record->options.on_navigate;
    }
    bool allowed = true;
    if (handler) firewall("navigation", [&] { allowed = handler(url); });
    return allowed;
  });
}

void HeadlessRuntime::post_page_message(const std::string& label, const std::string& text) {
  on_loop([&] {
    webview::MessageHandler handler;
    webview::HttpRequest request;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find_locked(label);
      if (record == nullptr) return;
      handler = record->options.on_message;
      // The message carries the window's current address as its origin, so a test chooses the
      // origin by loading a page first.
      request.uri = record->url;
    }
    request.body.assign(text.begin(), text.end());
    if (handler) firewall("page message", [&] { handler(std::move(request)); });
  });
}

// Empty when the window or the protocol is unknown, or when no answer comes within the timeout.
// The time starts to count only after the handler has returned on the loop.
std::optional<webview::HttpResponse> HeadlessRuntime::protocol_request(const std::string& label,
                                                                       const std::string& protocol,
                                                                       webview::HttpRequest request,
                                                                       Timeout timeout) {
  // Shared with the responder, which may answer from another thread after this function has timed
  // out and returned.
  auto promise = std::make_shared<std::promise<webview::HttpResponse>>();
  auto future = promise->get_future();
  const bool served = on_loop([&] {
    webview::ProtocolHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find_locked(label);
      if (record == nullptr) return false;
      auto found = record->options.protocols.find(protocol);
      if (found == record->options.protocols.end()) return false;
      handler = found->second;
    }
    webview::ProtocolResponder responder(
        [promise](webview::HttpResponse response) { promise->set_value(std::move(response)); });
    firewall("protocol request", [&] { handler(label, std::move(request), std::move(responder)); });
    return true;
  });
  if (!served) return std::nullopt;
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the responder was dropped unanswered
  }
}

void HeadlessRuntime::user_closes_window(const std::string& label) {
  on_loop([&] { (void)close_window(label); });
}

// A check item is sent with the opposite of its recorded state: unchecked gives true. Other kinds,
// and ids not in the menu, are passed on without a state.
void HeadlessRuntime::choose_menu_item(const std::string& label, const std::string& id) {
  on_loop([&] {
    std::optional<bool> checked;
    if (const WindowRecord* record = find(label)) {
      const std::optional<Menu> menu = menu_of_window(*record);
      const MenuEntry* entry = menu ? menu->find(id) : nullptr;
      if (entry != nullptr && entry->kind == MenuEntryKind::Check) checked = !entry->checked;
    }
    menu_item_chosen(label, id, checked);
  });
}

// The item's id is handed to the handler as given, without a look-up in the menu and with no check
// state. An unknown tray is ignored.
void HeadlessRuntime::choose_tray_item(const std::string& tray_id, const std::string& item_id) {
  on_loop([&] {
    std::function<void(const MenuEvent&)> handler;
    {
      std::lock_guard lock(mutex_);
      if (const TrayRecord* tray = trays_.find(tray_id)) handler = tray->on_menu;
    }
    if (handler) firewall("tray menu event", [&] { handler(MenuEvent{item_id, std::nullopt}); });
  });
}

// Reaches the icon handler directly, so code for clicks on the icon can be exercised here even
// though the GTK tray never calls it.
void HeadlessRuntime::tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
  on_loop([&] {
    std::function<void(const TrayIconEvent&)> handler;
    {
      std::lock_guard lock(mutex_);
      if (const TrayRecord* tray = trays_.find(tray_id)) handler = tray->on_icon;
    }
    if (handler) firewall("tray icon event", [&] { handler(event); });
  });
}

// Applies to dialogs opened from now on. The function runs on each dialog's own thread, so what it
// captures must live long enough and bear use from there.
void HeadlessRuntime::answer_folder_dialogs(
    std::function<std::optional<FileLocation>(const FolderDialogOptions&)> answerer) {
  std::lock_guard lock(mutex_);
  folder_answerer_ = std::move(answerer);
}

void HeadlessRuntime::answer_message_boxes(std::function<bool(const MessageBoxOptions&)> answerer) {
  std::lock_guard lock(mutex_);
  message_answerer_ = std::move(answerer);
}

// The text becomes the error of each later open_with_system(); an empty optional lifts the
// refusal.
void HeadlessRuntime::refuse_system_opens(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_refusal_ = std::move(error);
}

void HeadlessRuntime::refuse_window_creation(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  creation_refusal_ = std::move(error);
}

void HeadlessRuntime::set_monitors(std::vector<MonitorInfo> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void HeadlessRuntime::set_cursor_position(ScreenPoint point) {
  std::lock_guard lock(mutex_);
  cursor_ = point;
}

// Seen only by windows whose definition names no theme of its own. It is read on each query, so
// existing windows follow the change.
void HeadlessRuntime::set_system_theme(Theme theme) {
  std::lock_guard lock(mutex_);
  system_theme_ = theme;
}

// Returns a copy made under the lock, so the test may keep it after the window changes or goes; it
// does not follow later changes.
std::optional<WindowRecord> HeadlessRuntime::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find_locked(label);
  if (record == nullptr) return std::nullopt;
  return *record;
}

std::vector<std::string> HeadlessRuntime::scripts(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find_locked(label);
  return record == nullptr ? std::vector<std::string>{} : record->scripts;
}

// Scripts recorded before the call count too, and each wake-up tests the whole list again. The
// predicate runs while mutex_ is held, so it must not call back into the runtime.
bool HeadlessRuntime::wait_for_script(const std::string& label,
                                      const std::function<bool(const std::string&)>& predicate,
                                      Timeout timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    const WindowRecord* record = find_locked(label);
    return record != nullptr &&
           std::any_of(record->scripts.begin(), record->scripts.end(), predicate);
  });
}

std::vector<TrayRecord> HeadlessRuntime::trays() const {
  std::lock_guard lock(mutex_);
  std::vector<TrayRecord> out;
  out.reserve(trays_.size());
  // The records are copied one by one, as the list holds pointers and the caller must not share
  // them with the loop.
  for (const auto& tray : trays_)
    out.push_back(*tray);
  return out;
}

std::vector<std::string> HeadlessRuntime::opened_targets() const {
  std::lock_guard lock(mutex_);
  return opened_targets_;
}

std::vector<MessageBoxOptions> HeadlessRuntime::message_boxes() const {
  std::lock_guard lock(mutex_);
  return message_boxes_;
}

std::vector<FolderDialogOptions> HeadlessRuntime::folder_dialogs() const {
  std::lock_guard lock(mutex_);
  return folder_dialogs_;
}

// The task is empty: what counts is the round trip through on_loop.
void HeadlessRuntime::sync() {
  on_loop([] {});
}

}  // namespace hostkit::headless
