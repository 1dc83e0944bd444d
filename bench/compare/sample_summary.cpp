/*
 * Sorts its own copy of the samples and reads the figures from their positions, so callers may
 * pass them in any order.
 */
#include "bench/compare/sample_summary.h"

#include <algorithm>
#include <cmath>

namespace bench {

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

SampleSummary summarize(std::vector<double> samples) {
  SampleSummary summary;
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  summary.count = samples.size();
  summary.min = samples.front();
  summary.max = samples.back();
  // 150 samples give ceil(148.5) = 149, so index 148; with 50 the rank is 50, the largest sample.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(samples.size())));
  summary.p99 = samples[std::min(samples.size(), std::max<std::size_t>(rank, 1)) - 1];
  summary.median = median_of(std::move(samples));
  return summary;
}

}  // namespace bench
