/*
 * Supplies the Win32 windowing runtime as a new object the caller owns.
 */
#include "framework/runtime/win32/win32_runtime.h"
#include "src/program/app_runtime.h"

namespace kivo::program {

std::unique_ptr<hostkit::Runtime> make_app_runtime() {
  return std::make_unique<hostkit::win32::Win32Runtime>();
}

}  // namespace kivo::program
