#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "bench/compare/comparison_report.h"

namespace bench {

// What every comparison with the bare engine takes from its command line.
struct RunOptions {
  int series = 3;
  bool compositing = true;  // false: "--no-compositing" switches it off for both sides
};

// Takes a shared option ("--series S", "--no-compositing") at argv[i]; true when it was one,
// and `i` is then at its last word.
bool take_run_option(int argc, char** argv, int& i, RunOptions& options);

// Gives the run its display (bench/compare/private_display.h) and prints its first line: what
// is measured, the series and the compositing, then `more`.
void start_run(std::string_view what, const RunOptions& options, std::string_view more = {});

// One turn of a series: ours and the bare engine, ours first on an even turn, so neither side
// always follows the other.
template <typename Ours, typename Bare>
void run_in_turn(int turn, Ours&& ours, Bare&& bare) {
  if (turn % 2 == 0) {
    std::forward<Ours>(ours)();
    std::forward<Bare>(bare)();
  } else {
    std::forward<Bare>(bare)();
    std::forward<Ours>(ours)();
  }
}

// Prints the median of the series of each comparison, in order; true when every goal is met.
bool print_results(std::initializer_list<const Comparison*> comparisons);

}  // namespace bench
