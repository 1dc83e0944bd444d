#pragma once

#include "framework/core/app_handle.h"

namespace kivo {

// Starts the background connectivity monitor as a task of the run time, without waiting. Its
// first probe is left to the start page when that one checks the server within the grace
// (await_first_probe).
void start_connectivity_monitor(const hostkit::AppHandle& app);

}  // namespace kivo
