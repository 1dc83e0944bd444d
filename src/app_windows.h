#pragma once

#include "framework/core/app_handle.h"

namespace kivo {

// Opens a further window on the configured chat server without waiting; failures are
// dropped. The window builder arrives with the app-windows work; until then this opens
// nothing.
void open_new_app_window(const hostkit::AppHandle& app);

}  // namespace kivo
