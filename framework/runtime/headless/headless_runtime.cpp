#include "framework/runtime/headless/headless_runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/stderr_line.h"
#include "framework/core/callback_firewall.h"

namespace hostkit::headless {

namespace {

template <typename F>
void firewall(std::string_view what, F&& callback) {
  callback_firewall("headless runtime", what, std::forward<F>(callback));
}

std::expected<void, std::string> update_menu_entries(std::vector<MenuEntry>& entries,
                                                     const std::string& id,
                                                     const std::function<void(MenuEntry&)>& change,
                                                     bool& found) {
  for (auto& entry : entries) {
    if (entry.id == id) {
      change(entry);
      found = true;
    }
    (void)update_menu_entries(entry.children, id, change, found);
  }
  return {};
}

}  // namespace

// --- event loop ----------------------------------------------------------------------------

int HeadlessRuntime::run(RuntimeCallbacks callbacks, std::function<void()> first_pass) {
  {
    std::lock_guard lock(mutex_);
    loop_thread_ = std::this_thread::get_id();
    callbacks_ = std::move(callbacks);
  }
  if (first_pass) firewall("first pass", first_pass);
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    changed_.notify_all();
  }
  int code = 0;
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return exit_code_.has_value() || !queue_.empty(); });
      if (exit_code_) {
        code = *exit_code_;
        break;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    firewall("posted task", task);
  }
  // Tasks still queued are dropped before the exit hooks run: a worker that the hooks wait
  // for may itself be waiting on one of them, and sees it was never run.
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  dropped.clear();
  if (callbacks_.on_exit) firewall("exit", callbacks_.on_exit);
  {
    std::lock_guard lock(mutex_);
    loop_thread_ = {};
  }
  return code;
}

void HeadlessRuntime::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
  changed_.notify_all();
}

void HeadlessRuntime::post_to_ui(std::move_only_function<void()> task) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return;
  queue_.push_back(std::move(task));
  changed_.notify_all();
}

bool HeadlessRuntime::is_ui_thread() const {
  std::lock_guard lock(mutex_);
  return loop_thread_ == std::this_thread::get_id();
}

std::string HeadlessRuntime::local_origin(bool https) const {
  return https ? "https://hostkit.localhost" : "http://hostkit.localhost";
}

std::string HeadlessRuntime::protocol_base(std::string_view protocol) const {
  return fmt::format("http://{}.localhost", protocol);
}

// --- windows -------------------------------------------------------------------------------

WindowRecord* HeadlessRuntime::find(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

const WindowRecord* HeadlessRuntime::find(const std::string& label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

std::expected<void, std::string> HeadlessRuntime::missing(const std::string& label) const {
  return std::unexpected(fmt::format("window not found: {}", label));
}

void HeadlessRuntime::set_window_icon(RgbaImage icon) {
  std::lock_guard lock(mutex_);
  window_icon_ = icon;
}

std::expected<void, std::string> HeadlessRuntime::create_window(const WindowDefinition& definition,
                                                                webview::WebViewOptions webview) {
  std::lock_guard lock(mutex_);
  if (creation_refusal_) return std::unexpected(*creation_refusal_);
  if (windows_.contains(definition.label)) {
    return std::unexpected(fmt::format("a window labelled `{}` exists", definition.label));
  }
  WindowRecord record;
  record.definition = definition;
  record.url = webview.start_url.value_or("about:blank");
  record.title = definition.title;
  record.geometry.width = static_cast<unsigned>(definition.width);
  record.geometry.height = static_cast<unsigned>(definition.height);
  record.geometry.visible = definition.visible;
  record.geometry.maximized = definition.maximized;
  record.geometry.fullscreen = definition.fullscreen;
  record.geometry.decorated = definition.decorations;
  record.options = std::move(webview);
  if (window_icon_ && window_icon_->well_formed()) {
    record.icon = OwnedRgbaImage{{window_icon_->rgba.begin(), window_icon_->rgba.end()},
                                 window_icon_->width,
                                 window_icon_->height};
  }
  windows_.emplace(definition.label, std::move(record));
  return {};
}

std::expected<void, std::string> HeadlessRuntime::close_window(const std::string& label) {
  std::function<void(const std::string&)> closing;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return missing(label);
    closing = callbacks_.on_window_closing;
  }
  // The hooks still see the window: this is their last chance to read its state.
  if (closing) firewall("window closing", [&] { closing(label); });
  std::function<void(const std::string&)> closed;
  {
    std::lock_guard lock(mutex_);
    if (windows_.erase(label) == 0) return missing(label);
    closed = callbacks_.on_window_closed;
  }
  if (closed) firewall("window closed", [&] { closed(label); });
  return {};
}

std::vector<std::string> HeadlessRuntime::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, record] : windows_)
    labels.push_back(label);
  return labels;
}

