#include <gtest/gtest.h>

#include <string>

#include "manifest/builtin_values.h"
#include "tests/e2e/program/loopback_public_origin.h"
#include "tests/support/gtk_test_environment.h"

// The namespaces are entered before anything else starts a thread, and before the test's X
// server, which must listen inside the new network namespace. Listing the tests needs neither.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    kivo::e2e::keep_loopback_public_origin(kivo::e2e::enter_loopback_public_origin(
        {std::string(kivo::manifest::PUBLIC_CHAT_HOST), kivo::e2e::OTHER_CHAT_HOST}));
  }
  kivo::testing::init_gtk_for_tests(&argc, &argv);
  return RUN_ALL_TESTS();
}
