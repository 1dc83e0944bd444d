/*
 * Runs the framework's side of an application: it creates windows, answers calls from pages,
 * serves the built-in pages and passes runtime events on to hooks and plugins. A page call arrives
 * as a page message or an ipc request, is parsed into an IpcCall and meets in handle_ipc_call,
 * which checks the key and the grants before dispatch picks a handler. The callbacks given to web
 * views hold weak pointers, so they may outlive the core. Hooks run inside guarded, so one that
 * throws does not stop those after it; plugin set-up is the exception, where the first failure
 * ends the build.
 */
#include "framework/core/app_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "base/stderr_line.h"
#include "base/uuid.h"
#include "framework/core/assets/local_asset_protocol.h"
#include "framework/core/callback_script.h"
#include "framework/url/url.h"

namespace hostkit {

namespace {

// Texts in page scripts that are replaced when the scripts are added to a web view.
constexpr std::string_view INVOKE_KEY_MARKER = "{{HOSTKIT_INVOKE_KEY}}";
constexpr std::string_view IPC_BASE_MARKER = "{{HOSTKIT_IPC_BASE}}";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not expanded again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be
  // empty, since an empty one is found at every position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Rethrowing is the way to reach the type behind an exception_ptr, which must not be null here.
// Something thrown that does not derive from std::exception has no text to offer and gets a fixed
// one.
std::string what_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Runs a hook behind the boundary that stops every failure: the failure is written to stderr.
template <typename F>
void guarded(std::string_view what, F&& hook) {
  try {
    hook();
  } catch (...) {
    base::write_stderr_line(fmt::format("{} failed: {}", what, what_of(std::current_exception())));
  }
}

// The calling page's parsed address, or null when it does not parse. The thread keeps the last
// one, as a page makes its calls from one address; the pointer holds until the thread's next
// look-up.
const url::Url* parsed_caller_address(std::string_view address) {
  struct Memo {
    bool filled = false;
    std::string text;
    std::optional<url::Url> url;
  };
  thread_local Memo memo;
  // The filled flag tells an unused memo from one that holds the empty address. It is cleared
  // before the update, so an exception halfway cannot leave the new text paired with the old
  // result. An address that fails to parse is remembered as well and is not parsed again on the
  // next call.
  if (!memo.filled || memo.text != address) {
    memo.filled = false;
    memo.text.assign(address);
    auto parsed = url::Url::parse(address);
    memo.url = parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
    memo.filled = true;
  }
  return memo.url ? &*memo.url : nullptr;
}

// Explicit ASCII ranges keep the answer independent of the locale. "main-1" passes, while "main
// window" fails on its space and an empty label fails outright.
bool is_valid_label(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace

// The two origins are read through the runtime member, because runtime_in is already moved from by
// then; the member therefore has to stay declared ahead of them. The invocation key is made anew
// for each core, so a key from an earlier run does not match.
AppCore::AppCore(GeneratedContext context_in, std::unique_ptr<Runtime> runtime_in,
                 AsyncRuntime::Options run_time, std::shared_ptr<StateStore> states_in)
    : context(std::move(context_in)),
      runtime(std::move(runtime_in)),
      async(std::make_unique<AsyncRuntime>(std::move(run_time))),
      states(std::move(states_in)),
      invoke_key(base::new_uuid_v4()),
      local_origin_http_(runtime->local_origin(false)),
      local_origin_https_(runtime->local_origin(true)) {
  if (context.default_window_icon) runtime->set_window_icon(*context.default_window_icon);
  runtime->set_about_info(
      AboutInfo{context.config.product_name, context.config.version,
                context.app_icon ? context.app_icon : context.default_window_icon});
  runtime->set_application_identifier(context.config.identifier);
}

AppCore::~AppCore() = default;

// Stops at the first failure and leaves the plugins before it set up; the caller has to release
// the core. A thrown exception and a returned error end in the same message.
std::expected<void, std::string> AppCore::setup_plugins() {
  AppHandle app = handle();
  for (auto& plugin : plugins) {
    // A plugin with no entry in the configuration is handed JSON null. The object is static so
    // that the reference taken below stays valid.
    static const nlohmann::json no_settings;
    auto settings = context.config.plugins.find(plugin->name());
    const nlohmann::json& config =
        settings == context.config.plugins.end() ? no_settings : settings->second;
    std::expected<void, std::string> result;
    try {
      result = plugin->setup(app, config);
    } catch (...) {
      result = std::unexpected(what_of(std::current_exception()));
    }
    if (!result) {
      return std::unexpected(
          fmt::format("failed to set up plugin `{}`: {}", plugin->name(), result.error()));
    }
  }
  return {};
}

webview::WebViewOptions AppCore::webview_options(const WindowDefinition& definition) {
  webview::WebViewOptions options;
  if (const auto* path = std::get_if<AppPath>(&definition.url)) {
    // Leading slashes go because one is added back: "/index.html" and "index.html" give the same
    // address, and an empty path gives the root.
    std::string_view relative = path->path;
    while (relative.starts_with('/'))
      relative.remove_prefix(1);
    options.start_url =
        runtime->local_origin(definition.use_https_scheme) + "/" + std::string(relative);
  } else {
    options.start_url = std::get<ExternalUrl>(definition.url).url;
  }
  const std::string ipc_base = runtime->protocol_base("ipc");
  auto add_script = [&](std::string_view script) {
    // The key written into the script is the one later calls are compared with, so a script that
    // lacks the marker has no key from here to send.
    std::string text = replace_all(std::string(script), INVOKE_KEY_MARKER, invoke_key);
    options.startup_scripts.push_back({replace_all(std::move(text), IPC_BASE_MARKER, ipc_base)});
  };
  // The context's scripts are added ahead of the plugins' own, which follow in registration order.
  for (std::string_view script : context.page_scripts)
    add_script(script);
  for (const auto& plugin : plugins) {
    if (auto script = plugin->page_script()) add_script(*script);
  }

  // Yields a usable pointer only while a shared_ptr owns the core, so a core must not be created
  // on the stack.
  std::weak_ptr<AppCore> weak = weak_from_this();
  // The label is captured on this side for each web view, so the identity of a caller does not
  // depend on what its page sends.
  const std::string label = definition.label;
  options.webview_id = label;
  // handle_asset_request dereferences the assets without a check and relies on this condition.
  if (context.assets) {
    options.protocols.emplace("hostkit", [weak](const std::string&, webview::HttpRequest request,
                                                webview::ProtocolResponder responder) {
      if (auto core = weak.lock()) {
        core->handle_asset_request(std::move(request), std::move(responder));
      }
    });
  }
  options.protocols.emplace("ipc", [weak, label](const std::string&, webview::HttpRequest request,
                                                 webview::ProtocolResponder responder) {
    if (auto core = weak.lock()) {
      core->handle_ipc_request(label, std::move(request), std::move(responder));
    }
  });
  options.on_message = [weak, label](webview::HttpRequest request) {
    if (auto core = weak.lock()) core->handle_page_message(label, std::move(request));
  };
  options.on_navigate = [weak, label](const std::string& url) {
    auto core = weak.lock();
    // With the core gone there are no plugins left to ask, and the navigation goes ahead.
    return !core || core->handle_navigation(label, url);
  };
  options.on_load = [weak, label](webview::LoadPhase phase, const std::string& url) {
    if (auto core = weak.lock()) core->handle_page_load(label, phase, url);
  };
  options.user_agent = definition.user_agent;
  options.visible = definition.visible;
  options.transparent = definition.transparent;
  if (definition.background_color) {
    const Color& c = *definition.background_color;
    options.background_color = webview::Rgba{c.r, c.g, c.b, c.a};
  }
  options.zoom_hotkeys = definition.zoom_hotkeys_enabled;
  // The window's own setting wins in either direction; the builder's value counts only when the
  // definition is silent.
  options.devtools = definition.devtools.value_or(devtools);
  options.private_mode = definition.incognito;
  options.focused = definition.focus;
  options.scripts_disabled = definition.javascript_disabled;
  options.general_autofill = definition.general_autofill_enabled;
  return options;
}

std::expected<Window, std::string> AppCore::create_window(WindowDefinition definition) {
  if (!is_valid_label(definition.label)) {
    return std::unexpected(fmt::format(
        "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`: `{}`",
        definition.label));
  }
  const auto labels = runtime->window_labels();
  // Listeners, window menus and grants all go by label, so two windows must not share one.
  if (std::find(labels.begin(), labels.end(), definition.label) != labels.end()) {
    return std::unexpected(
        fmt::format("a webview with label `{}` already exists", definition.label));
  }
  // Plugins hear of the window only once the runtime has created it. A hook that fails afterwards
  // is logged, and the window stays.
  auto created = runtime->create_window(definition, webview_options(definition));
  if (!created) return std::unexpected(std::move(created.error()));
  Window window(handle(), definition.label);
  for (auto& plugin : plugins) {
    guarded(fmt::format("window hook of plugin `{}`", plugin->name()),
            [&] { plugin->on_window_ready(window); });
  }
  return window;
}

// Windows come before the setup hook, so the hook can already find them. The first window that
// cannot be made ends the start: the remaining definitions and the setup hook are skipped.
void AppCore::first_pass() {
  for (const auto& definition : context.config.windows) {
    if (!definition.create) continue;
    auto window = create_window(definition);
    if (!window) {
      fail_start_up(
          fmt::format("failed to create window `{}`: {}", definition.label, window.error()));
      return;
    }
  }
  if (setup_hook) {
    guarded("setup hook", [&] {
      // Unlike a failed window, an error from the setup hook is only logged and the program keeps
      // running.
      if (auto result = setup_hook(handle()); !result) {
        base::write_stderr_line(fmt::format("setup hook failed: {}", result.error()));
      }
    });
  }
}

void AppCore::fail_start_up(const std::string& reason) {
  base::write_stderr_line(reason);
  // A program started from a shortcut has no console: the reason must reach the user.
  MessageBoxOptions message;
  message.title = context.config.product_name.empty() ? std::string("Start-up failed")
                                                      : context.config.product_name;
  message.text = fmt::format("The program could not start.\n\n{}", reason);
  message.level = MessageLevel::Error;
  message.buttons = MessageButtons::Ok;
  // Guarded so that the exit request below is reached even when the message box throws.
  guarded("start-up failure message", [&] { (void)runtime->show_message_box(message); });
  runtime->request_exit(START_UP_FAILURE_EXIT_CODE);
}

void AppCore::on_exit() {
  AppHandle app = handle();
  for (auto& plugin : plugins) {
    guarded(fmt::format("exit hook of plugin `{}`", plugin->name()), [&] { plugin->on_exit(app); });
  }
  // Comes after the exit hooks, which can therefore still use the async runtime.
  async->shutdown();
}

// Runs when the App is destroyed or its build fails. The async runtime is shut down before the
// plugins and handlers are dropped, so that its work does not meet half-cleared state. After a
// normal run on_exit may have shut it down already, so shutdown has to bear a second call.
void AppCore::release() {
  async->shutdown();
  plugins.clear();
  command_handler = nullptr;
  menu_listeners.clear();
  page_menus.clear();
  setup_hook = nullptr;
  page_load_hook = nullptr;
  resources.clear();
  states->clear();
}

void AppCore::on_window_closing(const std::string& label) {
  Window window(handle(), label);
  for (auto& plugin : plugins) {
    guarded(fmt::format("window closing hook of plugin `{}`", plugin->name()),
            [&] { plugin->on_window_closing(window); });
  }
}

void AppCore::on_window_closed(const std::string& label) {
  // Both are keyed by label; left in place, they would pass to a later window that reuses it.
  events.forget_webview(label);
  page_menus.window_menus.erase(label);
  // Relies on the runtime having taken the closed window off its list before this call. Otherwise
  // the list would not be empty for the last window and the loop would go on.
  if (runtime->window_labels().empty()) runtime->request_exit(0);
}

std::expected<void, std::string> AppCore::install_app_menu(Menu menu) {
  // The runtime goes first, so a refusal leaves the stored menu as it was. The lock covers only
  // the store, not the call into the runtime.
  auto installed = runtime->set_app_menu(menu);
  if (!installed) return installed;
  std::lock_guard lock(menu_mutex);
  app_menu = std::move(menu);
  return {};
}

void AppCore::on_menu_event(const MenuEvent& event) {
  AppHandle app = handle();
  // The application's listeners run before the page's menu action, and each is guarded separately,
  // so a throwing listener does not swallow the action.
  for (auto& listener : menu_listeners) {
    guarded("menu event listener", [&] { listener(app, event); });
  }
  guarded("page menu action", [&] { deliver_page_menu_event(*this, event); });
}

bool AppCore::is_local_address(std::string_view address) const {
  // std::cref makes the list hold references, which spares a copy of both strings on each call.
  for (const std::string& origin :
       {std::cref(local_origin_http_), std::cref(local_origin_https_)}) {
    if (!address.starts_with(origin)) continue;
    const std::string_view rest = address.substr(origin.size());
    // A matching prefix is not enough, because a longer host can begin with the same text. The
    // origin alone or followed by "/app" passes; followed by ".example" or ":8080" it fails.
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
      return true;
    }
  }
  return false;
}

void AppCore::handle_ipc_call(const std::string& webview_label, IpcCall call,
                              InvokeResolver resolver) {
  // This branch sends no answer to the page. handle_ipc_request tests the key beforehand because
  // its request needs a response.
  if (!invoke_key_matches(invoke_key, call.invoke_key)) {
    base::write_stderr_line(
        fmt::format("dropped a call of `{}` from web view `{}`: wrong invocation key", call.command,
                    webview_label));
    return;
  }
  const bool local = is_local_address(call.origin);
  // Only the gate reads the page address, before any handler can make a call of its own.
  const url::Url* page_url = local ? nullptr : parsed_caller_address(call.origin);
  // One label fills both places because a window's web view is created under the window's own
  // label.
  const CallerIdentity caller{webview_label, webview_label, local, page_url};

  // This is a view into call.command and must not be used once that string is moved below.
  std::string_view key = call.command;
  constexpr std::string_view PLUGIN_PREFIX = "plugin:";
  const bool is_app_command = !key.starts_with(PLUGIN_PREFIX);
  // The gate sees the whole key, such as "plugin:event|listen", and is asked before the command is
  // looked up. A command that is neither granted nor existing thus gets the gate's refusal, not a
  // not-found text.
  auto access = context.authority.resolve_access(key, caller, is_app_command);
  if (!access) {
    resolver.reject(access.error());
    return;
  }

  std::string plugin_name;
  std::string command = std::move(call.command);
  if (!is_app_command) {
    // For "plugin:event|listen" the rest is "event|listen" and the bar is at 5, which gives plugin
    // "event" and command "listen". Only the first bar splits; later ones stay in the command.
    const std::string_view rest = std::string_view(command).substr(PLUGIN_PREFIX.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
      resolver.reject(command_not_found_text(command));
      return;
    }
    // The plugin name is copied out first because rest points into command, which the next
    // statement overwrites. That statement builds a separate string before assigning, for the same
    // reason.
    plugin_name = std::string(rest.substr(0, bar));
    command = std::string(rest.substr(bar + 1));
  }
  Invoke invoke(std::move(command), std::move(call.body), Window(handle(), webview_label),
                std::move(resolver), *access, std::move(call.raw));
  dispatch(invoke, plugin_name, is_app_command);
}

// Finds the handler for a call that has passed the gate. A handler that returns false did not know
// the command, and the call is then rejected here. Anything thrown is logged and rejected with the
// same text, so the page still gets an answer.
void AppCore::dispatch(Invoke& invoke, std::string_view plugin, bool is_app_command) {
  try {
    if (is_app_command) {
      if (!command_handler || !command_handler(invoke)) {
        invoke.resolver().reject(command_not_found_text(invoke.command()));
      }
      return;
    }
    // Framework facilities are tried before plugins, so a plugin of the same name receives only
    // the commands they decline.
    if (serve_core_command(plugin, invoke)) return;
    auto found = std::find_if(plugins.begin(), plugins.end(),
                              [&](const auto& p) { return p->name() == plugin; });
    if (found == plugins.end()) {
      invoke.resolver().reject(fmt::format("plugin {} not found", plugin));
    } else if (!(*found)->invoke(invoke)) {
      invoke.resolver().reject(
          command_not_found_text(fmt::format("plugin:{}|{}", plugin, invoke.command())));
    }
  } catch (...) {
    const std::string text = what_of(std::current_exception());
    base::write_stderr_line(fmt::format("command `{}` failed: {}", invoke.command(), text));
    invoke.resolver().reject(text);
  }
}

void AppCore::handle_page_message(const std::string& webview_label, webview::HttpRequest request) {
  // The message's bytes become the call's raw arguments as they are: no copy of a large one.
  auto call = parse_page_message(
      std::make_shared<const std::vector<std::uint8_t>>(std::move(request.body)), request.uri);
  if (!call) {
    base::write_stderr_line(
        fmt::format("ignored a page message of web view `{}`: {}", webview_label, call.error()));
    return;
  }
  // Both numbers are copied out because the call is moved away below, while the resolver needs
  // them when the answer comes.
  const std::uint32_t callback = call->callback;
  const std::uint32_t error = call->error;
  std::weak_ptr<AppCore> weak = weak_from_this();
  // The answer goes back as a script run in the calling web view. It may come late, so the core is
  // looked up again and the answer is dropped if the core is gone.
  InvokeResolver resolver([weak, webview_label, callback, error](InvokeResponse response) {
    auto core = weak.lock();
    if (!core) return;
    (void)Window(core->handle(), webview_label).eval(ipc_answer_script(callback, error, response));
  });
  handle_ipc_call(webview_label, std::move(*call), std::move(resolver));
}

void AppCore::handle_ipc_request(const std::string& webview_label, webview::HttpRequest request,
                                 webview::ProtocolResponder responder) {
  // A preflight request from the browser engine carries no call, so it is answered before any
  // parsing or key check.
  if (request.method == "OPTIONS") {
    responder.respond(ipc_preflight_response());
    return;
  }
  auto call = parse_ipc_request(request);
  if (!call) {
    responder.respond(ipc_failure_response(400, call.error()));
    return;
  }
  // Tested here as well as in handle_ipc_call so that the waiting request gets a 403 and not
  // silence.
  if (!invoke_key_matches(invoke_key, call->invoke_key)) {
    base::write_stderr_line(
        fmt::format("dropped a call of `{}` from web view `{}`: wrong invocation key",
                    call->command, webview_label));
    responder.respond(ipc_failure_response(403, "invalid invocation key"));
    return;
  }
  // Shared ownership lets the callback outlive this function and be copied, with each copy
  // answering the same request.
  auto shared = std::make_shared<webview::ProtocolResponder>(std::move(responder));
  InvokeResolver resolver(
      [shared](InvokeResponse response) { shared->respond(ipc_http_response(response)); });
  handle_ipc_call(webview_label, std::move(*call), std::move(resolver));
}

void AppCore::handle_asset_request(webview::HttpRequest request,
                                   webview::ProtocolResponder responder) {
  const SecuritySettings& security = context.config.security;
  LocalContentPolicy policy;
  // Only a view of the configured text is passed on, so the configuration must stay unchanged
  // while the asset is served.
  if (security.csp) policy.policy = std::string_view(*security.csp);
  policy.additions_allowed = security.csp_additions_allowed;
  webview::HttpResponse response = serve_local_asset(request.uri, *context.assets, policy);
  for (const auto& [name, value] : security.headers)
    response.headers.set(name, value);
  responder.respond(std::move(response));
}

bool AppCore::handle_navigation(const std::string& webview_label, const std::string& url) {
  auto target = url::Url::parse(url);
  if (!target) return true;  // the engine goes nowhere with an address it cannot read either
  Window window(handle(), webview_label);
  for (auto& plugin : plugins) {
    // Starts as true so that a hook that throws counts as consent. The first plugin to refuse ends
    // the loop, and those after it are not asked.
    bool allowed = true;
    guarded(fmt::format("navigation hook of plugin `{}`", plugin->name()),
            [&] { allowed = plugin->on_navigation(window, *target); });
    if (!allowed) return false;
  }
  return true;
}

void AppCore::handle_page_load(const std::string& webview_label, webview::LoadPhase phase,
                               const std::string& url) {
  // A new document starts without listeners: the old page's registrations die with it.
  if (phase == webview::LoadPhase::Started) events.forget_webview(webview_label);
  Window window(handle(), webview_label);
  const PageLoadEvent event{phase, url};
  // The application's hook runs before the plugins', in every load phase, while the listeners
  // above are dropped only in the Started phase.
  if (page_load_hook) guarded("page-load hook", [&] { page_load_hook(window, event); });
  for (auto& plugin : plugins) {
    guarded(fmt::format("page-load hook of plugin `{}`", plugin->name()),
            [&] { plugin->on_page_load(window, event); });
  }
}

std::expected<void, std::string> AppCore::emit(std::string_view event,
                                               const nlohmann::ordered_json& payload,
                                               std::optional<std::string_view> target) {
  // A bad name is the only error reported. With no matching listener the call succeeds and does
  // nothing, and a script that fails to run in one web view does not keep the event from the
  // others.
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text());
  AppHandle app = handle();
  for (const auto& listener : events.listeners_of(event, target)) {
    nlohmann::json delivery = {
        {"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    (void)Window(app, listener.webview_label).eval(callback_script(listener.handler, delivery));
  }
  return {};
}

}  // namespace hostkit
