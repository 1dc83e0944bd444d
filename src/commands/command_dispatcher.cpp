/*
 * Serves the page's command calls: the name is looked up, then one switch fetches the inputs, runs
 * the command's function and resolves or rejects the call. Sync commands run inside the handler
 * call itself, while async ones take the call with them into a spawned task. Both ways pass
 * through the same guard, which turns an exception into a rejection. The two folder commands
 * answer from the dialog's callback, which carries a guard of its own because it can run after the
 * first one has returned.
 */
#include "src/commands/command_dispatcher.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/stderr_line.h"
#include "src/commands/command_names.h"
#include "src/commands/config_commands.h"
#include "src/commands/inference_commands.h"
#include "src/commands/install_pack.h"
#include "src/commands/local_project_commands.h"
#include "src/commands/navigation_commands.h"
#include "src/commands/project_folder_commands.h"
#include "src/commands/project_folder_dialog.h"
#include "src/commands/window_commands.h"
#include "src/connectivity/check_server_reachable.h"
#include "src/state/config_state.h"
#include "src/state/frontend_log.h"
#include "src/windows/menu_bar_visibility.h"

namespace kivo {

namespace {

using hostkit::Invoke;

// For commands that have nothing to return: the page receives JSON null.
void resolve_null(Invoke& call) {
  call.resolver().resolve(nullptr);
}

// An error becomes the rejection text and a value the answer. With T void there is no value to
// move out, so the `if constexpr` picks null at compile time and the other branch is not
// instantiated.
template <typename T>
void answer(Invoke& call, std::expected<T, std::string> result) {
  if (!result) return call.resolver().reject(result.error());
  if constexpr (std::is_void_v<T>) {
    resolve_null(call);
  } else {
    call.resolver().resolve(std::move(*result));
  }
}

// Fetches a page argument; a failure rejects the call with the framework's text.
std::optional<std::string> text_arg(Invoke& call, std::string_view key) {
  auto value = call.arg<std::string>(key);
  if (!value) {
    call.resolver().reject(value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

// When this returns none the call has already been rejected, so the caller just returns; answering
// again would be a second answer to the same call.
std::optional<hostkit::Window> window_input(Invoke& call) {
  auto window = call.window_input();
  if (!window) {
    call.resolver().reject(window.error());
    return std::nullopt;
  }
  return std::move(*window);
}

// Gives a reference and not a copy, so what a command changes through it is seen by later
// commands.
ConfigState& state_input(Invoke& call) {
  return call.state_input<ConfigState>();
}

// A fatal error ends the command that met it: the call is rejected with its text and a line
// goes to standard error; nothing crosses into the framework.
template <typename Body>
void run_guarded(Invoke& call, CommandId id, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    // The line uses the page's spelling of the command, so a throw in InstallPack reads `command
    // install_pack failed: ...`; the page itself gets the exception's text without that prefix.
    base::write_stderr_line(fmt::format("command {} failed: {}", command_name(id), error.what()));
    call.resolver().reject(error.what());
  }
}

// Opens the project folder dialog and hands the call to `body` once it has answered; no
// thread waits for the user meanwhile.
template <typename Body>
void after_folder_dialog(Invoke& call, CommandId id, std::string_view title, Body body) {
  // Taken before the call is moved into the callback; afterwards `call` is a moved-from object.
  const hostkit::AppHandle app = call.app_input();
  // From here on the callback owns the call. The caller's reference points to what is left after
  // the move, so callers return at once and answer only through the Invoke that `body` is given.
  project_folder_dialog(
      app, std::string(title),
      [call = std::move(call), id, app, body = std::move(body)](FolderDialogResult chosen) mutable {
        // The guard around serve does not cover a callback that runs later, so an exception from
        // `body` is caught here and rejects the moved call.
        run_guarded(call, id, [&] { body(call, app, std::move(chosen)); });
      });
}

// The handle is captured by value, so the returned function does not depend on the reference
// passed in here.
ConfirmFolder confirm_with(const hostkit::AppHandle& app) {
  return [app](const std::string& path) { return confirm_use_existing_folder(app, path); };
}

// The history commands: the calling window, then a script that never fails the call.
void serve_history(Invoke& call, void (*move)(const hostkit::Window&)) {
  auto window = window_input(call);
  if (!window) return;
  move(*window);
  resolve_null(call);
}

// Joins a task of the blocking pool. As install_pack is an async command, the join is made from a
// run time task and not from the UI thread.
void serve_install_pack(Invoke& call) {
  auto pack_name = text_arg(call, "packName");
  if (!pack_name) return;
  const hostkit::AppHandle app = call.app();
  // The box and the docker runs block, so they run on the blocking pool.
  auto task = app.async_runtime().spawn_blocking([app, name = std::move(*pack_name)] {
    return install_pack(name, system_pack_installer([app](const hostkit::MessageBoxOptions& box) {
                          return app.show_message_box(box);
                        }));
  });
  auto result = task.join();
  // Two layers can fail. An error of the join itself rejects with its description; otherwise the
  // joined value is install_pack's own result, which `answer` unwraps in turn.
  if (!result) return call.resolver().reject(result.error().description);
  answer(call, std::move(*result));
}

// Each path has to answer the call or hand it on, or the page would wait without end. Where a case
// fetches several inputs, the first that fails decides the rejection and the later ones are not
// read: navigate_to settles the window before it looks at `path`. There is no default label, so a
// compiler that checks enum switches can point out a CommandId without a case.
void serve(Invoke& call, CommandId id) {
  switch (id) {
    case CommandId::GoBack:
      return serve_history(call, go_back);
    case CommandId::GoForward:
      return serve_history(call, go_forward);
    case CommandId::ReloadPage:
      return serve_history(call, reload_page);
    case CommandId::NavigateTo: {
      auto window = window_input(call);
      if (!window) return;
      ConfigState& state = state_input(call);
      auto path = text_arg(call, "path");
      if (!path) return;
      navigate_to(*window, state, *path);
      return resolve_null(call);
    }
    case CommandId::OpenInBrowser: {
      const hostkit::AppHandle app = call.app_input();
      auto url = text_arg(call, "url");
      if (!url) return;
      return answer(call, open_in_browser(app, *url));
    }
    case CommandId::GetServerUrl:
      return call.resolver().resolve(get_server_url(state_input(call)));
    case CommandId::SetServerUrl: {
      ConfigState& state = state_input(call);
      auto url = text_arg(call, "url");
      if (!url) return;
      return answer(call, set_server_url(state, *url));
    }
    case CommandId::GetBootstrapState:
      return call.resolver().resolve(to_json(get_bootstrap_state(state_input(call))));
    case CommandId::ResetConfig:
      return answer(call, reset_config(state_input(call)));
    case CommandId::GetConfigPathCmd:
      return answer(call, get_config_path_cmd());
    case CommandId::OpenConfigFile:
      return answer(call, open_config_file());
    case CommandId::OpenConfigDirectory:
      return answer(call, open_config_directory());
    case CommandId::GetLocalNodeIdentity:
      return call.resolver().resolve(to_json(get_local_node_identity(state_input(call))));
    case CommandId::InstallPack:
      return serve_install_pack(call);
    case CommandId::ToggleMenuBar:
      toggle_menu_bar(call.app_input());
      return resolve_null(call);
    case CommandId::LogFromFrontend: {
      auto level = text_arg(call, "level");
      if (!level) return;
      auto message = text_arg(call, "message");
      if (!message) return;
      log_from_frontend(state_input(call), *level, *message);
      return resolve_null(call);
    }
    case CommandId::CheckServerReachable: {
      const hostkit::AppHandle app = call.app_input();
      return answer(call, check_server_reachable(app, state_input(call)));
    }
    case CommandId::GetLocalProject: {
      auto project = get_local_project(state_input(call));
      // Having no project is an answer and not an error, so the page gets null instead of a
      // rejection.
      return call.resolver().resolve(project ? to_json(*project) : nullptr);
    }
    case CommandId::GetLocalProjectSummary: {
      auto summary = get_local_project_summary(state_input(call));
      return call.resolver().resolve(summary ? to_json(*summary) : nullptr);
    }
    case CommandId::ListLocalProjects: {
      // Built as an explicit array so that an empty list is sent as `[]`; a default-constructed
      // JSON value would be null.
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& project : list_local_projects(state_input(call))) {
        list.push_back(to_json(project));
      }
      return call.resolver().resolve(list);
    }
    case CommandId::ListLocalProjectSummaries: {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& summary : list_local_project_summaries(state_input(call))) {
        list.push_back(to_json(summary));
      }
      return call.resolver().resolve(list);
    }
    case CommandId::SetActiveLocalProject: {
      ConfigState& state = state_input(call);
      auto project_id = text_arg(call, "projectId");
      if (!project_id) return;
      auto summary = set_active_local_project(state, *project_id);
      // Written out instead of going through `answer`, because the summary has to be turned into
      // JSON before it is resolved.
      if (!summary) return call.resolver().reject(summary.error());
      return call.resolver().resolve(to_json(*summary));
    }
    case CommandId::DisconnectLocalProject:
      return answer(call, disconnect_local_project(state_input(call)));
    case CommandId::ValidateProjectLocalFolder: {
      auto path = text_arg(call, "path");
      if (!path) return;
      return call.resolver().resolve(to_json(validate_project_local_folder(*path)));
    }
    case CommandId::SendFolderToBackend: {
      auto folder = text_arg(call, "folderPath");
      if (!folder) return;
      // The page gets its own text back unchanged; the path is not looked up or checked here.
      return call.resolver().resolve(std::move(*folder));
    }
    case CommandId::PickProjectLocalFolder:
      return after_folder_dialog(
          call, id, PICK_FOLDER_TITLE,
          [](Invoke& done, const hostkit::AppHandle& app, FolderDialogResult chosen) {
            // The result has two levels: an error rejects, a success without a folder resolves
            // with null, and a success with one resolves with the folder's JSON. Hence the double
            // dereference below.
            auto folder = pick_chosen_folder(std::move(chosen), confirm_with(app));
            if (!folder) return done.resolver().reject(folder.error());
            done.resolver().resolve(*folder ? to_json(**folder) : nullptr);
          });
    case CommandId::ConnectLocalProject: {
      // Fetched before after_folder_dialog moves the call away. The callback keeps this reference,
      // so the state must live until the dialog has answered.
      ConfigState& state = state_input(call);
      return after_folder_dialog(
          call, id, CONNECT_FOLDER_TITLE,
          [&state](Invoke& done, const hostkit::AppHandle& app, FolderDialogResult chosen) {
            auto project = connect_chosen_folder(state, std::move(chosen), confirm_with(app));
            if (!project) return done.resolver().reject(project.error());
            done.resolver().resolve(*project ? to_json(**project) : nullptr);
          });
    }
    case CommandId::NewWindow: {
      const hostkit::AppHandle app = call.app_input();
      return answer(call, new_window(app, state_input(call)));
    }
    case CommandId::StartDragWindow: {
      auto window = window_input(call);
      if (!window) return;
      return answer(call, start_drag_window(*window));
    }
    // The three inference commands are handed the whole call, so nothing is fetched or answered
    // for them here.
    case CommandId::LlamaInitializeModel:
      return serve_llama_initialize_model(call);
    case CommandId::LlamaIsModelReady:
      return serve_llama_is_model_ready(call);
    case CommandId::LlamaRunInference:
      return serve_llama_run_inference(call);
  }
}

void serve_guarded(Invoke& call, CommandId id) {
  run_guarded(call, id, [&] { serve(call, id); });
}

}  // namespace

bool command_dispatcher(Invoke& invoke) {
  const std::optional<CommandId> id = find_command(invoke.command());
  // This test comes before anything moves or answers the call, so the framework still gets it
  // whole.
  if (!id) return false;
  if (!is_async_command(*id)) {
    serve_guarded(invoke, *id);
    return true;
  }
  // The handle is needed to reach the run time, so it is copied out before `invoke` is moved into
  // the task.
  const hostkit::AppHandle app = invoke.app();
  // The task owns the call, since the caller's `invoke` may be gone when it runs. The lambda is
  // mutable because serving needs a non-const Invoke. True is returned without waiting, so it says
  // that the call was taken and not that it succeeded.
  app.async_runtime().spawn(
      [call = std::move(invoke), command = *id]() mutable { serve_guarded(call, command); });
  return true;
}

}  // namespace kivo
