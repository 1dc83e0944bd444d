#pragma once

#include <chrono>
#include <functional>

namespace kivo::testing {

// Makes sure GTK can open a display: uses $DISPLAY when set, else starts a private Xvfb
// server for the life of the test program. Then initialises GTK. Call once from main.
void init_gtk_for_tests(int* argc, char*** argv);

// Runs the GTK main context until `done` answers true or `timeout` passes; true when done.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace kivo::testing
