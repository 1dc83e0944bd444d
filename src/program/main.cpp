/*
 * Hands the arguments and the runtime factory to app_main and returns its exit code.
 */
#include "src/program/app_runtime.h"
#include "src/run_app.h"

int main(int argc, char** argv) {
  return kivo::app_main(argc, argv, kivo::program::make_app_runtime);
}