#define HEADLESS_WINDOW_OP(body)                \
  std::lock_guard lock(mutex_);                 \
  WindowRecord* record = find(label);           \
  if (record == nullptr) return missing(label); \
  body;                                         \
  return {}

std::expected<void, std::string> HeadlessRuntime::show_window(const std::string& label) {
  HEADLESS_WINDOW_OP(record->geometry.visible = true);
}
std::expected<void, std::string> HeadlessRuntime::hide_window(const std::string& label) {
  HEADLESS_WINDOW_OP(record->geometry.visible = false);
}
std::expected<void, std::string> HeadlessRuntime::unminimize_window(const std::string& label) {
  HEADLESS_WINDOW_OP(record->geometry.minimized = false);
}
std::expected<void, std::string> HeadlessRuntime::focus_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (find(label) == nullptr) return missing(label);
  for (auto& [other, record] : windows_)
    record.geometry.focused = other == label;
  return {};
}
std::expected<void, std::string> HeadlessRuntime::start_dragging(const std::string& label) {
  HEADLESS_WINDOW_OP(++record->drag_requests);
}
std::expected<void, std::string> HeadlessRuntime::set_title(const std::string& label,
                                                            const std::string& title) {
  HEADLESS_WINDOW_OP(record->title = title);
}
std::expected<void, std::string> HeadlessRuntime::apply_window_geometry(
    const std::string& label, const WindowGeometry& geometry) {
  HEADLESS_WINDOW_OP(record->geometry = geometry);
}
std::expected<void, std::string> HeadlessRuntime::navigate(const std::string& label,
                                                           const std::string& url) {
  HEADLESS_WINDOW_OP(record->navigations.push_back(url); record->url = url);
}
std::expected<void, std::string> HeadlessRuntime::eval_script(const std::string& label,
                                                              const std::string& script) {
  std::lock_guard lock(mutex_);
  WindowRecord* record = find(label);
  if (record == nullptr) return missing(label);
  record->scripts.push_back(script);
  changed_.notify_all();
  return {};
}
std::expected<void, std::string> HeadlessRuntime::set_menu_visible(const std::string& label,
                                                                   bool visible) {
  HEADLESS_WINDOW_OP(record->menu_visible = visible);
}

#undef HEADLESS_WINDOW_OP

std::expected<WindowGeometry, std::string> HeadlessRuntime::window_geometry(
    const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  return record->geometry;
}

std::expected<std::string, std::string> HeadlessRuntime::current_url(
    const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  return record->url;
}

std::expected<bool, std::string> HeadlessRuntime::is_menu_visible(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find(label);
  if (record == nullptr) return std::unexpected(fmt::format("window not found: {}", label));
  return record->menu_visible;
}

// --- menus, tray, dialogs ------------------------------------------------------------------

std::expected<void, std::string> HeadlessRuntime::set_app_menu(const Menu& menu) {
  std::lock_guard lock(mutex_);
  app_menu_ = menu;
  return {};
}

std::expected<void, std::string> HeadlessRuntime::set_menu_item_checked(const std::string& id,
                                                                        bool checked) {
  std::lock_guard lock(mutex_);
  bool found = false;
  auto change = [&](MenuEntry& e) { e.checked = checked; };
  if (app_menu_) (void)update_menu_entries(app_menu_->entries, id, change, found);
  for (auto& tray : trays_) {
    if (tray.icon.menu) (void)update_menu_entries(tray.icon.menu->entries, id, change, found);
  }
  if (!found) return std::unexpected(fmt::format("menu item not found: {}", id));
  return {};
}

std::expected<void, std::string> HeadlessRuntime::set_menu_item_enabled(const std::string& id,
                                                                        bool enabled) {
  std::lock_guard lock(mutex_);
  bool found = false;
  auto change = [&](MenuEntry& e) { e.enabled = enabled; };
  if (app_menu_) (void)update_menu_entries(app_menu_->entries, id, change, found);
  for (auto& tray : trays_) {
    if (tray.icon.menu) (void)update_menu_entries(tray.icon.menu->entries, id, change, found);
  }
  if (!found) return std::unexpected(fmt::format("menu item not found: {}", id));
  return {};
}

