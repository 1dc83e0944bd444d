/*
 * Runs the tests once GoogleTest has taken its own flags and GTK is initialised.
 */
#include <gtest/gtest.h>

#include "tests/support/gtk_test_environment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kivo::testing::init_gtk_for_tests(&argc, &argv);
  return RUN_ALL_TESTS();
}
