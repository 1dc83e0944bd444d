#pragma once

#include <memory>

#include "framework/core/runtime.h"

namespace kivo::program {

// The windowing runtime of this platform.
std::unique_ptr<hostkit::Runtime> make_app_runtime();

}  // namespace kivo::program