std::expected<void, std::string> HeadlessRuntime::create_tray(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon) {
  std::lock_guard lock(mutex_);
  trays_.push_back({icon, std::move(on_menu), std::move(on_icon)});
  return {};
}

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
  return answerer ? answerer(options) : false;
}

std::expected<void, std::string> HeadlessRuntime::open_with_system(
    const std::string& target, const std::optional<std::string>& /*with*/) {
  std::lock_guard lock(mutex_);
  opened_targets_.push_back(target);
  if (open_refusal_) return std::unexpected(*open_refusal_);
  return {};
}

// --- test side -------------------------------------------------------------------------------

bool HeadlessRuntime::wait_until_started(Timeout timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return started_; });
}

void HeadlessRuntime::load_phase(const std::string& label, webview::LoadPhase phase,
                                 const std::string& url) {
  on_loop([&] {
    webview::LoadHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find(label);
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

bool HeadlessRuntime::request_navigation(const std::string& label, const std::string& url) {
  return on_loop([&] {
    webview::NavigateHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find(label);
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
      WindowRecord* record = find(label);
      if (record == nullptr) return;
      handler = record->options.on_message;
      request.uri = record->url;
    }
    request.body.assign(text.begin(), text.end());
    if (handler) firewall("page message", [&] { handler(std::move(request)); });
  });
}

std::optional<webview::HttpResponse> HeadlessRuntime::protocol_request(const std::string& label,
                                                                       const std::string& protocol,
                                                                       webview::HttpRequest request,
                                                                       Timeout timeout) {
  auto promise = std::make_shared<std::promise<webview::HttpResponse>>();
  auto future = promise->get_future();
  const bool served = on_loop([&] {
    webview::ProtocolHandler handler;
    {
      std::lock_guard lock(mutex_);
      WindowRecord* record = find(label);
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

void HeadlessRuntime::choose_menu_item(const std::string& label, const std::string& id) {
  on_loop([&] {
    std::function<void(const std::string&, const MenuEvent&)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = callbacks_.on_menu_event;
    }
    if (handler) firewall("menu event", [&] { handler(label, MenuEvent{id}); });
  });
}

void HeadlessRuntime::choose_tray_item(const std::string& tray_id, const std::string& item_id) {
  on_loop([&] {
    std::function<void(const MenuEvent&)> handler;
    {
      std::lock_guard lock(mutex_);
      for (const auto& tray : trays_) {
        if (tray.icon.id == tray_id) handler = tray.on_menu;
      }
    }
    if (handler) firewall("tray menu event", [&] { handler(MenuEvent{item_id}); });
  });
}

void HeadlessRuntime::tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
  on_loop([&] {
    std::function<void(const TrayIconEvent&)> handler;
    {
      std::lock_guard lock(mutex_);
      for (const auto& tray : trays_) {
        if (tray.icon.id == tray_id) handler = tray.on_icon;
      }
    }
    if (handler) firewall("tray icon event", [&] { handler(event); });
  });
}

void HeadlessRuntime::answer_folder_dialogs(
    std::function<std::optional<FileLocation>(const FolderDialogOptions&)> answerer) {
  std::lock_guard lock(mutex_);
  folder_answerer_ = std::move(answerer);
}

void HeadlessRuntime::answer_message_boxes(std::function<bool(const MessageBoxOptions&)> answerer) {
  std::lock_guard lock(mutex_);
  message_answerer_ = std::move(answerer);
}

void HeadlessRuntime::refuse_system_opens(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_refusal_ = std::move(error);
}

void HeadlessRuntime::refuse_window_creation(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  creation_refusal_ = std::move(error);
}

std::optional<WindowRecord> HeadlessRuntime::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find(label);
  if (record == nullptr) return std::nullopt;
  return *record;
}

std::vector<std::string> HeadlessRuntime::scripts(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const WindowRecord* record = find(label);
  return record == nullptr ? std::vector<std::string>{} : record->scripts;
}

bool HeadlessRuntime::wait_for_script(const std::string& label,
                                      const std::function<bool(const std::string&)>& predicate,
                                      Timeout timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    const WindowRecord* record = find(label);
    return record != nullptr &&
           std::any_of(record->scripts.begin(), record->scripts.end(), predicate);
  });
}

std::optional<Menu> HeadlessRuntime::app_menu() const {
  std::lock_guard lock(mutex_);
  return app_menu_;
}

std::vector<TrayRecord> HeadlessRuntime::trays() const {
  std::lock_guard lock(mutex_);
  return trays_;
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

void HeadlessRuntime::sync() {
  on_loop([] {});
}

}  // namespace hostkit::headless
