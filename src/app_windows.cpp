#include "src/app_windows.h"

namespace kivo {

void open_new_app_window(const hostkit::AppHandle& /*app*/) {}

}  // namespace kivo
