#include "framework/runtime/headless/headless_runtime.h"
#include "src/platform/app_runtime.h"

namespace kivo::platform {

// The windowing runtimes of the desktop platforms are not part of the build yet; until they
// are, the program runs on the in-memory runtime.
std::unique_ptr<hostkit::Runtime> make_app_runtime() {
  return std::make_unique<hostkit::headless::HeadlessRuntime>();
}

}  // namespace kivo::platform
