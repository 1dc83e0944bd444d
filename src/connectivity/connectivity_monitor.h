#pragma once

#include "framework/core/app_handle.h"

namespace kivo {

// Starts the background connectivity monitor as a task of the run time, without waiting.
void start_connectivity_monitor(const hostkit::AppHandle& app);

}  // namespace kivo
