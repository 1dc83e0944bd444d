#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// The figures of one set of samples: median, p99 (nearest rank), smallest and largest.
struct SampleSummary {
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
  std::size_t count = 0;
};

// Nothing for an empty set.
SampleSummary summarize(std::vector<double> samples);

// The median of a set (the mean of the middle two for an even count); 0 for an empty set.
double median_of(std::vector<double> values);

}  // namespace bench
