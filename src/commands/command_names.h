#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo {

// The 32 commands the shell's handler serves.
enum class CommandId : std::uint8_t {
  GoBack,
  GoForward,
  ReloadPage,
  NavigateTo,
  OpenInBrowser,
  GetServerUrl,
  SetServerUrl,
  GetBootstrapState,
  ResetConfig,
  GetConfigPathCmd,
  OpenConfigFile,
  OpenConfigDirectory,
  GetLocalNodeIdentity,
  InstallPack,
  ToggleMenuBar,
  LogFromFrontend,
  CheckServerReachable,
  GetLocalProject,
  GetLocalProjectSummary,
  ListLocalProjects,
  ListLocalProjectSummaries,
  SetActiveLocalProject,
  DisconnectLocalProject,
  ValidateProjectLocalFolder,
  SendFolderToBackend,
  PickProjectLocalFolder,
  ConnectLocalProject,
  NewWindow,
  StartDragWindow,
  LlamaInitializeModel,
  LlamaIsModelReady,
  LlamaRunInference,
};

inline constexpr std::size_t COMMAND_COUNT = 32;

// The command with exactly this name (byte for byte, no trimming, no prefixes), or none.
// Allocates nothing: the name's length picks the few candidates it is compared with.
std::optional<CommandId> find_command(std::string_view name) noexcept;

std::string_view command_name(CommandId id) noexcept;

// Async commands run as tasks of the run time; the others on the calling (UI) thread.
bool is_async_command(CommandId id) noexcept;

}  // namespace kivo
