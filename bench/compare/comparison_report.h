#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench/compare/sample_summary.h"

namespace bench {

// What a measure must reach: ours at most `limit` times the bare engine's median, or at most
// `limit` units above it.
struct Goal {
  enum class Kind { Ratio, Difference, None };
  Kind kind = Kind::None;
  double limit = 0;
};

// The series of one measure, ours and the bare engine's taken alternately in the same run.
class Comparison {
 public:
  Comparison(std::string measure, std::string unit, Goal goal);

  // Adds one series and prints its line.
  void add_series(const SampleSummary& ours, const SampleSummary& bare);
  // Prints the median of the series (figures and ratios) and whether the goal is met; true
  // when it is (or there is none).
  bool print_result() const;

 private:
  std::string measure_;
  std::string unit_;
  Goal goal_;
  std::vector<SampleSummary> ours_;
  std::vector<SampleSummary> bare_;
};

}  // namespace bench
