/*
 * Runs the user-interface loop on Win32 and carries out window, menu, tray and dialog requests.
 * run() checks the web engine, creates a hidden message window and handles messages until an exit
 * is requested; tasks and exit requests wake it by posting to that window, whose handle is guarded
 * by a mutex. Each top-level window keeps a pointer to its record in its user data, which is how
 * the window procedure reaches window_message(). create_window() makes the native window before
 * its web view, and destroy_native() cuts the link to the record before taking both down.
 */
#include "framework/runtime/win32/win32_runtime.h"

#include <fmt/format.h>
#include <ole2.h>

#include <cmath>
#include <utility>

#include "base/callback_firewall.h"
#include "base/stderr_line.h"
#include "framework/runtime/win32/com_apartment.h"
#include "framework/runtime/win32/system_opener.h"
#include "framework/runtime/win32/webview_data_folder.h"
#include "framework/runtime/win32/webview_runtime_check.h"
#include "framework/runtime/win32/win32_about_box.h"
#include "framework/runtime/win32/win32_dialogs.h"
#include "framework/runtime/win32/win32_tray.h"
#include "framework/runtime/win32/window_frame.h"
#include "webview/webview2/build.h"
#include "webview/webview2/operations.h"
#include "webview/webview2/util.h"

namespace hostkit::win32 {

namespace {

using base::native::to_wide;

constexpr const wchar_t* WINDOW_CLASS_NAME = L"HostkitWindow";
constexpr const wchar_t* MESSAGE_CLASS_NAME = L"HostkitRuntimeMessages";
// Sent to the message window: run the queued tasks / only wake the loop up.
constexpr UINT TASK_MESSAGE = WM_APP + 1;
// Carries no work: its arrival makes GetMessageW return, so that run() looks at exit_requested()
// again.
constexpr UINT WAKE_MESSAGE = WM_APP + 2;

constexpr std::string_view RUNTIME_NAME = "win32 runtime";

// Has to be called right after the failed call, since a later system call may replace the thread's
// last error.
std::string last_error_text() {
  return fmt::format("Windows error {}", GetLastError());
}

// Sharp text and web content on every monitor: the process follows each monitor's DPI. The
// function is looked up because older systems lack it.
void become_dpi_aware() {
  using SetAwareness = BOOL(WINAPI*)(HANDLE);
  // Resolved on the first call and kept; where the function is missing, the process keeps the
  // awareness it started with.
  static const auto set_awareness = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
      webview::webview2::load_system_function("user32.dll", "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_awareness) set_awareness(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}

// Screen coordinates minus workspace coordinates (those of window placements) on the window's
// monitor: the task bar's share of the monitor's top-left corner.
POINT workspace_offset(HWND window) {
  // A task bar 40 pixels high at the top of the display gives {0, 40}; one at the bottom leaves
  // the corner free and gives {0, 0}.
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return POINT{0, 0};
  return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

// A position of 100.5 at 144 DPI is 150.75 pixels and becomes 151. NaN and infinity give 0, and
// the clamp keeps the value in the signed 16-bit range, so the conversion to int is well defined.
// Negative positions are valid, for displays left of or above the primary one.
int to_physical_position(double logical, UINT dpi) {
  if (!std::isfinite(logical)) return 0;
  const double pixels = std::round(logical * static_cast<double>(dpi) / 96.0);
  return static_cast<int>(std::clamp(pixels, -32768.0, 32767.0));
}

// Serves the hidden message window. The runtime pointer is null until run() stores it after the
// window's creation, and a task message without it is dropped.
LRESULT CALLBACK message_window_proc(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  if (message == TASK_MESSAGE) {
    auto* runtime = reinterpret_cast<Win32Runtime*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runtime != nullptr) runtime->task_message();
    return 0;
  }
  if (message == WAKE_MESSAGE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK top_level_window_proc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;

// The initializer of the static runs once per process, so run() and create_window() can both call
// this and the later calls do nothing.
void register_window_classes() {
  static const bool registered = [] {
    WNDCLASSEXW top{};
    top.cbSize = sizeof(top);
    top.style = CS_HREDRAW | CS_VREDRAW;
    top.lpfnWndProc = top_level_window_proc;
    top.hInstance = GetModuleHandleW(nullptr);
    top.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    top.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // A system colour is passed as a class brush by its index plus one.
    top.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    top.lpszClassName = WINDOW_CLASS_NAME;
    RegisterClassExW(&top);
    WNDCLASSEXW messages{};
    messages.cbSize = sizeof(messages);
    messages.lpfnWndProc = message_window_proc;
    messages.hInstance = GetModuleHandleW(nullptr);
    messages.lpszClassName = MESSAGE_CLASS_NAME;
    RegisterClassExW(&messages);
    return true;
  }();
  (void)registered;
}

}  // namespace

namespace {

// CreateWindowExW's last argument arrives with WM_NCCREATE and is stored as the window's record.
// Messages that come earlier, as WM_GETMINMAXINFO does, or after destroy_native() has cleared the
// pointer find null and get the default handling.
LRESULT CALLBACK top_level_window_proc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* record = reinterpret_cast<Win32WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  LRESULT result = 0;
  // An exception leaving this noexcept procedure would end the program, so the handler runs inside
  // the firewall. The result stays 0 unless the handler completes.
  base::callback_firewall(RUNTIME_NAME, "a window message", [&] {
    result = record->runtime->window_message(window, *record, message, wparam, lparam);
  });
  return result;
}

}  // namespace

// The web engine serves local protocols under http(s)://<name>.localhost addresses.
Win32Runtime::Win32Runtime() : RuntimeBase(RUNTIME_NAME, runtime::LOCALHOST_PAGE_ADDRESSES) {}

// run() does the same on its way out; here it covers a runtime that goes away without having run
// to its end.
Win32Runtime::~Win32Runtime() {
  trays_.clear();
  destroy_all_windows();
}

// --- event loop ----------------------------------------------------------------------------

int Win32Runtime::run(RuntimeCallbacks callbacks, std::function<void()> first_pass) {
  // Checked before a window or the loop exists, so a failure leaves nothing to undo and the
  // callbacks are never entered.
  if (auto reason = missing_webview_runtime()) {
    base::write_stderr_line(fmt::format("the WebView2 runtime cannot be used: {}", *reason));
    (void)run_message_box(missing_webview_runtime_message(*reason));
    return MISSING_WEBVIEW_RUNTIME_EXIT_CODE;
  }
  // Declared ahead of everything the loop creates, so OLE stays available until the windows and
  // web views have been destroyed further down.
  const OleSession ole;
  // Comes before the first window is created, because the awareness has to be settled by then.
  become_dpi_aware();
  register_window_classes();
  // A message-only window: it is not shown and receives no broadcasts, and it gives posted
  // messages a target that does not depend on an application window being open.
  HWND messages = CreateWindowExW(0, MESSAGE_CLASS_NAME, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (messages == nullptr) {
    base::write_stderr_line(
        fmt::format("cannot start the user-interface loop: {}", last_error_text()));
    return 1;
  }
  // Stored before the handle is published below, so no task message can reach the window while it
  // has no runtime.
  SetWindowLongPtrW(messages, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  messages_.reset(messages);
  {
    // From here on post_to_message_window() finds the handle, from whichever thread it is called.
    std::lock_guard lock(message_window_mutex_);
    message_window_ = messages;
  }
  // Tasks posted before the loop existed run once it does.
  if (enter_loop(std::move(callbacks), first_pass)) post_to_message_window(TASK_MESSAGE);

  // The request is tested before each wait, so one made while a message was being handled ends the
  // loop without a further message.
  while (!exit_requested()) {
    MSG msg{};
    // BOOL has three outcomes here: -1 for an error, 0 for WM_QUIT, anything else for an ordinary
    // message. A plain truth test would take the error for a message.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      base::write_stderr_line(fmt::format("the message loop failed: {}", last_error_text()));
      request_exit(1);
      break;
    }
    if (got == 0) {  // someone posted WM_QUIT: end as asked
      request_exit(static_cast<int>(msg.wParam));
      break;
    }
    bool translated = false;
    // A key message may be addressed to a child window, while the menu belongs to the top-level
    // one. Messages without a window skip the search.
    if (HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr) {
      for_each_window([&](Win32WindowRecord& record) {
        // The keys of a hidden menu bar are off as well.
        if (record.window.get() != root || !record.menu_visible) return;
        if (HACCEL table = record.menu.accelerators()) {
          translated = TranslateAcceleratorW(root, table, &msg) != 0;
        }
      });
    }
    // The key has already become a menu command; dispatching it too would deliver it to the window
    // a second time.
    if (translated) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  // Unless a session end has run the hooks already.
  finish_loop();
  // Trays and windows go while the message window and OLE still exist.
  trays_.clear();
  destroy_all_windows();
  {
    // Withdrawn before the window is destroyed, so that posts asked for later find null and do
    // nothing.
    std::lock_guard lock(message_window_mutex_);
    message_window_ = nullptr;
  }
  messages_.reset();
  // Messages left for windows that are gone release what they carry (posted web view tasks).
  MSG left{};
  while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&left);
  return leave_loop();
}

// The handle is copied under the lock and used outside it, which keeps the lock short. Without a
// message window the post is dropped; for tasks queued that early, run() posts a message itself
// once the loop is entered.
void Win32Runtime::post_to_message_window(UINT message) {
  HWND wake = nullptr;
  {
    std::lock_guard lock(message_window_mutex_);
    wake = message_window_;
  }
  if (wake != nullptr) PostMessageW(wake, message, 0, 0);
}

void Win32Runtime::wake_for_exit() {
  // A request made before the loop runs is seen before its first wait.
  post_to_message_window(WAKE_MESSAGE);
}

void Win32Runtime::wake_for_tasks(bool /*first*/) {
  // One message per task; each message runs whatever is queued when it arrives, so a message
  // that could not be posted only delays its task until the next one.
  post_to_message_window(TASK_MESSAGE);
}

void Win32Runtime::task_message() {
  // Only the tasks queued by now: one that posts another must not keep the window messages
  // waiting. Later tasks come with messages of their own.
  (void)run_queued_tasks();
}

// --- windows -------------------------------------------------------------------------------

HWND Win32Runtime::native_window(const std::string& label) const {
  Win32WindowRecord* record = find(label);
  return record == nullptr ? nullptr : record->window.get();
}

HWND Win32Runtime::tray_window(const std::string& tray_id) const {
  const Win32Tray* tray = trays_.find(tray_id);
  return tray == nullptr ? nullptr : tray->window();
}

HMENU Win32Runtime::tray_menu(const std::string& tray_id) const {
  const Win32Tray* tray = trays_.find(tray_id);
  return tray == nullptr ? nullptr : tray->menu();
}

// create_window() reads the icon when it makes a window, so it has to be set before the windows
// that should show it.
void Win32Runtime::set_window_icon(RgbaImage icon) {
  window_icon_.reset(icon_from_rgba(icon));
}

// Names the folder for web data of windows whose definition gives none. It is read when a window
// is created, so it has to be set before that.
void Win32Runtime::set_application_identifier(const std::string& identifier) {
  identifier_ = identifier;
}

// Works in a fixed order: native window, icon and close button, registration, menu, size and
// position, web view, and showing at the end. If the native window cannot be created, the
// unique_ptr frees the record. Once add_window() has taken the record, a failure has to go through
// destroy_window() instead.
std::expected<void, std::string> Win32Runtime::create_window(const WindowDefinition& definition,
                                                             webview::WebViewOptions webview) {
  if (find(definition.label) != nullptr) {
    return std::unexpected(fmt::format("a window labelled `{}` exists", definition.label));
  }
  register_window_classes();
  auto owned = std::make_unique<Win32WindowRecord>();
  // Moving the unique_ptr into the window list does not move the record, so this address stays
  // good. The window's user data and the web view's context pointer both depend on that.
  Win32WindowRecord* record = owned.get();
  record->runtime = this;
  record->label = definition.label;
  record->definition = definition;
  record->devtools = webview.devtools;
  record->decorated = definition.decorations;
  const FrameStyle style = frame_style(definition, record->decorated);
  HWND owner = nullptr;
  if (definition.parent) {
    // A parent label that names no window is ignored, and the new window simply has no owner.
    if (Win32WindowRecord* parent = find(*definition.parent)) owner = parent->window.get();
  }
  // The record goes along as the creation parameter, so messages sent during creation already
  // reach window_message(). At that point record->window is still empty, which is why the handler
  // uses the window handle passed to it.
  HWND window =
      CreateWindowExW(style.ex_style, WINDOW_CLASS_NAME, to_wide(definition.title).c_str(),
                      style.style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      owner, nullptr, GetModuleHandleW(nullptr), record);
  if (window == nullptr) {
    return std::unexpected(
        fmt::format("failed to create window `{}`: {}", definition.label, last_error_text()));
  }
  record->window.reset(window);
  if (window_icon_) {
    // The task bar and Alt+Tab show the big one, the caption the small one (scaled).
    const auto icon = reinterpret_cast<LPARAM>(window_icon_.get());
    SendMessageW(window, WM_SETICON, ICON_BIG, icon);
    SendMessageW(window, WM_SETICON, ICON_SMALL, icon);
  }
  if (!definition.closable) {
    // Greying the entry also disables the close button in the caption. traits_of() reads this
    // state back.
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
  // Registered before the web view is built, because the build dispatches messages and their
  // handlers look the window up by its label.
  add_window(std::move(owned));
  // Done before the size is worked out, as a menu bar takes its room outside the client area.
  install_menu(*record);

  // Sizes are logical: the window's DPI turns them into pixels of its client area.
  const UINT dpi = webview::webview2::window_dpi(window);
  // At 144 DPI a definition of 800 x 600 asks for a client area of 1200 x 900 pixels, to which
  // outer_size() adds the frame.
  const SIZE outer =
      outer_size(window, to_physical(definition.width, dpi), to_physical(definition.height, dpi));
  RECT current{};
  GetWindowRect(window, &current);
  // With neither a position nor centring the window stays where the system put it.
  POINT at{current.left, current.top};
  if (definition.position) {
    at = POINT{to_physical_position(definition.position->x, dpi),
               to_physical_position(definition.position->y, dpi)};
  } else if (definition.center) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) {
      // Centring in the work area leaves the task bar out: a window 1220 pixels wide in a work
      // area of 1920 starts (1920 - 1220) / 2 = 350 pixels from its left edge.
      const RECT& work = info.rcWork;
      at = POINT{work.left + (work.right - work.left - outer.cx) / 2,
                 work.top + (work.bottom - work.top - outer.cy) / 2};
    }
  }
  SetWindowPos(window, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);

  webview::WebViewBuilder builder;
  builder.options = std::move(webview);
  // A context supplied by the caller wins. Otherwise the folder comes from the definition, then
  // from the application's identifier; if neither gives one, no context is set and the engine uses
  // its own default.
  if (builder.options.web_context == nullptr) {
    if (definition.data_directory) {
      record->context.data_directory = std::filesystem::path(to_wide(*definition.data_directory));
    } else {
      record->context.data_directory = default_webview_data_folder(identifier_);
    }
    // The context is part of the record, so the pointer stays valid for as long as the window is
    // registered.
    if (record->context.data_directory) builder.options.web_context = &record->context;
  }
  builder.windows_options.https_scheme = definition.use_https_scheme;
  builder.windows_options.load_extensions = definition.browser_extensions_enabled;
  builder.windows_options.scroll_bar_style =
      definition.scroll_bar_style == ScrollBarStyle::FluentOverlay ? 1 : 0;
  if (definition.additional_browser_args) {
    builder.windows_options.browser_arguments = definition.additional_browser_args;
  }
  if (definition.theme) {
    builder.windows_options.theme = *definition.theme == Theme::Dark ? webview::WebViewTheme::Dark
                                                                     : webview::WebViewTheme::Light;
  }
  auto hosted = webview::webview2::build_hosted_webview(
      std::move(builder),
      [window]()
          -> std::expected<webview::webview2::RawWindowHandle, webview::WindowHandleFailure> {
        return webview::webview2::RawWindowHandle{webview::webview2::RawWindowHandle::Kind::Win32,
                                                  window};
      });
  // The build dispatches messages while it waits: the window may have been closed meanwhile.
  if (find(definition.label) != record) {
    // The test above compares addresses without reading the record, which may have been freed by
    // now. The close has already taken the window down, so there is nothing to destroy here.
    return std::unexpected(
        fmt::format("window `{}` was closed while its web view was created", definition.label));
  }
  if (!hosted) {
    // The window is registered by now, so it has to leave through the runtime and not just by
    // dropping a pointer.
    destroy_window(definition.label);
    return std::unexpected(fmt::format("failed to create the web view of window `{}`: {}",
                                       definition.label,
                                       webview::webview_error_display(hosted.error())));
  }
  record->webview = std::move(*hosted);

  if (definition.visible) {
    // `maximized` overrides the focus choice, since SW_SHOWMAXIMIZED also activates the window.
    int show = definition.focus ? SW_SHOW : SW_SHOWNOACTIVATE;
    if (definition.maximized) show = SW_SHOWMAXIMIZED;
    ShowWindow(window, show);
    UpdateWindow(window);
  }
  // Comes last, so that the style and placement saved for leaving full screen are the finished
  // ones, including a maximized state.
  if (definition.fullscreen) set_fullscreen(*record, true);
  return {};
}

// A case that deals with its message returns directly; those that break out, and unknown messages,
// go to the system's default handling.
LRESULT Win32Runtime::window_message(HWND window, Win32WindowRecord& record, UINT message,
                                     WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      // The runtime decides whether and how the window goes; it is never destroyed here.
      const std::string label = record.label;
      // Closing may free the record, so the handler works on a copy of the label and does not
      // touch the record afterwards.
      firewall("window close", [&] { (void)close_window(label); });
      return 0;
    }
    case WM_COMMAND:
      // lparam is 0 for menus and accelerators and holds a window handle for controls. The high
      // word tells a menu choice (0) from an accelerator (1), and both are treated alike.
      if (lparam == 0 && (HIWORD(wparam) == 0 || HIWORD(wparam) == 1)) {
        const std::string label = record.label;
        firewall("menu item", [&] { on_menu_command(label, LOWORD(wparam)); });
        return 0;
      }
      break;
    // The system asks for the limits whenever the window is about to change its size or position,
    // so they are worked out for the DPI of that moment. The definition limits the client area
    // while the system expects outer sizes, hence outer_size().
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const WindowDefinition& definition = record.definition;
      const UINT dpi = webview::webview2::window_dpi(window);
      if (definition.min_width || definition.min_height) {
        // A dimension without a limit goes in as 0 and its result is not used, which leaves the
        // system's own value in place.
        const SIZE least = outer_size(window, to_physical(definition.min_width.value_or(0), dpi),
                                      to_physical(definition.min_height.value_or(0), dpi));
        if (definition.min_width) limits->ptMinTrackSize.x = least.cx;
        if (definition.min_height) limits->ptMinTrackSize.y = least.cy;
      }
      if (definition.max_width || definition.max_height) {
        const SIZE most = outer_size(window, to_physical(definition.max_width.value_or(0), dpi),
                                     to_physical(definition.max_height.value_or(0), dpi));
        if (definition.max_width) limits->ptMaxTrackSize.x = most.cx;
        if (definition.max_height) limits->ptMaxTrackSize.y = most.cy;
      }
      return 0;
    }
    // Agreeing does no work yet: another program may still stop the session's end, and
    // WM_ENDSESSION then arrives with wparam FALSE.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns: the exit hooks run now (the state of
      // the windows is saved), and the loop's own end later does not run them again. Every
      // top-level window gets the message; only the first one does the work.
      if (wparam != FALSE) {
        request_exit(0);
        finish_loop();
      }
      return 0;
    case WM_DPICHANGED: {
      // The system's rectangle is already scaled for the new DPI. One computed here could put the
      // window back on the display it came from and set off another change.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Replaces the whole menu. The window lets go of the old one first, because assigning an empty
// BuiltMenu destroys it and the window would otherwise refer to a dead handle. A window without a
// menu ends up with the empty one.
void Win32Runtime::install_menu(Win32WindowRecord& record) {
  HWND window = record.window.get();
  SetMenu(window, nullptr);
  record.menu = BuiltMenu{};
  const std::optional<Menu> menu = menu_of_window(record);
  if (!menu) return;
  record.menu = BuiltMenu::build_bar(*menu);
  // The menu is built even while the bar is hidden, so state changes still reach it and
  // show_menu_bar() can attach it later.
  if (record.menu_visible) SetMenu(window, record.menu.handle());
}

// Tracking a pop-up blocks until it closes, so it is posted as a task and the caller gets its
// answer first. Success therefore means that the menu was asked for, not that an item was chosen.
// The task carries the label and not the record, which may be gone by then.
std::expected<void, std::string> Win32Runtime::show_popup(
    Win32WindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
    std::function<void(const MenuEvent&)> on_chosen) {
  if (!IsWindowVisible(record.window.get())) {
    return std::unexpected(fmt::format("window `{}` is not shown", record.label));
  }
  post_to_ui([this, label = record.label, menu, at, on_chosen = std::move(on_chosen)] {
    track_popup(label, menu, at, on_chosen);
  });
  return {};
}

void Win32Runtime::track_popup(const std::string& label, const Menu& menu,
                               std::optional<MenuPosition> at,
                               const std::function<void(const MenuEvent&)>& on_chosen) {
  // Looked up afresh: the window may have been closed between the request and this task, and the
  // pop-up is then dropped.
  Win32WindowRecord* record = find(label);
  if (record == nullptr) return;
  HWND window = record->window.get();
  // The web view fills the client area, so a page point is a client point (logical pixels
  // scaled to the window's).
  POINT point{};
  if (at) {
    const UINT dpi = webview::webview2::window_dpi(window);
    // A page point of (10, 20) at 144 DPI is the client point (15, 30), which ClientToScreen then
    // moves to screen coordinates.
    point = POINT{to_physical_position(at->x, dpi), to_physical_position(at->y, dpi)};
    ClientToScreen(window, &point);
  } else {
    GetCursorPos(&point);
  }
  BuiltMenu built = BuiltMenu::build_popup(menu);
  // The menu closes when the user clicks elsewhere only if its window is in the foreground.
  SetForegroundWindow(window);
  // The choice comes back as the return value and no WM_COMMAND is sent. Numbers of this temporary
  // menu start at 1 like those of the menu bar, so a WM_COMMAND would be looked up in the wrong
  // menu. 0 means that the menu was closed without a choice.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(built.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x,
                     point.y, 0, window, nullptr));
  if (chosen == 0) return;
  auto command = built.command(chosen);
  if (!command) return;
  if (command->predefined) {
    predefined_item_chosen(label, *command->predefined);
  } else if (on_chosen) {
    // For a check item the event carries the state it would change to; the menu shown was
    // temporary, so nothing in it is updated.
    on_chosen(MenuEvent{command->id, command->checked});
  }
}

// Handles clicks in the menu bar and its accelerators alike. The number is looked up in the
// window's present menu, and one that it does not know is dropped. Predefined items go to the
// runtime, the others to the application.
void Win32Runtime::on_menu_command(const std::string& label, UINT number) {
  Win32WindowRecord* record = find(label);
  if (record == nullptr) return;
  auto command = record->menu.command(number);
  if (!command) return;
  if (command->predefined) {
    predefined_item_chosen(label, *command->predefined);
  } else {
    menu_item_chosen(label, command->id, command->checked);
  }
}

void Win32Runtime::show_menu_bar(Win32WindowRecord& record, bool visible) {
  // The client area changes with the bar, and the web view follows it through WM_SIZE.
  SetMenu(record.window.get(), visible ? record.menu.handle() : nullptr);
}

bool Win32Runtime::change_window_item(Win32WindowRecord& record, const std::string& id,
                                      const runtime::MenuItemChange& change) {
  const bool found = runtime::change_built_menu(record.menu, id, change);
  // Changing an entry of the bar does not repaint it, so a changed enabled state needs this call
  // to become visible.
  if (change.enabled) DrawMenuBar(record.window.get());
  return found;
}

bool Win32Runtime::change_tray_item(const std::string& id, const runtime::MenuItemChange& change) {
  bool found = false;
  // The call stands to the left of ||, so a match in one tray does not keep the change from the
  // trays after it.
  for (auto& tray : trays_)
    found = runtime::change_built_menu(*tray, id, change) || found;
  return found;
}

void Win32Runtime::run_window_item(Win32WindowRecord& record, PredefinedItem item) {
  HWND window = record.window.get();
  // Edit commands run inside the page, where the selection and the caret are; without a web view
  // they do nothing. The names are fixed words from the switch below, so they need no escaping in
  // the script.
  auto edit = [&](const char* command) {
    if (record.webview) {
      (void)webview::webview2::run_script(*record.webview,
                                          fmt::format("document.execCommand('{}')", command));
    }
  };
  switch (item) {
    case PredefinedItem::Minimize:
      ShowWindow(window, SW_MINIMIZE);
      break;
    case PredefinedItem::Maximize:
      ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
      break;
    case PredefinedItem::Fullscreen:
      set_fullscreen(record, !record.fullscreen);
      break;
    case PredefinedItem::Copy:
      edit("copy");
      break;
    case PredefinedItem::Cut:
      edit("cut");
      break;
    case PredefinedItem::Paste:
      edit("paste");
      break;
    case PredefinedItem::SelectAll:
      edit("selectAll");
      break;
    case PredefinedItem::Undo:
      edit("undo");
      break;
    case PredefinedItem::Redo:
      edit("redo");
      break;
    // The box blocks this call until it is closed, but its own message loop keeps the other
    // windows served. The window may be gone by the time it returns, so nothing after it uses the
    // record.
    case PredefinedItem::About:
      // A nameless application shows the title the window was made with.
      run_about_box(about(), base::native::to_wide(record.definition.title));
      break;
    default:
      break;
  }
}

// Entering saves the style and placement, removes the frame and covers the whole display, task bar
// included; leaving puts the saved values back.
void Win32Runtime::set_fullscreen(Win32WindowRecord& record, bool fullscreen) {
  HWND window = record.window.get();
  // Entering twice would overwrite the saved style with the frameless one, and the frame could not
  // be restored.
  if (fullscreen == record.fullscreen) return;
  if (fullscreen) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Without the display's rectangle nothing has been changed yet, so the window and its flag
    // still agree.
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return;
    record.style_before_fullscreen = GetWindowLongPtrW(window, GWL_STYLE);
    // The length has to be set before the call, or the system refuses to fill the structure.
    record.placement_before_fullscreen.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(window, &record.placement_before_fullscreen);
    SetWindowLongPtrW(window, GWL_STYLE,
                      (record.style_before_fullscreen & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    const RECT& screen = info.rcMonitor;
    // A changed style takes effect on the frame only when SWP_FRAMECHANGED makes the system work
    // it out again.
    SetWindowPos(window, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, record.style_before_fullscreen);
    // Brings back the normal rectangle and the maximized state. The SetWindowPos call after it
    // moves nothing and just has the frame recalculated.
    SetWindowPlacement(window, &record.placement_before_fullscreen);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  record.fullscreen = fullscreen;
}

void Win32Runtime::destroy_native(Win32WindowRecord& record) {
  HWND window = record.window.get();
  // Messages sent while the window goes find no record; the menu is ours to destroy.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // Destroying a window also destroys the menu attached to it. Detaching it first leaves one
  // owner, record.menu, so the handle is freed once.
  SetMenu(window, nullptr);
  record.webview.reset();  // closes the controller and detaches it from the window
  // Comes after the web view, which needs its parent window to exist while it closes.
  record.window.reset();
}

void Win32Runtime::show(Win32WindowRecord& record) {
  ShowWindow(record.window.get(), SW_SHOW);
}

void Win32Runtime::hide(Win32WindowRecord& record) {
  ShowWindow(record.window.get(), SW_HIDE);
}

void Win32Runtime::unminimize(Win32WindowRecord& record) {
  // The test matters because SW_RESTORE would also shrink a maximized window to its normal size.
  if (IsIconic(record.window.get())) ShowWindow(record.window.get(), SW_RESTORE);
}

// A hidden window has to be shown before it can come to the foreground. Activating the frame does
// not by itself put the keyboard into the page, so the web view is focused as well.
void Win32Runtime::focus(Win32WindowRecord& record) {
  HWND window = record.window.get();
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  if (record.webview) (void)webview::webview2::focus_webview(*record.webview);
}

std::expected<void, std::string> Win32Runtime::drag(Win32WindowRecord& record) {
  HWND window = record.window.get();
  POINT cursor{};
  GetCursorPos(&cursor);
  // The system's own move loop takes over the pointer as if the caption had been pressed. It is
  // posted, so the page's call is answered before the loop starts.
  ReleaseCapture();
  // The message expects the pointer in screen coordinates, packed into two 16-bit halves.
  if (!PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y))) {
    return std::unexpected(fmt::format("cannot start dragging: {}", last_error_text()));
  }
  return {};
}

void Win32Runtime::retitle(Win32WindowRecord& record, const std::string& title) {
  SetWindowTextW(record.window.get(), to_wide(title).c_str());
}

// Position means the corner of the outer frame on the screen, size means the client area, both in
// physical pixels. place() reads the same form, so a geometry stored from here can be handed back
// to it.
WindowGeometry Win32Runtime::geometry_of(const Win32WindowRecord& record) const {
  HWND window = record.window.get();
  WindowGeometry geometry;
  // The restored frame, so a maximized or minimized window reports where it returns to.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  // Placements use workspace coordinates, so this offset is added to get screen coordinates.
  const POINT offset = workspace_offset(window);
  // In full screen the live placement describes the window that covers the display; the one saved
  // on entering holds the rectangle to return to.
  const RECT& normal = record.fullscreen ? record.placement_before_fullscreen.rcNormalPosition
                                         : placement.rcNormalPosition;
  // The outer size of an empty client area is the frame alone. With a frame 16 pixels wide, an
  // outer width of 816 gives a client width of 800.
  const SIZE frame = outer_size(window, 0, 0);
  geometry.x = normal.left + offset.x;
  geometry.y = normal.top + offset.y;
  geometry.width = static_cast<unsigned>(std::max(0L, normal.right - normal.left - frame.cx));
  geometry.height = static_cast<unsigned>(std::max(0L, normal.bottom - normal.top - frame.cy));
  geometry.maximized = IsZoomed(window) != FALSE;
  geometry.minimized = IsIconic(window) != FALSE;
  geometry.visible = IsWindowVisible(window) != FALSE;
  geometry.decorated = record.decorated;
  geometry.fullscreen = record.fullscreen;
  geometry.focused = GetForegroundWindow() == window;
  return geometry;
}

// Leaves full screen first, then changes the frame, then the placement, and enters full screen
// again at the end. In that order the values saved for leaving full screen are the new ones, and
// the size is computed with the new frame.
void Win32Runtime::place(Win32WindowRecord& record, const WindowGeometry& geometry) {
  HWND window = record.window.get();
  if (record.fullscreen) set_fullscreen(record, false);
  if (geometry.decorated != record.decorated) {
    record.decorated = geometry.decorated;
    const FrameStyle style = frame_style(record.definition, geometry.decorated);
    // frame_style() works from the definition and knows nothing of the window's present state.
    // Shown, minimized, maximized and disabled are therefore carried over from the live style.
    const LONG_PTR kept = GetWindowLongPtrW(window, GWL_STYLE) &
                          (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
    SetWindowLongPtrW(window, GWL_STYLE, kept | static_cast<LONG_PTR>(style.style));
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  const POINT offset = workspace_offset(window);
  RECT& normal = placement.rcNormalPosition;
  SIZE outer{normal.right - normal.left, normal.bottom - normal.top};
  // A width or height of 0 means that no size is given, and the window keeps its outer size.
  // Larger values are capped before the cast, so they fit an int.
  if (geometry.width > 0 && geometry.height > 0) {
    outer = outer_size(window, static_cast<int>(std::min(geometry.width, 32767u)),
                       static_cast<int>(std::min(geometry.height, 32767u)));
  }
  // The reverse of geometry_of(): with a task bar 40 pixels high at the top, a screen y of 100 is
  // stored as 60.
  normal = RECT{geometry.x - offset.x, geometry.y - offset.y, geometry.x - offset.x + outer.cx,
                geometry.y - offset.y + outer.cy};
  // Drops flags read from the old placement, such as the one that makes a minimized window return
  // maximized.
  placement.flags = 0;
  // The first match wins: hidden goes before minimized, and minimized before maximized.
  if (!geometry.visible) {
    placement.showCmd = SW_HIDE;
  } else if (geometry.minimized) {
    placement.showCmd = SW_SHOWMINIMIZED;
  } else if (geometry.maximized) {
    placement.showCmd = SW_SHOWMAXIMIZED;
  } else {
    placement.showCmd = SW_SHOWNORMAL;
  }
  SetWindowPlacement(window, &placement);
  if (geometry.fullscreen) set_fullscreen(record, true);
}

namespace {

// Keeps success as it is and turns a web view error into the text that the runtime's callers
// expect.
std::expected<void, std::string> webview_result(std::expected<void, webview::WebViewError> done) {
  if (!done) return std::unexpected(webview::webview_error_display(done.error()));
  return {};
}

// A request can arrive before create_window() has stored the web view, since the window is
// registered earlier and messages are dispatched during the build.
std::unexpected<std::string> no_webview(const runtime::WindowCommon& record) {
  return std::unexpected(fmt::format("window `{}` has no web view", record.label));
}

}  // namespace

std::expected<void, std::string> Win32Runtime::load(Win32WindowRecord& record,
                                                    const std::string& url) {
  if (!record.webview) return no_webview(record);
  return webview_result(webview::webview2::open_url(*record.webview, url));
}

std::expected<void, std::string> Win32Runtime::run_script(Win32WindowRecord& record,
                                                          const std::string& script) {
  if (!record.webview) return no_webview(record);
  return webview_result(webview::webview2::run_script(*record.webview, script));
}

std::expected<void, std::string> Win32Runtime::show_devtools(Win32WindowRecord& record,
                                                             bool /*toggle*/) {
  if (!record.webview) return no_webview(record);
  // The engine cannot close its developer tools from here: a toggle opens (or raises) them.
  return webview_result(webview::webview2::open_devtools_window(*record.webview));
}

// Asks the engine for the present address, so it follows navigation the page has made since
// load().
std::expected<std::string, std::string> Win32Runtime::page_url(Win32WindowRecord& record) const {
  if (!record.webview) return no_webview(record);
  auto url = webview::webview2::current_url(*record.webview);
  if (!url) return std::unexpected(webview::webview_error_display(url.error()));
  return std::move(*url);
}

// --- menus and tray ------------------------------------------------------------------------

std::expected<void, std::string> Win32Runtime::create_tray(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon) {
  // Tested before anything native is made, so a duplicate id does not put a second icon on the
  // task bar.
  if (trays_.contains(icon.id)) return std::unexpected(fmt::format("a tray `{}` exists", icon.id));
  auto tray_action = [this](PredefinedItem item) { tray_item_chosen(item); };
  // The number goes up with each attempt, even a failed one, so two trays of this runtime do not
  // share one.
  auto tray = Win32Tray::create(icon, std::move(on_menu), std::move(on_icon),
                                std::move(tray_action), ++last_tray_number_);
  if (!tray) return std::unexpected(std::move(tray.error()));
  auto added = trays_.add(std::move(*tray));
  if (!added) return std::unexpected(std::move(added.error()));
  return {};
}

std::expected<void, std::string> Win32Runtime::update_tray(const std::string& id,
                                                           const TrayChange& change) {
  return trays_.update(id, change);
}

std::expected<void, std::string> Win32Runtime::remove_tray(const std::string& id) {
  return trays_.remove(id);
}

// --- dialogs and the opener ----------------------------------------------------------------

void Win32Runtime::pick_folder(FolderDialogOptions options, FolderDialogCallback callback) {
  // The owner is looked up on the loop's thread, where windows come and go.
  post_to_ui([this, options = std::move(options), callback = std::move(callback)]() mutable {
    // A parent that has been closed by now gives null, and the dialog then opens without an owner.
    HWND owner = options.parent_window ? native_window(*options.parent_window) : nullptr;
    show_folder_dialog(std::move(options), owner, std::move(callback));
  });
}

bool Win32Runtime::show_message_box(const MessageBoxOptions& options) {
  // The box has no owner and runs its own loop on the calling thread.
  return run_message_box(options);
}

void Win32Runtime::open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) {
  // The box outlives this call, so its thread receives its own copy of the options.
  open_message_box_on_own_thread(options, std::move(answer));
}

std::expected<void, std::string> Win32Runtime::open_with_system(
    const std::string& target, const std::optional<std::string>& with) {
  return open_with_system_handler(target, with);
}

}  // namespace hostkit::win32
