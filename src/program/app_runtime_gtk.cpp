/*
 * Supplies the GTK windowing runtime as a new object the caller owns.
 */
#include "framework/runtime/gtk/gtk_runtime.h"
#include "src/program/app_runtime.h"

namespace kivo::program {

std::unique_ptr<hostkit::Runtime> make_app_runtime() {
  return std::make_unique<hostkit::gtk::GtkRuntime>();
}

}  // namespace kivo::program
