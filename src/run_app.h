#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/generated_context.h"
#include "framework/core/runtime.h"
#include "manifest/embedded_asset_record.h"
#include "src/debug_switch.h"

namespace kivo {

// Builds the application description from the asset record; runs on the manifest thread.
using ContextBuilder =
    std::function<void(manifest::EmbeddedAssetRecord, hostkit::GeneratedContext&)>;

// Makes the windowing runtime the program runs on; the program chooses it where it is assembled.
using RuntimeFactory = std::function<std::unique_ptr<hostkit::Runtime>()>;

// Everything run_app takes from the process, so tests can start the real shell on the
// in-memory runtime.
struct ShellLaunch {
  std::vector<ArgumentText> arguments;
  std::function<std::optional<std::string>()> read_debug_environment;
  RuntimeFactory make_runtime;
  // The manifest's entry unless a test puts a failing one in its place.
  ContextBuilder build_context;
  hostkit::AsyncRuntime::Options run_time;
};

// The launch of the running program: its arguments, its environment, the platform's runtime
// and the real manifest.
ShellLaunch process_launch(int argc, char** argv, RuntimeFactory make_runtime);

// Registers everything with the framework, has the description built on its own 8 MiB
// thread and builds the application. The error is the exit code when building the
// description failed (one line went to standard error). A thread that cannot start, or an
// application that cannot be built, is a fatal error.
std::expected<hostkit::App, int> build_shell_app(ShellLaunch launch);

// build_shell_app, then the event loop; the exit code.
int run_app(ShellLaunch launch);

// The program's entry: run_app on the process's launch; a fatal error on this thread ends
// the process with one line on standard error.
int app_main(int argc, char** argv, RuntimeFactory make_runtime);

}  // namespace kivo
