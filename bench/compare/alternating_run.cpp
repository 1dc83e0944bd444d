/*
 * Shared start and end of the comparison benchmarks: options are taken at the caller's own argv
 * index, the display is set before the first line is printed, and the goals of several comparisons
 * are joined into one verdict.
 */
#include "bench/compare/alternating_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/compare/private_display.h"

namespace bench {

bool take_run_option(int argc, char** argv, int& i, RunOptions& options) {
  const std::string_view arg = argv[i];
  // As the last word, "--series" has no value, so it is not taken and `i` stays put.
  if (arg == "--series" && i + 1 < argc) {
    options.series = std::atoi(argv[++i]);
    return true;
  }
  if (arg == "--no-compositing") {
    options.compositing = false;
    return true;
  }
  return false;
}

void start_run(std::string_view what, const RunOptions& options, std::string_view more) {
  use_private_display(options.compositing);
  std::printf("%.*s: %d series, ours and the bare engine alternately; compositing %s%.*s\n",
              static_cast<int>(what.size()), what.data(), options.series,
              options.compositing ? "as the engine decides" : "off", static_cast<int>(more.size()),
              more.data());
  std::fflush(stdout);
}

bool print_results(std::initializer_list<const Comparison*> comparisons) {
  bool met = true;
  // print_result stands before `&&` so that one missed goal does not keep the later comparisons
  // from printing.
  for (const Comparison* comparison : comparisons)
    met = comparison->print_result() && met;
  return met;
}

}  // namespace bench
