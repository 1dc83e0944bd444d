#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/event_registry.h"
#include "framework/core/ipc_protocol.h"
#include "framework/core/page_menus.h"
#include "framework/core/resource_table.h"

namespace hostkit {

// The framework's version, answered by the framework-version query.
inline constexpr std::string_view HOSTKIT_VERSION = "0.1.0";

// The application's shared inside. Handles, windows and the web views' handlers refer to it;
// the web views' handlers hold it weakly so that a late callback after the end does nothing.
inline constexpr int START_UP_FAILURE_EXIT_CODE = 1;

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(GeneratedContext context, std::unique_ptr<Runtime> runtime,
          AsyncRuntime::Options run_time, std::shared_ptr<StateStore> states);
  ~AppCore();

  GeneratedContext context;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<AsyncRuntime> async;
  std::shared_ptr<StateStore> states;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler command_handler;
  std::vector<MenuEventListener> menu_listeners;
  SetupHook setup_hook;
  PageLoadHook page_load_hook;
  // Developer tools for windows whose definition does not say.
  bool devtools = false;
  EventRegistry events;
  // Random per process; carried by the page scripts; a call with another key is dropped.
  std::string invoke_key;

  std::mutex menu_mutex;
  std::optional<Menu> app_menu;
  std::vector<TrayIcon> trays;
  // What pages made and address by id (images, menus, tray icons), until they close it.
  ResourceTable resources;
  // Menus and tray icons made by pages; user-interface thread only.
  PageMenus page_menus{resources};

  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Shows `menu` as the application's menu and remembers it; user-interface thread only.
  std::expected<void, std::string> install_app_menu(Menu menu);

  // Sets up the plugins in registration order; the first failure is the result.
  std::expected<void, std::string> setup_plugins();
  // Creates a window with its web view on the user-interface thread and tells the plugins.
  std::expected<Window, std::string> create_window(WindowDefinition definition);
  // The first pass of the event loop: the windows marked for creation, then the setup hook. A
  // window that cannot be created ends the start-up: the user is told why and the loop ends
  // with START_UP_FAILURE_EXIT_CODE, so no process stays behind without its windows.
  void first_pass();
  // Tells the user why the program cannot start and ends the loop with a failure code.
  void fail_start_up(const std::string& reason);
  void on_exit();
  // Breaks the references that values the application owns may hold back to it (a managed
  // state keeping an application handle), so that releasing the App releases everything.
  void release();
  void on_window_closing(const std::string& label);
  void on_window_closed(const std::string& label);
  void on_menu_event(const MenuEvent& event);

  // --- the road of a page call ---------------------------------------------------------------
  // Checks the key, classifies the caller, holds the call against the grants and hands it to
  // its handler. Every answer goes through `resolver`; a call with a wrong key gets none.
  void handle_ipc_call(const std::string& webview_label, IpcCall call, InvokeResolver resolver);
  // The web view's handlers.
  void handle_page_message(const std::string& webview_label, webview::HttpRequest request);
  void handle_ipc_request(const std::string& webview_label, webview::HttpRequest request,
                          webview::ProtocolResponder responder);
  void handle_asset_request(webview::HttpRequest request, webview::ProtocolResponder responder);
  bool handle_navigation(const std::string& webview_label, const std::string& url);
  void handle_page_load(const std::string& webview_label, webview::LoadPhase phase,
                        const std::string& url);

  // Whether an address is on the runtime's local origin.
  bool is_local_address(std::string_view address) const;

  // --- events -------------------------------------------------------------------------------
  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::ordered_json& payload,
                                        std::optional<std::string_view> target);

 private:
  webview::WebViewOptions webview_options(const WindowDefinition& definition);
  void dispatch(Invoke& invoke, std::string_view plugin, bool is_app_command);
  bool serve_core_command(std::string_view plugin, Invoke& invoke);

  std::string local_origin_http_;
  std::string local_origin_https_;
};

}  // namespace hostkit
