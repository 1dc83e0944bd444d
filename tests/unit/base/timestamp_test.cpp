/*
 * Pins the UTC timestamp text: 24 characters, milliseconds cut off and not rounded, times before
 * 1970 shown as the epoch.
 */
#include <gtest/gtest.h>

#include "base/timestamp.h"

namespace {

using namespace std::chrono;

system_clock::time_point at(sys_days day, nanoseconds offset) {
  // The sum is in nanoseconds, and the cast is needed where the system clock ticks more coarsely.
  return system_clock::time_point{
      duration_cast<system_clock::duration>(day.time_since_epoch() + offset)};
}

TEST(Timestamp, FormatsUtcWithTruncatedMilliseconds) {
  struct Case {
    const char* name;
    system_clock::time_point when;
    const char* expected;
  };
  // 999900us is 999.9 ms: rounding would give 1000 ms and carry the text into 2025.
  const Case cases[] = {
      {"epoch", system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {"example", at(2025y / January / 31, 9h + 5min + 7s + 42ms), "2025-01-31T09:05:07.042Z"},
      {"999.9 ms stays in its second", at(2024y / December / 31, 23h + 59min + 59s + 999900us),
       "2024-12-31T23:59:59.999Z"},
      {"leap day", at(2024y / February / 29, 12h), "2024-02-29T12:00:00.000Z"},
      {"before epoch", system_clock::time_point{} - 5s, "1970-01-01T00:00:00.000Z"},
      {"just before epoch", system_clock::time_point{} - 1us, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::format_utc_timestamp(c.when), c.expected) << c.name;
}

TEST(Timestamp, NowHasTheFixedForm) {
  const std::string now = base::now_utc_timestamp();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now[19], '.');
  EXPECT_EQ(now[23], 'Z');
  // Comparing as text works because the year has four digits.
  EXPECT_GE(now.substr(0, 4), "2024");
}

}  // namespace
