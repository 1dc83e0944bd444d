#pragma once

#include <string>
#include <vector>

#include "tests/e2e/program/x_display.h"

namespace kivo::e2e {

// Input as a user's keyboard and mouse make it (XTEST), so the window's own key handling runs.
// Clicks the middle of the window, which gives the page under the pointer the keyboard focus.
void click_middle(const ShownWindow& window);

// Presses the keys in order and releases them in reverse: one chord, such as {"Control_L",
// "Shift_L", "n"}, or a lone key. Key names are X keysym names.
void press_chord(const std::vector<std::string>& keys);

}  // namespace kivo::e2e
