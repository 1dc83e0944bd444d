/*
 * Supplies the GTK runtime, newly built on each call and owned by the caller.
 */
#include "framework/runtime/gtk/gtk_runtime.h"
#include "src/platform/app_runtime.h"

namespace kivo::platform {

std::unique_ptr<hostkit::Runtime> make_app_runtime() {
  return std::make_unique<hostkit::gtk::GtkRuntime>();
}

}  // namespace kivo::platform
