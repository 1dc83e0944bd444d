/*
 * Collects summaries of two sides and judges them against a goal. add_series stores both sides at
 * the same index and prints them at once; print_result pairs them again by that index and reduces
 * the ratios and differences to medians. Both vectors must therefore stay equally long.
 */
#include "bench/compare/comparison_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

std::string figures(const SampleSummary& s, std::string_view unit) {
  return fmt::format("median {:.1f} {} p99 {:.1f} (min {:.1f}, max {:.1f}, n={})", s.median, unit,
                     s.p99, s.min, s.max, s.count);
}

// A bare figure of zero gives 0 instead of a division by zero.
double ratio(double ours, double bare) {
  return bare > 0 ? ours / bare : 0;
}

template <typename F>
double median_over(const std::vector<SampleSummary>& series, F figure) {
  std::vector<double> values;
  for (const auto& s : series)
    values.push_back(figure(s));
  return median_of(std::move(values));
}

}  // namespace

Comparison::Comparison(std::string measure, std::string unit, Goal goal)
    : measure_(std::move(measure)), unit_(std::move(unit)), goal_(goal) {}

void Comparison::add_series(const SampleSummary& ours, const SampleSummary& bare) {
  ours_.push_back(ours);
  bare_.push_back(bare);
  std::printf("%s, series %zu: ours %s | bare %s | ratio %.3f (p99 %.3f)\n", measure_.c_str(),
              ours_.size(), figures(ours, unit_).c_str(), figures(bare, unit_).c_str(),
              ratio(ours.median, bare.median), ratio(ours.p99, bare.p99));
  std::fflush(stdout);
}

bool Comparison::print_result() const {
  // Without series the result is false even when there is no goal; this also keeps min_element and
  // max_element below from being dereferenced on an empty range.
  if (ours_.empty()) return false;
  // Ratios are taken within each series, where both sides met the same load, then the median
  // over the series.
  std::vector<double> median_ratios;
  std::vector<double> p99_ratios;
  std::vector<double> differences;
  for (std::size_t i = 0; i < ours_.size(); ++i) {
    median_ratios.push_back(ratio(ours_[i].median, bare_[i].median));
    p99_ratios.push_back(ratio(ours_[i].p99, bare_[i].p99));
    differences.push_back(ours_[i].median - bare_[i].median);
  }
  SampleSummary ours;
  SampleSummary bare;
  for (auto [side, series] : {std::pair{&ours, &ours_}, std::pair{&bare, &bare_}}) {
    side->median = median_over(*series, [](const SampleSummary& s) { return s.median; });
    side->p99 = median_over(*series, [](const SampleSummary& s) { return s.p99; });
    // Smallest and largest are the extremes over all series, unlike the median and p99, which are
    // medians of the series' own figures.
    side->min = std::min_element(series->begin(), series->end(), [](auto& a, auto& b) {
                  return a.min < b.min;
                })->min;
    side->max = std::max_element(series->begin(), series->end(), [](auto& a, auto& b) {
                  return a.max < b.max;
                })->max;
    for (const auto& s : *series)
      side->count += s.count;
  }
  // This can differ from the quotient of the two printed medians. With ours 10, 30, 12 and bare
  // 10, 20, 8 the ratios are 1, 1.5 and 1.5, so the result is 1.5, while the medians 12 and 10
  // would give 1.2.
  const double median_ratio = median_of(median_ratios);
  const double difference = median_of(differences);
  bool met = true;
  std::string goal = "no goal";
  // Goals look at medians only; p99 is just printed. The limit itself passes, but the unrounded
  // value is compared: 1.0504 prints as 1.050 and still misses a limit of 1.05.
  if (goal_.kind == Goal::Kind::Ratio) {
    met = median_ratio <= goal_.limit;
    goal = fmt::format("goal ratio <= {:.2f}: {}", goal_.limit, met ? "met" : "NOT met");
  } else if (goal_.kind == Goal::Kind::Difference) {
    met = difference <= goal_.limit;
    goal = fmt::format("goal ours - bare <= {:.1f} {}: {}", goal_.limit, unit_,
                       met ? "met" : "NOT met");
  }
  std::printf(
      "%s, median of %zu series: ours %s | bare %s | ratio %.3f (p99 %.3f), ours - bare %+.1f %s "
      "| %s\n",
      measure_.c_str(), ours_.size(), figures(ours, unit_).c_str(), figures(bare, unit_).c_str(),
      median_ratio, median_of(p99_ratios), difference, unit_.c_str(), goal.c_str());
  std::fflush(stdout);
  return met;
}

}  // namespace bench
