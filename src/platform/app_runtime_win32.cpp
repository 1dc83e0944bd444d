/*
 * Supplies the Win32 runtime, newly built on each call and owned by the caller.
 */
#include "framework/runtime/win32/win32_runtime.h"
#include "src/platform/app_runtime.h"

namespace kivo::platform {

std::unique_ptr<hostkit::Runtime> make_app_runtime() {
  return std::make_unique<hostkit::win32::Win32Runtime>();
}

}  // namespace kivo::platform
