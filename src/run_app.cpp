/*
 * Assembles the application and runs it. app_main turns the process's arguments into a
 * ShellLaunch, run_app passes it to build_shell_app and then enters the event loop. In between,
 * debug mode is decided, the registrations go into the builder, and the application description is
 * built on a separate thread. A failed description comes back as an exit code, while other
 * failures to build go to base::fatal.
 */
#include "src/run_app.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/stderr_line.h"
#include "framework/core/plugin.h"
#include "framework/plugins/dialog/dialog_plugin.h"
#include "framework/plugins/os/os_plugin.h"
#include "framework/plugins/shell/shell_plugin.h"
#include "framework/plugins/window_state/window_state_plugin.h"
#include "manifest/generated_context.h"
#include "plugins/llama-inference/src/lib.h"
#include "src/commands/command_dispatcher.h"
#include "src/menu/app_menu.h"
#include "src/navigation_guard.h"
#include "src/page_load_hook.h"
#include "src/platform/environment.h"
#include "src/platform/sized_thread.h"
#include "src/setup_app.h"
#include "src/start_page/system_font_lists.h"
#include "src/state/config_state.h"
#include "src/state/shell_constants.h"

namespace kivo {

namespace {

std::unique_ptr<hostkit::Plugin> navigation_plugin() {
  auto plugin = hostkit::PluginBuilder(std::string(NAVIGATION_PLUGIN_NAME))
                    .on_navigation(external_link_navigation_guard)
                    .build();
  if (!plugin) base::fatal("valid plugin");
  return std::move(*plugin);
}

// Every kind of window state, for every window, in the plugin's default file.
std::unique_ptr<hostkit::Plugin> window_state_plugin() {
  hostkit::plugins::WindowStateOptions options;
  options.flags = hostkit::plugins::STATE_ALL;
  return hostkit::plugins::window_state_plugin(std::move(options));
}

// The eleven registrations, in the order the framework sets plugins up and asks them about
// navigations.
void register_shell(hostkit::AppBuilder& builder, bool debug) {
  builder.plugin(hostkit::plugins::dialog_plugin());
  builder.plugin(hostkit::plugins::shell_plugin());
  builder.plugin(hostkit::plugins::os_plugin());
  builder.plugin(navigation_plugin());
  // setup_app fetches this state from the application, so it must be registered before the setup
  // hook runs.
  builder.manage(ConfigState(debug));
  builder.invoke_handler(command_dispatcher);
  builder.plugin(window_state_plugin());
  builder.plugin(llama::init_llama_inference_plugin());
  builder.on_menu_event(on_app_menu_event);
  // `debug` is captured by value because the hook outlives this call.
  builder.setup([debug](const hostkit::AppHandle& app) { return setup_app(debug, app); });
  builder.on_page_load(on_page_load);
  // Debug mode is when the web views may open their developer tools.
  builder.devtools(debug);
}

// Builds the description on its own thread with a large stack; nothing when it failed there.
std::optional<hostkit::GeneratedContext> build_context_on_manifest_thread(
    const ContextBuilder& build_context) {
  // The thread writes `context` and `built` through references into this frame.
  // run_on_sized_thread returns only after the thread has ended, so both are read without a lock.
  hostkit::GeneratedContext context;
  bool built = false;
  manifest::EmbeddedAssetRecord record = manifest::assemble_embedded_asset_record();
  auto started = platform::run_on_sized_thread(MANIFEST_THREAD_STACK_BYTES, MANIFEST_THREAD_NAME,
                                               [&, record = std::move(record)]() noexcept {
                                                 try {
                                                   build_context(record, context);
                                                   built = true;
                                                 } catch (...) {
                                                   // An exception must not leave the thread's body, so
                                                   // it is reduced to this flag and reaches the caller
                                                   // as an empty result.
                                                   built = false;
                                                 }
                                               });
  // Two failures are kept apart: a thread that could not start is fatal, a description that could
  // not be built returns nothing.
  if (!started) base::fatal(std::string(MANIFEST_THREAD_START_FAILURE));
  if (!built) return std::nullopt;
  return context;
}

}  // namespace

// The environment and the runtime are handed over as functions, so neither is touched here;
// build_shell_app decides when to call them. `run_time` keeps its defaults.
ShellLaunch process_launch(int argc, char** argv, RuntimeFactory make_runtime) {
  ShellLaunch launch;
  launch.arguments = platform::command_line_arguments(argc, argv);
  launch.read_debug_environment = [] {
    return platform::environment_text(DEBUG_ENVIRONMENT_VARIABLE);
  };
  launch.make_runtime = std::move(make_runtime);
  // Adapts the argument order: the builder takes the record first, the manifest's entry takes the
  // place to fill first.
  launch.build_context = [](manifest::EmbeddedAssetRecord record,
                            hostkit::GeneratedContext& place) {
    manifest::generated_context_entry(place, record);
  };
  return launch;
}

std::expected<hostkit::App, int> build_shell_app(ShellLaunch launch) {
  // Decided first, because the registrations below carry the flag into the state, the setup hook
  // and the developer tools.
  const bool debug = decide_debug_mode(launch.arguments, launch.read_debug_environment);
  hostkit::AppBuilder builder;
  register_shell(builder, debug);

  auto context = build_context_on_manifest_thread(launch.build_context);
  if (!context) {
    base::write_stderr_line(MANIFEST_FAILURE_LINE);
    return std::unexpected(MANIFEST_FAILURE_EXIT_CODE);
  }
  // The assets are moved out, wrapped and put back before the whole context moves into the
  // builder.
  context->assets = start_page::with_system_font_lists(std::move(context->assets));
  // The runtime is made only at this point, so a failed description ends the launch without
  // creating one.
  auto app = builder.build(std::move(*context), launch.make_runtime(), launch.run_time);
  if (!app) base::fatal(fmt::format("error while running the application: {}", app.error()));
  return std::move(*app);
}

// When building failed, the error already is the exit code and the event loop is not entered.
int run_app(ShellLaunch launch) {
  auto app = build_shell_app(std::move(launch));
  if (!app) return app.error();
  return app->run();
}

// Covers the launch, the building and the event loop alike: a std::exception from any of them
// becomes one line and the fatal exit code.
int app_main(int argc, char** argv, RuntimeFactory make_runtime) {
  try {
    return run_app(process_launch(argc, argv, std::move(make_runtime)));
  } catch (const std::exception& error) {
    base::write_stderr_line(error.what());
    return FATAL_EXIT_CODE;
  }
}

}  // namespace kivo
