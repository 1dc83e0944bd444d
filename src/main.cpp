/*
 * Hands the process arguments to the application and returns its exit code.
 */
#include "src/run_app.h"

int main(int argc, char** argv) {
  return kivo::app_main(argc, argv);
}
